#pragma once

#include "form/model/key_value_object.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace cuewise {

// Where the presenter's event services live.
class EventPresenterEndpoint
{
public:
    std::optional<std::string> sessionUrl;
    std::optional<std::string> socketUrl; // copied only
    std::optional<std::string> topicUrl;  // copied only

    // "sessionUrl", "socketUrl", "topicUrl".
    nlohmann::ordered_json toJson() const;
    // Absent and null members read as no value; a member of another type throws.
    void fromJson(const nlohmann::ordered_json &json);
};

// The event's presenter record: the source of the event short code and the tenant code. One is
// registered at start-up, empty, and overwritten by every successful download.
class EventPresenter
{
public:
    std::optional<std::string> id;
    std::optional<bool> active;
    std::optional<QDateTime> created; // milliseconds since the epoch in JSON, local time here
    std::optional<bool> deleted;
    std::optional<EventPresenterEndpoint> endpoint;
    std::optional<std::string> eventShortCode;
    std::optional<std::string> eventPresenterCode;
    std::optional<std::string> mode;
    std::optional<QDateTime> modified;
    std::vector<KeyValueObject> remarks;
    std::optional<std::string> tenantCode;

    // The members above in that order; dates as integer milliseconds, absent values as null.
    nlohmann::ordered_json toJson() const;
    // Every member is replaced (absent or null: no value), except "remarks", which is left as it
    // was when absent. A member of the wrong type throws; so `fromJson(other.toJson())` copies.
    void fromJson(const nlohmann::ordered_json &json);
};

} // namespace cuewise
