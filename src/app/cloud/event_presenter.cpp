/*
 * Converts the presenter record and its endpoint to and from JSON. Dates travel as integer
 * milliseconds since the epoch and absent values as null. Reading goes through the shared form
 * JSON readers, which throw on a member of the wrong type.
 */
#include "app/cloud/event_presenter.h"

#include "form/model/form_json.h"

namespace cuewise {

namespace {

Json dateOrNull(const std::optional<QDateTime> &date)
{
    return date ? Json(date->toMSecsSinceEpoch()) : Json();
}

// An absent or null member gives no date; for example 0 becomes the epoch instant, held in local
// time.
std::optional<QDateTime> optDate(const Json &json, const char *key)
{
    const auto ms = formjson::optInt64(json, key);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

} // namespace

Json EventPresenterEndpoint::toJson() const
{
    Json json = Json::object();
    json["sessionUrl"] = jsonOrNull(sessionUrl);
    json["socketUrl"] = jsonOrNull(socketUrl);
    json["topicUrl"] = jsonOrNull(topicUrl);
    return json;
}

void EventPresenterEndpoint::fromJson(const Json &json)
{
    // Each member is replaced, so a key missing from the input clears a value set before.
    formjson::requireObject(json, "an event presenter endpoint");
    sessionUrl = formjson::optString(json, "sessionUrl");
    socketUrl = formjson::optString(json, "socketUrl");
    topicUrl = formjson::optString(json, "topicUrl");
}

Json EventPresenter::toJson() const
{
    Json json = Json::object();
    json["id"] = jsonOrNull(id);
    json["active"] = jsonOrNull(active);
    json["created"] = dateOrNull(created);
    json["deleted"] = jsonOrNull(deleted);
    // An absent endpoint is written as null, which fromJson reads back as no endpoint.
    json["endpoint"] = endpoint ? endpoint->toJson() : Json();
    json["eventShortCode"] = jsonOrNull(eventShortCode);
    json["eventPresenterCode"] = jsonOrNull(eventPresenterCode);
    json["mode"] = jsonOrNull(mode);
    json["modified"] = dateOrNull(modified);
    Json list = Json::array();
    for (const KeyValueObject &remark : remarks)
        list.push_back(remark.toJson());
    // Written as an empty array when there are no remarks, never as null.
    json["remarks"] = std::move(list);
    json["tenantCode"] = jsonOrNull(tenantCode);
    return json;
}

void EventPresenter::fromJson(const Json &json)
{
    formjson::requireObject(json, "an event presenter");
    // Read everything first, so a wrong type leaves the presenter as it was.
    auto newId = formjson::optString(json, "id");
    auto newActive = formjson::optBool(json, "active");
    auto newCreated = optDate(json, "created");
    auto newDeleted = formjson::optBool(json, "deleted");
    std::optional<EventPresenterEndpoint> newEndpoint;
    if (const Json *object = formjson::optObject(json, "endpoint")) {
        newEndpoint.emplace();
        newEndpoint->fromJson(*object);
    }
    auto newShortCode = formjson::optString(json, "eventShortCode");
    auto newPresenterCode = formjson::optString(json, "eventPresenterCode");
    auto newMode = formjson::optString(json, "mode");
    auto newModified = optDate(json, "modified");
    // Kept optional so that an absent "remarks" can be told apart from an empty list. A bad
    // element throws here, before any member is assigned.
    std::optional<std::vector<KeyValueObject>> newRemarks;
    if (const Json *list = formjson::optArray(json, "remarks")) {
        newRemarks.emplace();
        for (const Json &element : *list) {
            KeyValueObject remark;
            remark.fromJson(element);
            newRemarks->push_back(std::move(remark));
        }
    }
    auto newTenant = formjson::optString(json, "tenantCode");

    // Assignment starts only after every read above succeeded. For example, {"id":"p1"} leaves
    // every other member without a value but keeps the existing remarks.
    id = std::move(newId);
    active = newActive;
    created = std::move(newCreated);
    deleted = newDeleted;
    endpoint = std::move(newEndpoint);
    eventShortCode = std::move(newShortCode);
    eventPresenterCode = std::move(newPresenterCode);
    mode = std::move(newMode);
    modified = std::move(newModified);
    if (newRemarks)
        remarks = std::move(*newRemarks);
    tenantCode = std::move(newTenant);
}

} // namespace cuewise
