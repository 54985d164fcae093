/*
 * Turns show-control commands that arrive on a console's socket as "command" into the same
 * view-model calls the operator's buttons make, and answers each with "command:done". listen
 * registers a handler that parses the payload with ShowCommand::fromJson and starts answer without
 * waiting for it. answer checks that the device is a console, awaits carryOut, then logs the
 * result and reports it to the observer and the socket. carryOut dispatches on the command name to
 * small helpers that check their arguments and return a refusal with a reason instead of throwing.
 * An exception that still escapes becomes a refusal in answer.
 */
#include "app/timer/show_control.h"

#include "app/room/message_json.h"
#include "app/room/socket_helper.h"
#include "app/room/socket_messages.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_session.h"
#include "app/timer/speaker_message.h"
#include "app/timer/update_data.h"
#include "base/log.h"

#include <algorithm>

namespace cuewise {

using Json = nlohmann::ordered_json;

ShowCommand ShowCommand::fromJson(const Json &json)
{
    // Both id and command must be strings, or SocketMessageError is thrown out of the socket
    // handler in listen; args keeps its default empty object when optObject yields nothing.
    msgjson::requireObject(json, "command");
    ShowCommand c;
    const auto id = msgjson::optString(json, "id");
    const auto command = msgjson::optString(json, "command");
    if (!id || !command)
        throw SocketMessageError("command: \"id\" and \"command\" must be texts");
    c.id = *id;
    c.command = *command;
    if (const auto args = msgjson::optObject(json, "args"))
        c.args = *args;
    return c;
}

Json ShowCommandResult::toJson(const std::string &id) const
{
    Json out;
    out["id"] = id;
    out["ok"] = ok;
    // A success writes error as JSON null, so the key is present in every answer.
    out["error"] = error ? Json(*error) : Json(nullptr);
    return out;
}

std::function<void(const ShowCommand &, const ShowCommandResult &)> &ShowControl::observer()
{
    // A function-local static, created on first call and shared by every caller, who assign it
    // through the returned reference.
    static std::function<void(const ShowCommand &, const ShowCommandResult &)> instance;
    return instance;
}

namespace {

ShowCommandResult refused(std::string why)
{
    // The failed result carries the reason; a default ShowCommandResult is the success case.
    return {false, std::move(why)};
}

// A whole-number argument; none when absent or of another type.
std::optional<int> intArg(const Json &args, const char *name)
{
    const auto it = args.find(name);
    if (it == args.end() || !it->is_number_integer())
        return std::nullopt;
    const auto value = it->get<long long>();
    // The range is checked before narrowing to int, so an oversized JSON integer becomes none
    // instead of wrapping; callers then apply their own narrower ranges.
    if (value < -1000000 || value > 1000000)
        return std::nullopt;
    return int(value);
}

// The four digits as the operator steps them: a value entered outside preset entry.
ShowCommandResult setDuration(EventTimerViewMdl &vm, int seconds, bool connected)
{
    // While vm.isUpdate is set the value is refused and the entry in progress is left untouched.
    if (vm.isUpdate)
        return refused("the console is entering a preset");
    // The digits show the magnitude of an overrun clock; one step from there lands on `seconds`.
    const int shown = vm.clock.currentTime < 0 ? -vm.pickerValue() : vm.pickerValue();
    // Example: the clock overran by 30 s and the digits show 30, so shown is -30 and setting 60
    // steps by 90.
    vm.handleButtonClick(seconds - shown, connected);
    return {};
}

// Time left plus or minus, running or not, the reminder kept: the state the displays apply, applied
// here first and then sent, so that both restart their second at the same moment.
void addTime(EventTimerViewMdl &vm, int seconds, bool connected)
{
    // Clamped to what the four digits can show: 5900 s left plus 300 gives 5999, the 99:59 limit.
    const int target = std::clamp(vm.clock.currentTime + seconds, -ShowControl::maxSeconds,
                                  ShowControl::maxSeconds);
    UpdateData data;
    data.currentTime = target;
    data.reminderTime = vm.clock.reminderTime;
    data.running = vm.clock.isRunning();
    vm.updateVeTimer(data);
    vm.emitUpdateEvent(connected, vm.getTimerStatus());
}

// The speaker message's commands, as the message panel's buttons run them.
ShowCommandResult speakerMessage(EventTimerViewMdl &vm, const std::string &c, const Json &args)
{
    // Holds the text a SpeakerMessages call refuses with; argument errors return early instead.
    std::optional<std::string> refusal;
    if (c == "message") {
        const auto text = args.find("text");
        if (text == args.end() || !text->is_string())
            return refused("\"text\" must be a text");
        std::optional<std::string> color;
        // A null or absent colour leaves the draft's colour as it was.
        if (const auto it = args.find("color"); it != args.end() && !it->is_null()) {
            if (!it->is_string())
                return refused("\"color\" must be a text");
            color = it->get<std::string>();
        }
        refusal = SpeakerMessages::show(vm, text->get<std::string>(), color);
    } else if (c == "message/hide") {
        refusal = SpeakerMessages::hide(vm);
    } else {
        // Only "focus" and "blackout" reach this branch from carryOut, and both need a boolean
        // "on".
        const auto on = args.find("on");
        if (on == args.end() || !on->is_boolean())
            return refused("\"on\" must be true or false");
        refusal = c == "focus" ? SpeakerMessages::setFocus(vm, on->get<bool>())
                               : SpeakerMessages::setBlackout(vm, on->get<bool>());
    }
    if (refusal)
        return refused(*refusal);
    return {};
}

ShowCommandResult applyPreset(EventTimerViewMdl &vm, int index, bool connected)
{
    if (vm.isUpdate)
        return refused("the console is entering a preset");
    // Negatives are excluded before the size_t comparison, so -1 cannot wrap into a valid index;
    // the refusal says how many presets exist.
    if (index < 0 || std::size_t(index) >= vm.presets.size())
        return refused("no preset " + std::to_string(index) + " (the console has " +
                       std::to_string(vm.presets.size()) + ")");
    const auto preset = vm.presets[std::size_t(index)];
    vm.setPresetDuration(preset);
    vm.setSelected(index);
    // Unlike a tap on the panel, a remote apply is meant for the room at once.
    vm.emitUpdateEvent(connected, vm.getTimerStatus());
    return {};
}

// "HH:MM" (or "H:MM"), 24 hours; none when it is not one.
std::optional<std::pair<int, int>> clockTimeArg(const Json &args, const char *name)
{
    const auto it = args.find(name);
    if (it == args.end() || !it->is_string())
        return std::nullopt;
    const std::string text = it->get<std::string>();
    const auto colon = text.find(':');
    // The colon must sit at index 1 or 2 and be followed by exactly two characters: "9:05" and
    // "09:05" pass, "09:5" and ":30" do not.
    if (colon == std::string::npos || colon < 1 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    int hour = 0, minute = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == colon)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        // Digits before the colon build the hour and those after it the minute: "7:30" yields 7
        // and 30.
        int &part = i < colon ? hour : minute;
        part = part * 10 + (text[i] - '0');
    }
    // Only the range is checked after parsing, so "24:00" is refused.
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return std::pair{hour, minute};
}

// Answers after the command ran; a free function, since a coroutine lambda's captures die while
// it is suspended.
QCoro::Task<void> answer(std::weak_ptr<EventTimerViewMdl> weak, ShowCommand command)
{
    auto vm = weak.lock();
    // When the device is not a console or the view-model is gone, nothing runs and no answer is
    // sent.
    if (!vm || !vm->isConsole())
        co_return;
    ShowCommandResult result;
    try {
        result = co_await ShowControl::carryOut(vm, command);
    } catch (const std::exception &e) {
        result = refused(e.what());
    }
    // The strong reference is dropped and taken again, so if everything else released the
    // view-model while the command ran, nothing is logged, observed or emitted.
    vm.reset();
    vm = weak.lock();
    if (!vm)
        co_return;
    log("show control " + command.command + " " + command.args.dump() + ": " +
        (result.ok ? std::string("done") : *result.error));
    if (auto &observer = ShowControl::observer())
        observer(command, result);
    // The answer carries the command's id so the sender can match it; it is sent only while the
    // helper has a socket.
    if (vm->socketHelper && vm->socketHelper->socket)
        vm->socketHelper->emitWithAck("command:done", result.toJson(command.id), {}, false,
                                      "command:done");
}

} // namespace

