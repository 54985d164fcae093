#pragma once

#include "app/room/message_json.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cuewise {

// The error part of an acknowledgement. An "err" object without "hasError" counts as an error.
class SocketApiError
{
public:
    bool hasError = true;
    std::string message;

    static SocketApiError fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;
};

// The acknowledgement the server returns for "notification", "room:join" and "room:member".
class SocketApiResponse
{
public:
    std::vector<nlohmann::ordered_json> data;
    bool isNew = false;
    std::optional<std::string> message;
    std::int64_t total = 0;
    std::optional<std::string> version;
    std::optional<SocketApiError> err;
    // Milliseconds since the Unix epoch, checked on decoding. The local date-times are made on
    // request: a local conversion reads the time-zone file, and every acknowledgement has both.
    std::optional<std::int64_t> timestampBeginMs;
    std::optional<std::int64_t> timestampEndMs;

    std::optional<QDateTime> timestampBegin() const;
    std::optional<QDateTime> timestampEnd() const;

    static SocketApiResponse fromJson(const nlohmann::ordered_json &json);
    std::string toString() const;
};

// The notification envelope: one device's event, relayed by the server to the rooms in
// `destinations` under the event name `socketEvent`.
class SocketNotificationPayload
{
public:
    SocketNotificationPayload() = default;
    SocketNotificationPayload(std::vector<std::string> destinations, nlohmann::ordered_json payload,
                              std::string socketEvent, std::vector<std::string> sources,
                              std::optional<std::string> tenantCode)
        : destinations(std::move(destinations))
        , payload(std::move(payload))
        , socketEvent(std::move(socketEvent))
        , sources(std::move(sources))
        , tenantCode(std::move(tenantCode))
    {}

    std::vector<std::string> destinations;
    nlohmann::ordered_json payload; // an object, or null
    std::string socketEvent;
    std::vector<std::string> sources;
    std::optional<std::string> tenantCode;

    // Prefixes `socketEvent` with the namespace unless it already holds it, and fills empty
    // `sources` with the device identifier. Both changes stay on this object, so encoding it a
    // second time gives the same result.
    nlohmann::ordered_json toJson(const std::optional<std::string> &nameSpace = std::nullopt,
                                  const std::optional<std::string> &deviceUUID = std::nullopt);
    static SocketNotificationPayload fromJson(const nlohmann::ordered_json &json);
};

} // namespace cuewise
