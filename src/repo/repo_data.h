#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>

namespace cuewise {

// The base of every stored record. A record turns into a JSON map and back; two records are equal
// when their maps print to the same compact text, whatever their kinds.
class RepoData
{
public:
    virtual ~RepoData() = default;

    std::optional<bool> dirty; // carried through save and load, never set here

    // Record kinds put their own members first, then the base's "dirty".
    virtual nlohmann::ordered_json toJson() const;
    // Reads "dirty"; absent and null give no value, any other non-boolean throws.
    virtual void fromJson(const nlohmann::ordered_json &map);

    std::size_t hashCode() const;

protected:
    RepoData() = default;
    RepoData(const RepoData &) = default;
    RepoData &operator=(const RepoData &) = default;
};

bool operator==(const RepoData &a, const RepoData &b);

} // namespace cuewise

template<>
struct std::hash<cuewise::RepoData>
{
    std::size_t operator()(const cuewise::RepoData &data) const { return data.hashCode(); }
};
