/*
 * Maps cuewise-device's message commands onto SpeakerMessages operations on an EventTimerViewMdl,
 * and writes the current speaker message into a JSON state line. runMessageCommand chooses the
 * operation by the command word and reads its argument through firstWord and onOff. It returns
 * nullopt for an unknown command, so the caller can try other handlers, an empty string when the
 * operation was carried out, and the refusal text otherwise.
 */
#include "device_messages.h"

#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/speaker_message.h"

namespace cuewise {

namespace {

std::optional<bool> onOff(const std::string &word)
{
    if (word == "on")
        return true;
    if (word == "off")
        return false;
    return std::nullopt;
}

std::string firstWord(const std::string &text)
{
    const std::string trimmed = trimMessageText(text);
    // When the trimmed text holds no space, find gives npos and substr keeps all of it; "on now"
    // gives "on".
    return trimmed.substr(0, trimmed.find(' '));
}

} // namespace

std::optional<std::string> runMessageCommand(EventTimerViewMdl &vm, const std::string &command,
                                             const std::string &rest)
{
    std::optional<std::string> refused;
    if (command == "message") {
        // The text is the rest of the line as typed; nothing at all hides the message.
        refused = rest.empty() ? SpeakerMessages::hide(vm) : SpeakerMessages::show(vm, rest);
    } else if (command == "message-color") {
        refused = SpeakerMessages::setColor(vm, firstWord(rest));
    } else if (command == "focus" || command == "blackout") {
        const auto on = onOff(firstWord(rest));
        // Anything but exactly "on" or "off", an empty rest included, gets the usage text before
        // any SpeakerMessages call.
        if (!on)
            return "usage: " + command + " on|off";
        refused = command == "focus" ? SpeakerMessages::setFocus(vm, *on)
                                     : SpeakerMessages::setBlackout(vm, *on);
    } else if (command == "message-flash") {
        refused = SpeakerMessages::flash(vm);
    } else {
        return std::nullopt;
    }
    // A refusal with no value means the operation was carried out; it becomes the empty string, so
    // nullopt is left to mean an unknown command.
    return refused.value_or("");
}

void addMessageMembers(nlohmann::ordered_json &state, const EventTimerViewMdl &vm)
{
    using Json = nlohmann::ordered_json;
    const auto &current = vm.speakerMessage.current;
    if (current) {
        Json m = Json::object();
        m["text"] = current->text;
        m["color"] = current->color;
        m["visible"] = current->visible;
        m["focus"] = current->focus;
        m["blackout"] = current->blackout;
        state["speakerMessage"] = std::move(m);
    } else {
        state["speakerMessage"] = nullptr;
    }
    if (vm.isConsole())
        state["messageSeen"] = SpeakerMessages::seenCount(vm);
}

} // namespace cuewise
