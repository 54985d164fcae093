// Presets and digit entry.
#include "app/config/app_config_service.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/list_text.h"
#include "app/timer/preset_duration_query.h"
#include "app/timer/reminder_rule.h"
#include "app/timer/room_health.h"
#include "app/timer/update_data.h"
#include "base/clock.h"
#include "base/log.h"
#include "repo/repo_service.h"

namespace cuewise {

int EventTimerViewMdl::pickerValue() const
{
    const auto &d = pickerDigits;
    return d[0] * 600 + d[1] * 60 + d[2] * 10 + d[3];
}

void EventTimerViewMdl::handleButtonClick(int step, bool connected)
{
    int e = pickerValue();
    // Outside preset entry the digits show the magnitude of an overrun clock.
    if (!isUpdate && clock.currentTime < 0)
        e = -e;
    const int v = e + step;
    // A step down that would pass zero is not taken: a "-" under a 0 digit must not send the
    // room into overrun, and an entered total or reminder is never negative.
    if (step < 0 && v < 0)
        return;
    updateTime(v);
    if (!isUpdate) {
        duration = v;
        setPresetDuration(PresetDuration({v, ReminderRule(v).getReminderTime()}));
        resetting(duration);
        emitUpdateEvent(connected, getTimerStatus());
    } else if (!isTotal && step > 0 && newDurationCount > 0 &&
               newDurationCount <= int(newDurations.size())) {
        // The reminder stays below the total.
        const int total = newDurations[std::size_t(newDurationCount - 1)];
        updateTime(v < total ? v : e);
    }
    notifyListeners();
}

void EventTimerViewMdl::addTime(int seconds, bool connected)
{
    if (isUpdate || isShowEventId)
        return;
    if (!clock.isRunning()) {
        handleButtonClick(seconds, connected);
        return;
    }
    // The running talk keeps its reminder threshold and its running state; only the time moves.
    health->untilTargetMs.reset();
    const int t = clock.currentTime + seconds;
    if (seconds < 0 && t < 0)
        return;
    clock.set(t, clock.reminderTime);
    updateTime(t);
    headerColor = headerColorOf(statusOf(t, clock.reminderTime));
    if (!blinkTimer)
        currentColor = opaque(colorOf(headerColor));
    emitUpdateEvent(connected, getTimerStatus());
    notifyListeners();
}

void EventTimerViewMdl::showClock()
{
    updateTime(clock.currentTime);
    headerColor = headerColorOf(statusOf(clock.currentTime, clock.reminderTime));
    if (!blinkTimer)
        currentColor = opaque(colorOf(headerColor));
}

void EventTimerViewMdl::clearAllNumberPicker()
{
    pickerDigits = {0, 0, 0, 0};
    selectedIndex = -1;
    notifyListeners();
}

void EventTimerViewMdl::setPresetDuration(const PresetDuration &preset)
{
    // A delete confirmation only names its preset: the one on the clock, which Reset goes back
    // to, and the segments still to run are not the row's.
    if (isUpdate && isDelete) {
        presetToDelete = preset;
        notifyListeners();
        return;
    }
    presetDuration = preset;
    remainingDurations = preset.durations;
    health->untilTargetMs.reset();
    if (preset.durations.empty() || isUpdate)
        return;
    const auto &d = preset.durations;
    currentSegment = std::vector<int>(d.begin(), d.begin() + std::min<std::size_t>(2, d.size()));
    duration = d[0];
    presetReminder = d.size() > 1 ? d[1] : -1;
    updateTime(duration);
    resetting(duration, presetReminder);
    notifyListeners();
}

void EventTimerViewMdl::setSelected(int index)
{
    selectedIndex = index;
    notifyListeners();
}

void EventTimerViewMdl::setIsUpdate(bool value)
{
    isUpdate = value;
    newDurations = {};
    clearAllNumberPicker();
    if (!value) {
        presetToDelete.reset();
        showClock();
    }
    notifyListeners();
}

void EventTimerViewMdl::setIsDelete(bool value)
{
    isDelete = value;
    notifyListeners();
}

QCoro::Task<void> EventTimerViewMdl::addPresetButton()
{
    // A preset being entered or deleted is finished or cancelled first: starting again here
    // would leave a half-collected list or the delete state behind.
    if (isUpdate)
        co_return;
    // Entry shares the clock's digits: while the clock runs every tick would overwrite them, and
    // the live time must stay as the room sees it.
    if (clock.isRunning()) {
        log("a preset is added while the clock stands");
        co_return;
    }
    if (int(presets.size()) >= presetLimit()) {
        const std::string text = "If you want to add more presets, please contact admin for help";
        // Without a screen (a headless device) the notice goes to the diagnostic log only.
        if (noticeDialog)
            co_await noticeDialog(text, "noted");
        else
            log(text);
        co_return;
    }
    // The clock keeps its value (the room shows it): entry works on the digits alone.
    isUpdate = true;
    isTotal = true;
    presetDuration.reset();
    remainingDurations.reset();
    headerColor = HeaderColor::green;
    currentColor = opaque(colorOf(HeaderColor::green));
    clearAllNumberPicker();
    notifyListeners();
}

void EventTimerViewMdl::nextButton(int total)
{
    newDurations.push_back(total);
    // A total without a rule reminder (0 or less) proposes 0, not the rule's -1 shown as 00:01.
    const int proposed = isTotal ? std::max(0, ReminderRule(total).getReminderTime()) : 0;
    updateTime(proposed);
    isTotal = !isTotal;
    newDurationCount += 1;
    log(listText(newDurations));
    notifyListeners();
}

QCoro::Task<void> EventTimerViewMdl::saveButton(bool connected)
{
    newDurations.push_back(pickerValue());
    co_await createPreset();
    newDurations = {};
    newDurationCount = 0;
    isTotal = false;
    isUpdate = false;
    showClock();
    if (connected)
        emitPresetList(co_await _findAllPresetDurations());
    notifyListeners();
}

QCoro::Task<PresetDuration> EventTimerViewMdl::createPreset()
{
    // Ids are creation times; two presets made within one millisecond must not share one, or
    // the second would replace the first in the store.
    long long id = clock::wallMs();
    for (const auto &p : presets) {
        try {
            if (p.id && std::stoll(*p.id) >= id)
                id = std::stoll(*p.id) + 1;
        } catch (const std::exception &) {
            // Ids from elsewhere need not be numbers; they cannot collide with ours then.
        }
    }
    PresetDuration preset(newDurations, std::to_string(id));
    if (presetRepo)
        presetRepo->saveOne(preset);
    clearAllNumberPicker();
    presets = co_await _findAllPresetDurations();
    notifyListeners();
    co_return preset;
}

void EventTimerViewMdl::cancelButton()
{
    isUpdate = false;
    isTotal = false;
    isDelete = false;
    newDurations = {};
    newDurationCount = 0;
    presetToDelete.reset();
    clearAllNumberPicker();
    showClock();
    notifyListeners();
}

QCoro::Task<void> EventTimerViewMdl::deletePreset()
{
    const std::optional<PresetDuration> target = presetToDelete ? presetToDelete : presetDuration;
    // A preset without an id was never stored; a query without an id would match every preset.
    if (target && target->id && presetRepo) {
        presetRepo->remove(PresetDurationQuery(target->id));
        // Reset must not bring a deleted preset back onto the clock.
        if (presetDuration && presetDuration->id == target->id)
            presetDuration.reset();
    }
    presets = co_await _findAllPresetDurations();
    notifyListeners();
}

QCoro::Task<std::vector<PresetDuration>> EventTimerViewMdl::_findAllPresetDurations()
{
    if (!presetRepo)
        co_return std::vector<PresetDuration>{};
    co_return presetRepo->fetchAll();
}

int EventTimerViewMdl::presetLimit() const
{
    // A limit that is not a whole number counts as the default: the operator still gets a
    // preset, and the event's organiser a line in the log.
    try {
        if (appConfigService)
            return appConfigService->value(configkey::limitPresetQty);
    } catch (const ConfigTypeError &e) {
        log(e.what());
    }
    return configkey::limitPresetQty.fallback;
}

QCoro::Task<void>
EventTimerViewMdl::updatePresetList(std::optional<std::vector<PresetDuration>> list)
{
    if (!list || list->empty())
        co_return;
    // The list received is the room's list: it replaces the stored one and keeps to the limit,
    // whatever a peer sends.
    const int limit = std::max(presetLimit(), 0);
    if (int(list->size()) > limit) {
        log("received " + std::to_string(list->size()) + " presets, kept the first " +
            std::to_string(limit));
        list->resize(std::size_t(limit));
    }
    presets = std::move(*list);
    if (presetRepo) {
        presetRepo->remove(PresetDurationQuery());
        presetRepo->saveAll(presets);
    }
    notifyListeners();
}

void EventTimerViewMdl::changPresetsOpen()
{
    isPresetsOpen = !isPresetsOpen;
    notifyListeners();
}

} // namespace cuewise
