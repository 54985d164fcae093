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

QCoro::Task<void> joinChosenRoomAfterInit(std::weak_ptr<EventTimerViewMdl> weak, RoomChoice choice)
{
    using namespace std::chrono_literals;
    // `init` replaces the clock; a state received before it would be lost. It has run once the
    // clock has its tick callback.
    for (int i = 0; i < 600; ++i) {
        auto vm = weak.lock();
        if (!vm)
            co_return;
        if (vm->clock.callback)
            break;
        vm.reset();
        co_await QCoro::sleepFor(50ms);
    }
    auto vm = weak.lock();
    if (!vm || !vm->clock.callback) {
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

} // namespace cuewise
