#pragma once

#include "app/timer/preset_duration.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cuewise {

// The timer state one device sends to the others of its room.
struct UpdateData
{
    std::optional<int> currentTime;
    std::optional<int> reminderTime;
    std::optional<bool> running;
    std::optional<int> beeping;
    std::optional<int> blinking; // 99 starts a blink, 0 stops it
    std::optional<std::vector<std::string>> member;
    std::optional<nlohmann::ordered_json> payload;
    std::optional<std::vector<PresetDuration>> presets;
    std::optional<std::vector<int>> presenter;

    // All nine keys, always, in field order; absent values are written as null.
    nlohmann::ordered_json toJson() const;
    // Throws SocketMessageError on a member of the wrong JSON type.
    static UpdateData fromJson(const nlohmann::ordered_json &json);
};

} // namespace cuewise
