// Construction, the clock and its controls.
#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/shell/platform_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/list_text.h"
#include "app/timer/preset_duration_query.h"
#include "app/timer/reminder_rule.h"
#include "app/timer/room_health.h"
#include "base/log.h"
#include "base/platform.h"
#include "repo/repo_service.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QTimer>
#include <cstdlib>

namespace cuewise {

// Each view-model gets its own RoomHealth. The saved-message repository goes to the
// speaker-message part rather than to a field of its own.
EventTimerViewMdl::EventTimerViewMdl(TimerServices services)
    : presetRepo(std::move(services.presetRepo))
    , appConfigService(std::move(services.appConfigService))
    , statusBarHelper(std::move(services.statusBarHelper))
    , socketHelper(std::move(services.socketHelper))
    , health(std::make_shared<RoomHealth>())
{
    speakerMessage.savedRepo = std::move(services.savedMessageRepo);
}

// Both timers are stopped so that neither fires into a destroyed view-model.
EventTimerViewMdl::~EventTimerViewMdl()
{
    clock.stop();
    if (blinkTimer)
        blinkTimer->stop();
}

// The configuration is read first, and the form only when the device name is non-empty. Presets
// and saved messages are loaded next, and the clock's tick is wired to callback. Last comes the
// alwaysOnTop check, which throws ConfigTypeError when the key is absent, after the clock is
// already set up.
QCoro::Task<void> EventTimerViewMdl::init()
{
    if (appConfigService) {
        urlPrefix = appConfigService->value(configkey::urlPrefix);
        eventId = appConfigService->get(configkey::eventId);
        deviceName = appConfigService->get(configkey::deviceName);
        if (deviceName && !deviceName->empty())
            form = appConfigService->get(configkey::form);
    }
    // The colour follows the header colour held before it is set to green below.
    currentColor = opaque(colorOf(headerColor));
    presets = co_await _findAllPresetDurations();
    try {
        SpeakerMessages::loadSaved(*this);
    } catch (const std::exception &e) {
        // The clock works without them; the panel shows an empty list.
        log(std::string("saved messages not loaded: ") + e.what(), "message", 100);
    }
    headerColor = HeaderColor::green;
    clock = clock.init([this](VeTicker &ticker) { callback(ticker); });
    const PackageInfo package = Platform::packageInfo();
    appVersion = package.version;
    buildNumber = package.buildNumber;
    if (appConfigService) {
        const auto onTop = appConfigService->get(configkey::alwaysOnTop);
        if (!onTop)
            throw ConfigTypeError("The configuration has no \"alwaysOnTop\"");
        alwaysOnTop = *onTop;
    }
    notifyListeners();
}

// The four digits are minutes-tens, minutes-units, seconds-tens and seconds-units of the
// magnitude. For example, 754 gives 1, 2, 3, 4 (12:34), and -754 shows the same.
void EventTimerViewMdl::updateTime(int seconds)
{
    const int s = std::abs(seconds);
    pickerDigits = {s / 600, (s / 60) % 10, (s % 60) / 10, s % 10};
    notifyListeners();
}

void EventTimerViewMdl::callback(VeTicker &)
{
    const int t = clock.currentTime;
    // Preset entry owns the digits and the background until it ends (a room update may start
    // the clock meanwhile); leaving it shows the clock again.
    const bool entry = isUpdate;
    if (!entry)
        updateTime(t);
    headerColor = headerColorOf(statusOf(t, clock.reminderTime));
    // At zero the finished pair of total and reminder is dropped and the next pair is loaded. For
    // example, {300, 60, 120, 30} becomes {120, 30}, and the clock is reset to 120 with reminder
    // 30.
    if (t == 0 && remainingDurations && !remainingDurations->empty()) {
        auto &rest = *remainingDurations;
        rest.erase(rest.begin(), rest.begin() + std::min<std::size_t>(2, rest.size()));
        if (!rest.empty()) {
            currentSegment = rest;
            resetting(rest.front(), rest.back());
        }
        log("current duration is : " + (currentSegment ? listText(*currentSegment) : "null"));
    }
    if (!entry)
        currentColor = opaque(colorOf(headerColor));
    notifyBuild();
}

void EventTimerViewMdl::resetting(int seconds, std::optional<int> reminder)
{
    const int t = clock.currentTime;
    int a = seconds;
    // Without a given reminder, the rule is applied to the duration field, not to seconds.
    int r = reminder ? *reminder : ReminderRule(duration).getReminderTime();
    currentSegment = std::vector<int>{a, r};
    // In overrun, with a preset still being run, the preset's first pair replaces the requested
    // values.
    if (t < 0 && remainingDurations && presetDuration && presetDuration->durations.size() >= 2) {
        const auto &d = presetDuration->durations;
        currentSegment = std::vector<int>{d[0], d[1]};
        a = d[0];
        r = d[1];
    }
    const bool ok = clock.set(a, r);
    // A failed set is only logged; the colours and digits below still follow a.
    log(std::string("setSuccess : ") + (ok ? "true" : "false"));
    headerColor = clock.currentTime < 0 ? HeaderColor::red : HeaderColor::green;
    currentColor = opaque(colorOf(headerColor));
    updateTime(a);
    notifyListeners();
}

void EventTimerViewMdl::start(bool connected)
{
    // A time-of-day target is turned into seconds from now before the clock runs.
    applyUntil();
    notifyListeners();
    clock.run();
    emitUpdateEvent(connected, getTimerStatus());
}

void EventTimerViewMdl::stop(bool connected)
{
    clock.stop();
    emitUpdateEvent(connected, getTimerStatus());
    currentColor = opaque(colorOf(headerColor));
    notifyListeners();
}

void EventTimerViewMdl::resetButton(bool connected)
{
    clock.stop();
    // Outside preset entry, a copy of the stored preset is applied again, which brings the clock
    // back to its first segment. Without a preset the clock only stops.
    if (presetDuration)
        setPresetDuration(PresetDuration(*presetDuration));
    emitUpdateEvent(connected, getTimerStatus());
}

void EventTimerViewMdl::updateVeTimer(const UpdateData &data)
{
    // A time set from elsewhere replaces any time of day counted to.
    health->untilTargetMs.reset();
    // A peer may send any int: keep what the digits can show.
    std::optional<int> first =
        data.currentTime ? std::optional(VeTimer::bounded(*data.currentTime)) : std::nullopt;
    std::optional<int> rem =
        data.reminderTime ? std::optional(VeTimer::bounded(*data.reminderTime)) : std::nullopt;
    if (data.presenter && !data.presenter->empty()) {
        // A presenter list overrides currentTime and reminderTime. Its first and last values
        // become two segments, each with the rule's reminder.
        first = VeTimer::bounded(data.presenter->front());
        rem = ReminderRule(*first).getReminderTime();
        const int last = VeTimer::bounded(data.presenter->back());
        setPresetDuration(PresetDuration({*first, ReminderRule(*first).getReminderTime(), last,
                                          ReminderRule(last).getReminderTime()}));
    }
    clock.set(first, rem);
    updateTime(first ? *first : clock.currentTime);
    headerColor = headerColorOf(statusOf(clock.currentTime, clock.reminderTime));
    currentColor = opaque(colorOf(headerColor));
    if (data.running.value_or(false)) {
        if (clock.isRunning())
            clock.stop();
        clock.run();
    } else {
        clock.stop();
    }
    notifyListeners();
}

// The window is resized before listeners hear of the new view.
QCoro::Task<void> EventTimerViewMdl::setView(TimerView view)
{
    timerView = view;
    co_await PlatformHelper::changeSize(view);
    notifyListeners();
}

void EventTimerViewMdl::dispose()
{
    // The clock stops before the speaker messages and the base are disposed.
    clock.stop();
    SpeakerMessages::dispose(*this);
    BaseViewMdl::dispose();
}

} // namespace cuewise
