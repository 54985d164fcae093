#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace cuewise {

// The configuration in memory: one flat map from keys to JSON values.
class AppConfig
{
public:
    nlohmann::ordered_json map = nlohmann::ordered_json::object();

    // A value stored as JSON null reads as absent, as a missing one does.
    std::optional<nlohmann::ordered_json> read(const std::string &key) const
    {
        const auto it = map.find(key);
        if (it == map.end() || it->is_null())
            return std::nullopt;
        return *it;
    }

    void write(const std::string &key, nlohmann::ordered_json value)
    {
        map[key] = std::move(value);
    }

    // Into an empty configuration the given map is taken whole (keeping its key order); otherwise
    // its members are written over the configuration one by one.
    void merge(const nlohmann::ordered_json &other)
    {
        if (isEmpty()) {
            map = other;
            return;
        }
        for (const auto &[key, value] : other.items())
            map[key] = value;
    }

    bool isEmpty() const { return map.empty(); }
};

} // namespace cuewise
