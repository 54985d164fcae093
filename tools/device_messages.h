#pragma once

// cuewise-device's speaker-message commands and the message members of its state lines.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace cuewise {

class EventTimerViewMdl;

// Runs a message command (`message [TEXT]`, `message-color #RRGGBB`, `focus on|off`,
// `blackout on|off`, `message-flash`). Nothing when `command` is none of them; otherwise the
// refusal text, empty when carried out. `rest` is the line after the command word.
std::optional<std::string> runMessageCommand(EventTimerViewMdl &vm, const std::string &command,
                                             const std::string &rest);

// Adds "speakerMessage" ({"text", "color", "visible", "focus", "blackout"}, null when none) and,
// on a console, "messageSeen" (the displays whose receipt for the current message arrived).
void addMessageMembers(nlohmann::ordered_json &state, const EventTimerViewMdl &vm);

} // namespace cuewise
