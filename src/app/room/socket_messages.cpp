/*
 * Decodes and encodes the messages exchanged with the room server. Each fromJson requires an
 * object, then reads its fields through the msgjson helpers and falls back to defaults for fields
 * that are absent. SocketApiResponse keeps its timestamps as epoch milliseconds, range-checks them
 * while decoding and makes local QDateTime values only when asked.
 * SocketNotificationPayload::toJson writes the namespace prefix and the sources into the object
 * itself before building the JSON.
 */
#include "app/room/socket_messages.h"

namespace cuewise {

using Json = nlohmann::ordered_json;

namespace {

// Beyond this a date-time has no meaning here; refusing it keeps the conversion well defined.
constexpr std::int64_t maxTimestampMs = 8'640'000'000'000'000;

std::optional<std::int64_t> optTimestamp(const Json &json, std::string_view key)
{
    const auto ms = msgjson::optInt64(json, key);
    // Both bounds are inclusive: exactly maxTimestampMs passes, one millisecond more throws,
    // naming the key.
    if (ms && (*ms > maxTimestampMs || *ms < -maxTimestampMs))
        throw SocketMessageError("\"" + std::string(key) + "\" is out of range");
    return ms;
}

std::optional<QDateTime> localDateTime(const std::optional<std::int64_t> &ms)
{
    if (!ms)
        return std::nullopt;
    // Converted in the machine's own time zone, so the same response reads as different clock
    // times on devices in different zones.
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

std::string textOf(const std::optional<QDateTime> &value)
{
    if (!value)
        return "null";
    // Local time to the millisecond, with no zone marker.
    return value->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
}

} // namespace

SocketApiError SocketApiError::fromJson(const Json &json)
{
    msgjson::requireObject(json, "SocketApiError");
    SocketApiError e;
    e.hasError = msgjson::optBool(json, "hasError").value_or(true);
    e.message = msgjson::optString(json, "message").value_or("");
    return e;
}

Json SocketApiError::toJson() const
{
    Json j = Json::object();
    j["hasError"] = hasError;
    j["message"] = message;
    return j;
}

SocketApiResponse SocketApiResponse::fromJson(const Json &json)
{
    msgjson::requireObject(json, "SocketApiResponse");
    SocketApiResponse r;
    // Missing data gives an empty list; message and version stay nullopt rather than empty, and
    // toString prints them as null.
    r.data = msgjson::optObjectList(json, "data").value_or(std::vector<Json>{});
    r.isNew = msgjson::optBool(json, "isNew").value_or(false);
    r.message = msgjson::optString(json, "message");
    r.total = msgjson::optInt64(json, "total").value_or(0);
    r.version = msgjson::optString(json, "version");
    if (const auto err = msgjson::optObject(json, "err"))
        r.err = SocketApiError::fromJson(*err);
    // An out-of-range timestamp makes the whole response fail to decode.
    r.timestampBeginMs = optTimestamp(json, "timestampBegin");
    r.timestampEndMs = optTimestamp(json, "timestampEnd");
    return r;
}

std::optional<QDateTime> SocketApiResponse::timestampBegin() const
{
    return localDateTime(timestampBeginMs);
}

std::optional<QDateTime> SocketApiResponse::timestampEnd() const
{
    return localDateTime(timestampEndMs);
}

std::string SocketApiResponse::toString() const
{
    Json dataJson = Json::array();
    for (const Json &d : data)
        dataJson.push_back(d);
    // The timestamps print as local date-times in the form yyyy-MM-dd HH:mm:ss.zzz, or as null.
    return "SocketApiResponse{data: " + dataJson.dump() + ", isNew: " + (isNew ? "true" : "false") +
           ", message: " + textOrNull(message) + ", total: " + std::to_string(total) +
           ", version: " + textOrNull(version) + ", err: " + (err ? err->toJson().dump() : "null") +
           ", timestampBegin: " + textOf(timestampBegin()) +
           ", timestampEnd: " + textOf(timestampEnd()) + "}";
}

Json SocketNotificationPayload::toJson(const std::optional<std::string> &nameSpace,
                                       const std::optional<std::string> &deviceUUID)
{
    const std::string ns = nameSpace.value_or("");
    // The namespace is searched for anywhere in the name. With "timer", "update" becomes
    // "timer:update", and "timer:update" stays as it is. An empty namespace is found at position
    // 0, so nothing gets prefixed.
    if (socketEvent.find(ns) == std::string::npos)
        socketEvent = ns + ":" + socketEvent;
    // Filled only when empty. A missing device identifier gives a single empty-string entry.
    if (sources.empty())
        sources = {deviceUUID.value_or("")};

    Json j = Json::object();
    j["destinations"] = destinations;
    j["payload"] = payload;
    j["socketEvent"] = socketEvent;
    j["sources"] = sources;
    j["tenantCode"] = jsonOrNull(tenantCode);
    return j;
}

SocketNotificationPayload SocketNotificationPayload::fromJson(const Json &json)
{
    msgjson::requireObject(json, "SocketNotificationPayload");
    SocketNotificationPayload p;
    p.destinations =
        msgjson::optStringList(json, "destinations").value_or(std::vector<std::string>{});
    const Json *payload = msgjson::optObject(json, "payload");
    // A missing payload decodes as JSON null, in keeping with the object-or-null rule of the
    // field.
    p.payload = payload ? *payload : Json(nullptr);
    // Kept as received, including any namespace prefix, so encoding the decoded payload again adds
    // no second prefix.
    p.socketEvent = msgjson::optString(json, "socketEvent").value_or("");
    p.sources = msgjson::optStringList(json, "sources").value_or(std::vector<std::string>{});
    p.tenantCode = msgjson::optString(json, "tenantCode");
    return p;
}

} // namespace cuewise
