/*
 * Writes and reads the base's dirty flag, and bases equality and hashing on the compact dump of
 * toJson, so records that compare equal always hash alike.
 */
#include "repo/repo_data.h"

#include "base/json_read.h"

#include <string>

namespace cuewise {

nlohmann::ordered_json RepoData::toJson() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["dirty"] = jsonOrNull(dirty);
    return map;
}

void RepoData::fromJson(const nlohmann::ordered_json &map)
{
    dirty = JsonReader<nlohmann::ordered_json::type_error>::optBool(map, "dirty");
}

std::size_t RepoData::hashCode() const
{
    return std::hash<std::string>{}(toJson().dump());
}

bool operator==(const RepoData &a, const RepoData &b)
{
    return &a == &b || a.toJson().dump() == b.toJson().dump();
}

} // namespace cuewise
