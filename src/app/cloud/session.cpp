/*
 * Reads and writes one session record as JSON, with the venue flattened into "venueId" and "venue"
 * and the repository base adding its own members. It also builds the filter and URL parameters
 * that select one event's sessions.
 */
#include "app/cloud/session.h"

#include "form/model/form_json.h"

namespace cuewise {

Json Session::toJson() const
{
    Json json = Json::object();
    json["id"] = jsonOrNull(id);
    json["code"] = jsonOrNull(code);
    json["eventShortCode"] = jsonOrNull(eventShortCode);
    json["remark"] = jsonOrNull(remark);
    json["remarks"] = remarks;
    json["venueId"] = jsonOrNull(venue.venueId);
    json["venue"] = jsonOrNull(venue.name);
    // Base members are copied last, so a base key equal to one above would overwrite it.
    const Json base = RepoData::toJson();
    for (const auto &[key, value] : base.items())
        json[key] = value;
    return json;
}

void Session::fromJson(const Json &json)
{
    formjson::requireObject(json, "a session");
    // The base reads first, so a throw from it leaves this class's own members untouched.
    RepoData::fromJson(json);
    id = formjson::optString(json, "id");
    if (!id)
        id = formjson::optString(json, "_id");
    code = formjson::optString(json, "code");
    eventShortCode = formjson::optString(json, "eventShortCode");
    remark = formjson::optString(json, "remark");
    // Cleared first, so a record without "remarks" ends with none.
    remarks.clear();
    if (const Json *list = formjson::optArray(json, "remarks")) {
        for (const Json &element : *list) {
            if (!element.is_string())
                throw FormTypeError("\"remarks\" must hold texts");
            remarks.push_back(element.get<std::string>());
        }
    }
    venue.venueId = formjson::optString(json, "venueId");
    venue.name = formjson::optString(json, "venue");
}

docstore::Filter SessionQuery::toFilter() const
{
    return docstore::Filter::equals("eventShortCode", eventShortCode);
}

std::map<std::string, std::string> SessionQuery::toUrlParam() const
{
    return {{"eventShortCode", eventShortCode}};
}

} // namespace cuewise
