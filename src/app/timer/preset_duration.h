#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cuewise {

// A preset: segments as pairs of (duration, reminder) in seconds.
class PresetDuration
{
public:
    explicit PresetDuration(std::vector<int> durations = {},
                            std::optional<std::string> id = std::nullopt)
        : id(std::move(id))
        , durations(std::move(durations))
    {}

    std::optional<std::string> id; // creation time in ms since the epoch, in decimal
    std::optional<bool> active;
    std::optional<bool> deleted;
    std::vector<int> durations;
};

} // namespace cuewise
