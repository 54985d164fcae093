// Counting to a time of day.
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/reminder_rule.h"
#include "app/timer/room_health.h"

#include <cstdio>

namespace cuewise {

std::optional<std::string> EventTimerViewMdl::countUntil(int hour, int minute, bool connected)
{
    if (!isConsole())
        return "only a console counts to a time";
    if (isUpdate)
        return "the console is entering a preset";
    const double now = health->serverClock->serverNowMs();
    const auto target = RoomHealth::nextTimeOfDay(now, hour, minute);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    if (!target)
        return std::string(text) + " is not a time of day";
    const int seconds = RoomHealth::secondsUntil(*target, now);
    if (seconds > VeTimer::kLimitSeconds)
        return std::string(text) + " is more than 99:59 away";
    // As the operator's digits set a duration: the reminder by the usual rule, sent to the room;
    // a running clock runs on from the new value.
    setPresetDuration(PresetDuration({seconds, ReminderRule(seconds).getReminderTime()}));
    emitUpdateEvent(connected, getTimerStatus());
    health->untilTargetMs = target;
    notifyListeners();
    return std::nullopt;
}

void EventTimerViewMdl::applyUntil()
{
    if (!health->untilTargetMs || clock.isRunning())
        return;
    const int seconds = VeTimer::bounded(
        RoomHealth::secondsUntil(*health->untilTargetMs, health->serverClock->serverNowMs()));
    clock.set(seconds, clock.reminderTime);
    showClock();
}

} // namespace cuewise
