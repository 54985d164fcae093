#pragma once

#include "repo/repo_data.h"
#include "repo/repo_query.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cuewise {

// The room a session takes place in. Two venues are the same room when their ids are equal
// (two venues without id included), whatever their names.
class SessionVenue
{
public:
    std::optional<std::string> venueId;
    std::optional<std::string> name;

    bool operator==(const SessionVenue &other) const { return venueId == other.venueId; }
    std::size_t hashCode() const { return std::hash<std::optional<std::string>>{}(venueId); }
};

// One session of the event, as the sessions API lists it.
class Session : public RepoData
{
public:
    std::optional<std::string> id;
    std::optional<std::string> code;
    std::optional<std::string> eventShortCode;
    std::optional<std::string> remark;
    std::vector<std::string> remarks;
    SessionVenue venue;

    // "id", "code", "eventShortCode", "remark", "remarks", "venueId", "venue", then "dirty".
    nlohmann::ordered_json toJson() const override;
    // "id", or "_id" when "id" is absent or null; "remarks" replaced when present, else emptied;
    // the venue from "venueId" and "venue". A member of the wrong type throws.
    void fromJson(const nlohmann::ordered_json &json) override;
};

// Sessions of one event.
class SessionQuery : public RepoQuery
{
public:
    explicit SessionQuery(std::string eventShortCode = {})
        : eventShortCode(std::move(eventShortCode))
    {}

    std::string eventShortCode;

    docstore::Filter toFilter() const override;
    // The query parameters of the sessions API: {"eventShortCode": the code}.
    std::map<std::string, std::string> toUrlParam() const;
};

} // namespace cuewise

template<>
struct std::hash<cuewise::SessionVenue>
{
    std::size_t operator()(const cuewise::SessionVenue &venue) const { return venue.hashCode(); }
};