QCoro::Task<ShowCommandResult> ShowControl::carryOut(std::shared_ptr<EventTimerViewMdl> vm,
                                                     ShowCommand command)
{
    // Every action reads the connection at the moment it is taken, as the buttons do.
    const bool connected = vm->connected();
    const std::string &c = command.command;
    if (c == "start") {
        // The screen offers Start only while paused.
        if (!vm->isShowPause())
            vm->start(connected);
    } else if (c == "pause") {
        if (vm->isShowPause())
            vm->stop(connected);
    } else if (c == "toggle") {
        if (vm->isShowPause())
            vm->stop(connected);
        else
            vm->start(connected);
    } else if (c == "reset") {
        vm->resetButton(connected);
    } else if (c == "blink") {
        // A blink already running is not restarted.
        if (!vm->blinkTimer)
            vm->blinkStart(99, true, connected);
    } else if (c == "unblink") {
        vm->blinkStop(connected);
    } else if (c == "sync") {
        // The only command that suspends; the shared_ptr parameter keeps the view-model alive
        // meanwhile.
        co_await vm->sync();
    } else if (c == "set" || c == "add") {
        const auto seconds = intArg(command.args, "seconds");
        // set accepts 0 to 5999 and add accepts -5999 to 5999, and the refusal states that range.
        const int low = c == "set" ? 0 : -maxSeconds;
        if (!seconds || *seconds < low || *seconds > maxSeconds)
            co_return refused("\"seconds\" must be a whole number from " + std::to_string(low) +
                              " to " + std::to_string(maxSeconds));
        if (c == "set")
            co_return setDuration(*vm, *seconds, connected);
        addTime(*vm, *seconds, connected);
    } else if (c == "message" || c == "message/hide" || c == "focus" || c == "blackout") {
        co_return speakerMessage(*vm, c, command.args);
    } else if (c == "until") {
        const auto time = clockTimeArg(command.args, "time");
        if (!time)
            co_return refused("\"time\" must be a time of day as HH:MM");
        if (const auto why = vm->countUntil(time->first, time->second, connected))
            co_return refused(*why);
    } else if (c == "preset") {
        const auto index = intArg(command.args, "index");
        if (!index)
            co_return refused("\"index\" must be a whole number");
        co_return applyPreset(*vm, *index, connected);
    } else {
        // Unknown names are refused rather than ignored, so the sender learns of them.
        co_return refused("unknown command \"" + c + "\"");
    }
    co_return ShowCommandResult{};
}

void ShowControl::listen(const std::shared_ptr<EventTimerViewMdl> &vm)
{
    std::weak_ptr<EventTimerViewMdl> weak = vm;
    // The handler holds only a weak pointer, so it does not keep the view-model alive.
    vm->socketHelper->on("command", [weak](const Json &data) {
        if (data.is_null())
            return;
        auto task = answer(weak, ShowCommand::fromJson(data));
        // Started without waiting; its failures end in the diagnostic log.
        logFailure(std::move(task), "command");
    });
}

} // namespace cuewise
