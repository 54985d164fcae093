#include "repo/repo_data.h"

#include <string>

namespace cuewise {

nlohmann::ordered_json RepoData::toJson() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["dirty"] = dirty ? nlohmann::ordered_json(*dirty) : nlohmann::ordered_json();
    return map;
}

void RepoData::fromJson(const nlohmann::ordered_json &map)
{
    dirty.reset();
    if (map.contains("dirty") && !map["dirty"].is_null())
        dirty = map["dirty"].get<bool>();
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
