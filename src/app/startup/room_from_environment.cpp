/*
 * Decides at start-up which room a device joins without the set-up wizard: either from the
 * CUEWISE_ROOM and CUEWISE_ROLE environment variables, or from the stored device name and device
 * form. Both paths first poll until the timer view-model's init has run, holding only a weak
 * reference between polls. With a choice, they run the same form update and room start that
 * confirming the wizard runs. A stored display that does not join at start instead switches to the
 * display view and shows a notice.
 */
#include "app/startup/room_from_environment.h"

#include "app/config/app_config_service.h"
#include "app/timer/event_timer_viewmdl.h"
#include "base/log.h"

#include <QString>
#include <QtGlobal>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace cuewise {

std::optional<std::string> roomRole(const std::string &text)
{
    // Case and surrounding spaces are ignored, so " Display " and "DISPLAY" both give "Display".
    const QString role = QString::fromStdString(text).trimmed().toLower();
    if (role == "console")
        return "Console";
    if (role == "display")
        return "Display";
    return std::nullopt;
}

std::optional<RoomChoice> roomFromEnvironment()
{
    const QString room = qEnvironmentVariable("CUEWISE_ROOM").trimmed();
    if (room.isEmpty())
        return std::nullopt;
    // Only an unset role defaults to Console; a role that is set but empty is not replaced and is
    // rejected.
    const QString roleText = qEnvironmentVariable("CUEWISE_ROLE", "Console");
    const auto role = roomRole(roleText.toStdString());
    if (!role)
        throw std::invalid_argument("CUEWISE_ROLE must be Console or Display, not \"" +
                                    roleText.toStdString() + "\"");
    return RoomChoice{room.toStdString(), *role};
}

QCoro::Task<void> joinChosenRoom(std::shared_ptr<EventTimerViewMdl> vm, RoomChoice choice)
{
    nlohmann::ordered_json result;
    result["timerForm"] = {{"deviceName", choice.room}, {"role", choice.role}};
    co_await vm->updateForm(std::move(result));
    co_await vm->startRoom();
}

namespace {

// The view-model once its `init` has run (bounded wait), or nothing.
QCoro::Task<std::shared_ptr<EventTimerViewMdl>> afterInit(std::weak_ptr<EventTimerViewMdl> weak)
{
    using namespace std::chrono_literals;
    // `init` replaces the clock; a state received before it would be lost. It has run once the
    // clock has its tick callback.
    for (int i = 0; i < 600; ++i) {
        auto vm = weak.lock();
        if (!vm)
            co_return std::shared_ptr<EventTimerViewMdl>();
        if (vm->clock.callback)
            co_return vm;
        // The strong reference is dropped before sleeping so the wait never keeps a disposed
        // screen alive; 600 polls of 50 ms bound the wait at about 30 seconds.
        vm.reset();
        co_await QCoro::sleepFor(50ms);
    }
    co_return std::shared_ptr<EventTimerViewMdl>();
}

} // namespace

QCoro::Task<void> joinChosenRoomAfterInit(std::weak_ptr<EventTimerViewMdl> weak, RoomChoice choice)
{
    auto vm = co_await afterInit(weak);
    if (!vm) {
        consoleLine("room " + choice.room + " not joined: the timer screen did not start");
        co_return;
    }
    try {
        co_await joinChosenRoom(vm, choice);
        consoleLine("joining room " + choice.room + " as " + choice.role);
    } catch (const std::exception &e) {
        consoleLine("room " + choice.room + " not joined: " + e.what());
    }
}

std::optional<RoomChoice> storedRoom(const AppConfigService &config)
{
    std::optional<std::string> room;
    std::optional<nlohmann::ordered_json> form;
    try {
        room = config.get(configkey::deviceName);
        form = config.get(configkey::form);
    } catch (const ConfigTypeError &) {
        return std::nullopt;
    }
    if (!room || room->empty())
        return std::nullopt;
    std::string role = "Console";
    const nlohmann::ordered_json children =
        form ? form->value("children", nlohmann::ordered_json()) : nlohmann::ordered_json();
    // Missing or malformed children leave the role at Console. When several children are named
    // role, the last one with a string default decides, and an unknown role text also falls back
    // to Console.
    for (const auto &child : children.is_array() ? children : nlohmann::ordered_json::array()) {
        if (!child.is_object() || child.value("name", nlohmann::ordered_json()) != "role")
            continue;
        const auto value = child.find("defaultValue");
        if (value != child.end() && value->is_string())
            role = roomRole(value->get<std::string>()).value_or("Console");
    }
    return RoomChoice{*room, role};
}

QCoro::Task<void> resumeStoredDevice(std::weak_ptr<EventTimerViewMdl> weak)
{
    auto vm = co_await afterInit(weak);
    if (!vm || !vm->appConfigService)
        co_return;
    const std::optional<RoomChoice> choice = storedRoom(*vm->appConfigService);
    if (!choice)
        co_return;
    bool join = false;
    try {
        // A joinAtStart of the wrong type counts as off.
        join = vm->appConfigService->value(configkey::joinAtStart);
    } catch (const ConfigTypeError &) {
    }
    if (join) {
        // Released before rejoining, so joinChosenRoomAfterInit waits on the weak reference
        // afresh.
        vm.reset();
        co_await joinChosenRoomAfterInit(weak, *choice);
        co_return;
    }
    vm->role = choice->role;
    // A console only needs its listeners told of the stored role.
    if (vm->isConsole()) {
        vm->notifyListeners();
        co_return;
    }
    // A display that restarts faces the audience: it shows as a display at once, and says how to
    // get back into its room.
    vm->idleNotice = "Not in a room: press Setting to join " + choice->room;
    co_await vm->setView(TimerView::dispalyView);
}

} // namespace cuewise
