/*
 * Measures how far each display lags behind the console and shows the results on the console. A
 * console stamps an update with server time and announces it as "update:sent". A display pairs
 * that announcement with its own application of the state, in whichever order the two arrive,
 * turns the difference into a lag, and sends a "display:health" report soon after. The console
 * keeps one row per display from these reports and from room member lists, and marks rows as
 * behind or gone. The same channel also carries "locate" flashes and the time-of-day display
 * options. listen must run once a socket exists, joined on each room join, and all state lives in
 * the view model's health object.
 */
#include "app/timer/room_health.h"

#include "app/config/app_config_service.h"
#include "app/room/message_json.h"
#include "app/room/socket_helper.h"
#include "app/room/socket_messages.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_listeners.h"
#include "base/log.h"

#include <QDateTime>
#include <QLocale>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace cuewise {

using Json = nlohmann::ordered_json;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Both kinds of device use these names: one side sends under a name and the other listens for it.
constexpr const char *kSent = "update:sent";
constexpr const char *kReport = "display:health";
constexpr const char *kLocate = "display:locate";
constexpr const char *kOptions = "display:options";
// A console keeps rows for this many displays at most: a room far larger is a flood.
constexpr std::size_t kMaxRows = 1000;
// Counted in bytes by boundedText, which may trim further to end on a whole UTF-8 character.
constexpr std::size_t kMaxNameChars = 64;
// Measured in server-clock milliseconds. It bounds the period over which a row's worst lag is
// kept.
constexpr double kLagWindowMs = 60000;
// Two devices' server times may disagree by this much (their offsets' uncertainty).
constexpr double kClockSlackMs = 20;

SteadyClock::time_point steadyNow()
{
    return clock::monotonicNow();
}

void send(EventTimerViewMdl &vm, const char *event, Json payload)
{
    // Sends are dropped silently without a live, joined connection. The sender's device UUID goes
    // in the sources, and receivers take it as the reporting device's id.
    if (!vm.socketHelper || !vm.socketHelper->socket || !vm.connected())
        return;
    const std::string room = vm.roomSession.joinedRoom;
    if (room.empty())
        return;
    vm.socketHelper->notification(SocketNotificationPayload({room}, std::move(payload), event,
                                                            {vm.deviceUUID()}, vm.tenantCode()));
}

// A finite number of the payload, bounded; none when absent, null or of another type.
std::optional<double> number(const Json &payload, const char *key, double limit = 1e7)
{
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_number())
        return std::nullopt;
    // Values outside the limit are clamped, not refused. For example, 2e7 with the default limit
    // gives 1e7. Server timestamps pass a limit of 1e15 so that they survive intact.
    const double v = it->get<double>();
    if (!std::isfinite(v))
        return std::nullopt;
    return std::clamp(v, -limit, limit);
}

std::string boundedText(const Json &payload, const char *key, const std::string &fallback)
{
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_string())
        return fallback;
    std::string text = it->get<std::string>();
    // If the 64th byte is ASCII the cut stands. Otherwise trailing continuation bytes and their
    // lead byte are removed, which also drops a multibyte character that ended exactly at byte 64.
    if (text.size() > kMaxNameChars) {
        text.resize(kMaxNameChars);
        // Not in the middle of a UTF-8 sequence.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80))
            text.pop_back();
    }
    return text;
}

// For example, 12.345 gives 12.3, and none gives JSON null.
Json optionalNumber(const std::optional<double> &v)
{
    // Tenths of a millisecond are plenty and keep the lines short.
    return v ? Json(std::round(*v * 10) / 10) : Json(nullptr);
}

bool hour12FromConsole(const EventTimerViewMdl &vm)
{
    // An explicit "12h" or "24h" setting wins. Any other value, including an empty one or a
    // missing service, falls back to whether the system's short time format has an AM/PM marker.
    const std::string format =
        vm.appConfigService ? vm.appConfigService->value(configkey::clockFormat) : "";
    if (format == "12h")
        return true;
    if (format == "24h")
        return false;
    const QString system = QLocale::system().timeFormat(QLocale::ShortFormat);
    return system.contains("AP", Qt::CaseInsensitive);
}

// A row's visible part: what a change of warrants an announcement.
auto visible(const DisplayHealthRow &r)
{
    // worstLagMs is included so that a change in the window's worst lag alone still notifies.
    // Fields left out, such as uncertaintyMs, shown and lastReport, never trigger a notification
    // on their own.
    return std::make_tuple(r.name, r.view, r.connected, r.lagMs, r.rttMs, r.stale, r.worstLagMs());
}

} // namespace

std::optional<double> DisplayHealthRow::worstLagMs() const
{
    // The front holds the largest lag because addLag keeps lags strictly decreasing from front to
    // back.
    return recentLags.empty() ? std::nullopt : std::optional(recentLags.front().second);
}

void DisplayHealthRow::addLag(double at, double lag)
{
    // Once-a-second reports repeat the last measured lag.
    if (lastAppliedAt == at)
        return;
    lastAppliedAt = at;
    // Older entries that are no larger than the new lag can never be the worst again, so they are
    // removed. For example, lags 50, 30 and 40 leave [(t1, 50), (t3, 40)]: the worst is 50 until
    // t1 leaves the window, and 40 after that.
    while (!recentLags.empty() && recentLags.back().second <= lag)
        recentLags.pop_back();
    recentLags.emplace_back(at, lag);
}

void DisplayHealthRow::expireLags(double windowStart)
{
    // Removes entries applied before the window start from the front, so the next-largest
    // surviving lag becomes the worst.
    while (!recentLags.empty() && recentLags.front().first < windowStart)
        recentLags.pop_front();
}

RoomHealth::RoomHealth()
{
    // Starts at the console's rate, and tick switches a display to 1000 ms. The one-shot second
    // timer is re-armed by scheduleSecond after each firing. reportSoon_ delays a report so that
    // several measurements fold into one.
    tick_.setInterval(250);
    secondTimer_.setSingleShot(true);
    reportSoon_.setSingleShot(true);
    reportSoon_.setInterval(kReportDelay);
}

int RoomHealth::behindCount() const
{
    // Disconnected rows are also stale, but they are counted as "gone" in the summary, not as
    // behind.
    return int(std::count_if(rows.begin(), rows.end(),
                             [](const DisplayHealthRow &r) { return r.connected && r.stale; }));
}

std::string RoomHealth::summary() const
{
    // For example, three connected displays (one of them stale) plus one disconnected give "3
    // displays · 1 behind · 1 gone". With no rows the text is empty.
    const int connected = int(std::count_if(rows.begin(), rows.end(),
                                            [](const DisplayHealthRow &r) { return r.connected; }));
    const int gone = int(rows.size()) - connected;
    if (rows.empty())
        return "";
    std::string text = std::to_string(connected) + (connected == 1 ? " display" : " displays");
    const int behind = behindCount();
    text += behind == 0 ? " · all in step" : " · " + std::to_string(behind) + " behind";
    if (gone > 0)
        text += " · " + std::to_string(gone) + " gone";
    return text;
}

std::optional<double> RoomHealth::nextTimeOfDay(double nowMs, int hour, int minute)
{
    // Works in local time. For example, at 14:30 a target of 09:00 gives tomorrow at 09:00, and a
    // target equal to the current minute also moves to tomorrow. An hour or minute out of range,
    // or a non-finite now, gives none.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || !std::isfinite(nowMs))
        return std::nullopt;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(nowMs)));
    QDateTime target(now.date(), QTime(hour, minute));
    if (double(target.toMSecsSinceEpoch()) <= nowMs)
        target = QDateTime(now.date().addDays(1), QTime(hour, minute));
    return double(target.toMSecsSinceEpoch());
}

int RoomHealth::secondsUntil(double targetMs, double nowMs)
{
    // Rounds up, so 0.2 s left shows as 1. A past target gives zero or less, for example -1.5 s
    // gives -1. The clamp keeps the int conversion in range.
    const double seconds = std::ceil((targetMs - nowMs) / 1000.0);
    return int(std::clamp(seconds, -1e6, 1e6));
}

std::string RoomHealth::timeOfDayText(double serverMs, bool hour12)
{
    // Shows local wall time for the given server instant, dropping fractions of a millisecond.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(serverMs)));
    // The C locale's AM/PM, whatever the machine's language.
    return QLocale::c().toString(t, hour12 ? "h:mm:ss AP" : "HH:mm:ss").toStdString();
}

std::string RoomHealth::timeOfDayText() const
{
    return timeOfDayText(serverClock->serverNowMs(), options.hour12);
}

void RoomHealth::listen(const std::shared_ptr<EventTimerViewMdl> &vm)
{
    // Socket handlers are reinstalled on each call, but the timer connections are made only once,
    // guarded by listening_. Every callback holds only a weak reference, so it does nothing once
    // the view model is gone. A null message is skipped before decoding.
    auto &self = *vm->health;
    std::weak_ptr<EventTimerViewMdl> weak = vm;
    auto &socket = *vm->socketHelper;
    // The socket keeps the first listener of a name: installing again on a reconnect is harmless.
    const auto decoded =
        [weak](void (*handler)(EventTimerViewMdl &, const SocketNotificationPayload &)) {
            return [weak, handler](const Json &data) {
                auto vm = weak.lock();
                if (!vm || data.is_null())
                    return;
                handler(*vm, SocketNotificationPayload::fromJson(data));
            };
        };
    socket.on(kSent, decoded(&RoomHealth::onSent));
    socket.on(kReport, decoded(&RoomHealth::onReport));
    socket.on(kLocate, decoded(&RoomHealth::onLocate));
    socket.on(kOptions, decoded(&RoomHealth::onOptions));
    if (self.listening_)
        return;
    self.listening_ = true;
    QObject::connect(&self.tick_, &QTimer::timeout, [weak] {
        if (auto vm = weak.lock())
            tick(*vm);
    });
    QObject::connect(&self.reportSoon_, &QTimer::timeout, [weak] {
        if (auto vm = weak.lock())
            reportNow(*vm);
    });
    QObject::connect(&self.secondTimer_, &QTimer::timeout, [weak] {
        auto vm = weak.lock();
        if (!vm)
            return;
        vm->notifyListeners();
        vm->health->scheduleSecond(weak);
    });
    // Only the tick starts here. The second timer starts through scheduleSecond when display
    // options arrive.
    self.tick_.start();
}

void RoomHealth::scheduleSecond(std::weak_ptr<EventTimerViewMdl> weak)
{
    auto vm = weak.lock();
    // Stops the per-second refresh for a console, when time of day is off, or once the view model
    // is gone.
    if (!vm || !options.timeOfDay || vm->isConsole()) {
        secondTimer_.stop();
        return;
    }
    // Just after the next second of server time begins, so every screen turns together.
    const double now = serverClock->serverNowMs();
    // For example, a server time ending in 345.3 ms leaves 654.7 ms, so the timer is set to 657
    // ms, just past the boundary.
    const double toNext = 1000.0 - std::fmod(now, 1000.0);
    secondTimer_.start(int(std::ceil(toNext)) + 2);
}

void RoomHealth::joined(const std::shared_ptr<EventTimerViewMdl> &vm)
{
    auto &self = *vm->health;
    // Pairing state from before the join could match an announcement in the new room, so it is
    // cleared first.
    self.announced_.reset();
    self.unmatchedApply_.reset();
    // A display asks for the added events; the server sends them to no device that did not.
    if (addedEvents && !vm->isConsole() && vm->socketHelper && vm->socketHelper->socket) {
        Json request;
        request["rooms"] = Json::array({vm->roomSession.joinedRoom});
        vm->socketHelper->emitWithAck("room:features", request, {}, false, "room:features");
    }
    if (vm->socketHelper)
        self.serverClock->measure(*vm->socketHelper);
    // Another round soon: a join comes with the device's and often the room's busiest moment.
    self.nextMeasure_ = steadyNow() + std::chrono::seconds(3);
    // A console refreshes its 12-hour setting and sends the options, so displays already in the
    // room take them up.
    if (vm->isConsole()) {
        self.options.hour12 = hour12FromConsole(*vm);
        sendOptions(*vm);
    }
}

std::optional<double> RoomHealth::sendStamp(EventTimerViewMdl &vm, bool sampled)
{
    // Stamps only on a console. A sampled send is limited to one stamp per kAnnounceEvery, and an
    // unsampled one always stamps. Both kinds reset the limit's start.
    if (!vm.isConsole() || !vm.health)
        return std::nullopt;
    auto &self = *vm.health;
    const auto now = steadyNow();
    if (sampled && self.lastAnnounced_ && now - *self.lastAnnounced_ < kAnnounceEvery)
        return std::nullopt;
    self.lastAnnounced_ = now;
    return self.serverClock->serverNowMs();
}

void RoomHealth::announceSend(EventTimerViewMdl &vm, std::optional<double> sentAtMs)
{
    if (!vm.isConsole() || !sentAtMs)
        return;
    auto &self = *vm.health;
    Json payload;
    payload["sentAt"] = *sentAtMs;
    // Numbered per announcement from this console, starting at 1.
    payload["seq"] = ++self.seq_;
    send(vm, kSent, std::move(payload));
}

void RoomHealth::onSent(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope)
{
    // Runs on displays only. The first source is the announcing console, and the limit of 1e15
    // lets the server timestamp through.
    if (vm.isConsole() || envelope.sources.empty() || !envelope.payload.is_object())
        return;
    const auto sentAt = number(envelope.payload, "sentAt", 1e15);
    if (!sentAt)
        return;
    auto &self = *vm.health;
    const std::string &source = envelope.sources.front();
    // The state this announces came just before it: still waiting for its turn, or applied.
    const auto &pending = vm.pendingUpdate;
    if (pending && std::find(pending->sources.begin(), pending->sources.end(), source) !=
                       pending->sources.end()) {
        self.announced_ = Announcement{source, *sentAt};
        return;
    }
    // Otherwise the state went to another display (an answer to its request) or this display
    // never got it: an apply from before the send is not this one's.
    const auto &applied = self.unmatchedApply_;
    // The slack lets an apply that seems to come up to 20 ms before the send still count. For
    // example, sentAt 1000 with an apply at 990 gives a lag of -10, while an apply at 970 is left
    // unmatched.
    if (applied && applied->source == source && applied->sentAtMs >= *sentAt - kClockSlackMs) {
        const double appliedAt = applied->sentAtMs;
        self.unmatchedApply_.reset();
        self.measured(vm, *sentAt, appliedAt);
    }
}

// Uses the current server time as the apply time. It pairs with a waiting announcement from any of
// the sources; otherwise it records the first source as an unmatched apply, replacing any earlier
// one.
void RoomHealth::stateApplied(EventTimerViewMdl &vm, const std::vector<std::string> &sources)
{
    auto &self = *vm.health;
    if (vm.isConsole() || sources.empty())
        return;
    const double now = self.serverClock->serverNowMs();
    if (self.announced_ &&
        std::find(sources.begin(), sources.end(), self.announced_->source) != sources.end()) {
        const double sentAt = self.announced_->sentAtMs;
        self.announced_.reset();
        self.measured(vm, sentAt, now);
        return;
    }
    self.unmatchedApply_ = Announcement{sources.front(), now};
}

void RoomHealth::measured(EventTimerViewMdl &vm, double sentAtMs, double appliedAtMs)
{
    // For example, lags of 40, 120 and 60 in one burst are reported as 120. The report timer
    // starts only on the first of them, so later lags fold into the same report.
    lastLagMs = appliedAtMs - sentAtMs;
    lastAppliedAtMs = appliedAtMs;
    // States of a burst give one report, with the worst of their lags.
    worstUnreported_ = std::max(worstUnreported_.value_or(*lastLagMs), *lastLagMs);
    if (!reportSoon_.isActive())
        reportSoon_.start();
    vm.notifyListeners();
}

Json RoomHealth::report(const EventTimerViewMdl &vm)
{
    const auto &self = *vm.health;
    const auto &estimate = self.serverClock->estimate();
    Json out;
    out["name"] = self.name.empty() ? QSysInfo::machineHostName().toStdString() : self.name;
    out["view"] = vm.timerView == TimerView::speakerView ? "speaker" : "display";
    // The worst lag since the last report is preferred, and the last measured lag is used
    // otherwise. An empty name falls back to the host name.
    out["lagMs"] = optionalNumber(self.worstUnreported_ ? self.worstUnreported_ : self.lastLagMs);
    out["appliedAt"] = self.lastAppliedAtMs ? Json(*self.lastAppliedAtMs) : Json(nullptr);
    out["rttMs"] = optionalNumber(estimate ? std::optional(estimate->rttMs) : std::nullopt);
    out["uncertaintyMs"] =
        optionalNumber(estimate ? std::optional(estimate->uncertaintyMs) : std::nullopt);
    out["offsetMs"] = estimate ? Json(estimate->offsetMs) : Json(nullptr);
    out["shown"] = vm.clock.currentTime;
    return out;
}

void RoomHealth::onReport(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope)
{
    // Runs on consoles only. The first report from an unknown display adds a row unless kMaxRows
    // rows exist, in which case that display is ignored.
    if (!vm.isConsole() || envelope.sources.empty() || !envelope.payload.is_object())
        return;
    auto &self = *vm.health;
    const std::string &id = envelope.sources.front();
    const Json &p = envelope.payload;
    auto row = std::find_if(self.rows.begin(), self.rows.end(),
                            [&](const DisplayHealthRow &r) { return r.id == id; });
    if (row == self.rows.end()) {
        if (self.rows.size() >= kMaxRows)
            return;
        self.rows.emplace_back().id = id;
        row = self.rows.end() - 1;
    }
    const auto before = visible(*row);
    row->name = boundedText(p, "name", row->name);
    const std::string view = boundedText(p, "view", row->view);
    row->view = view == "speaker" ? "speaker" : "display";
    // These are overwritten on every report, so a report without them clears them.
    row->rttMs = number(p, "rttMs");
    row->uncertaintyMs = number(p, "uncertaintyMs");
    // A value that is not an integer keeps the previous value on screen.
    if (const auto it = p.find("shown"); it != p.end() && it->is_number_integer())
        row->shown = int(std::clamp<std::int64_t>(it->get<std::int64_t>(), -99999, 99999));
    const auto lag = number(p, "lagMs");
    const auto appliedAt = number(p, "appliedAt", 1e15);
    // A lag enters the window only together with its apply time. The window is then trimmed to the
    // last 60 s of server time.
    if (lag && appliedAt)
        row->addLag(*appliedAt, *lag);
    row->expireLags(self.serverClock->serverNowMs() - kLagWindowMs);
    row->lagMs = lag;
    row->lastReport = steadyNow();
    // A report comes over the connection, whatever the last member list said.
    row->connected = true;
    row->goneSinceMs.reset();
    self.updateStale(steadyNow());
    if (visible(*row) != before)
        vm.notifyListeners();
}

bool RoomHealth::updateStale(SteadyClock::time_point now)
{
    bool changed = false;
    for (auto &row : rows) {
        // Disconnected rows are always stale. A connected row becomes stale when its reports stop
        // for longer than kSilence or its last lag exceeds kBehindMs. A connected row that has
        // never reported is not stale.
        bool stale = !row.connected;
        if (row.connected && row.lastReport)
            stale = now - *row.lastReport > kSilence || (row.lagMs && *row.lagMs > kBehindMs);
        changed = changed || stale != row.stale;
        row.stale = stale;
    }
    return changed;
}

void RoomHealth::members(EventTimerViewMdl &vm, const Json &memberList)
{
    auto &self = *vm.health;
    const auto members = msgjson::optArray(memberList, "members");
    if (!members)
        return;
    // Members without a boolean true "isConsole" count as displays, and those without a non-empty
    // device UUID are skipped.
    std::vector<std::string> displays;
    for (const Json &member : *members) {
        if (!member.is_object())
            continue;
        const auto data = member.find("data");
        if (data == member.end() || !data->is_object())
            continue;
        const auto isConsole = data->find("isConsole");
        if (isConsole != data->end() && isConsole->is_boolean() && isConsole->get<bool>())
            continue;
        const auto uuid = data->find("deviceUUID");
        if (uuid != data->end() && uuid->is_string() && !uuid->get<std::string>().empty())
            displays.push_back(uuid->get<std::string>());
    }
    const double now = self.serverClock->serverNowMs();
    bool changed = false;
    for (auto &row : self.rows) {
        const bool in = std::find(displays.begin(), displays.end(), row.id) != displays.end();
        if (in == row.connected)
            continue;
        changed = true;
        row.connected = in;
        // A display that leaves records the server time of leaving. One that returns restarts its
        // silence count from now, so it is not stale at once.
        row.goneSinceMs = in ? std::nullopt : std::optional(now);
        if (in)
            row.lastReport = steadyNow();
    }
    // Unknown displays get a placeholder name from the first 8 characters of their id until they
    // report. Rows are never removed here.
    for (const auto &id : displays) {
        if (self.rows.size() >= kMaxRows)
            break;
        if (std::none_of(self.rows.begin(), self.rows.end(),
                         [&](const DisplayHealthRow &r) { return r.id == id; })) {
            DisplayHealthRow row;
            row.id = id;
            row.name = id.substr(0, 8);
            row.view = "display";
            self.rows.push_back(std::move(row));
            changed = true;
        }
    }
    // updateStale runs first so that it happens even when a change was already found.
    changed = self.updateStale(steadyNow()) || changed;
    if (changed)
        vm.notifyListeners();
}

bool RoomHealth::locate(EventTimerViewMdl &vm, const std::string &id)
{
    const auto &rows = vm.health->rows;
    // Returns false only for an unknown id. A known id returns true even when send drops the
    // message for lack of a connection.
    if (std::none_of(rows.begin(), rows.end(),
                     [&](const DisplayHealthRow &r) { return r.id == id; }))
        return false;
    Json payload;
    payload["target"] = id;
    send(vm, kLocate, std::move(payload));
    return true;
}

void RoomHealth::onLocate(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope)
{
    // Only the display whose device UUID matches the target flashes.
    if (vm.isConsole() || !envelope.payload.is_object())
        return;
    const auto target = envelope.payload.find("target");
    if (target == envelope.payload.end() || !target->is_string() ||
        target->get<std::string>() != vm.deviceUUID())
        return;
    auto &self = *vm.health;
    self.locating_ = true;
    // A second locate while flashing flashes on from then.
    const int generation = ++self.locateGeneration_;
    QTimer::singleShot(kLocateFor, [weak = vm.weak_from_this(), generation] {
        auto vm = weak.lock();
        // A newer locate changes the generation, so the earlier timer leaves the flashing on until
        // the newest one ends.
        if (!vm || vm->health->locateGeneration_ != generation)
            return;
        vm->health->locating_ = false;
        vm->notifyListeners();
    });
    vm.notifyListeners();
}

void RoomHealth::sendOptions(EventTimerViewMdl &vm)
{
    // Only a console's options go out.
    if (!vm.isConsole())
        return;
    Json payload;
    payload["timeOfDay"] = vm.health->options.timeOfDay;
    payload["hour12"] = vm.health->options.hour12;
    send(vm, kOptions, std::move(payload));
}

void RoomHealth::setTimeOfDay(EventTimerViewMdl &vm, bool on)
{
    auto &self = *vm.health;
    self.options.timeOfDay = on;
    // Read again each time, so a changed clock format is picked up on the next toggle.
    self.options.hour12 = hour12FromConsole(vm);
    sendOptions(vm);
    vm.notifyListeners();
}

void RoomHealth::onOptions(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope)
{
    if (vm.isConsole() || !envelope.payload.is_object())
        return;
    const Json &p = envelope.payload;
    // Fields that are missing or not booleans take RoomDisplayOptions' defaults, not the previous
    // values.
    RoomDisplayOptions next;
    if (const auto it = p.find("timeOfDay"); it != p.end() && it->is_boolean())
        next.timeOfDay = it->get<bool>();
    if (const auto it = p.find("hour12"); it != p.end() && it->is_boolean())
        next.hour12 = it->get<bool>();
    auto &self = *vm.health;
    if (next == self.options)
        return;
    self.options = next;
    // Starts or stops the per-second refresh to match the new options.
    self.scheduleSecond(vm.weak_from_this());
    vm.notifyListeners();
}

void RoomHealth::tick(EventTimerViewMdl &vm)
{
    auto &self = *vm.health;
    // A console checks its marks four times a second; a display has only its report to send.
    const int interval = vm.isConsole() ? 250 : 1000;
    // The interval is corrected on each tick, so a device whose role changes switches rate within
    // one tick.
    if (self.tick_.interval() != interval)
        self.tick_.setInterval(interval);
    const auto now = steadyNow();
    const bool inRoom = vm.connected() && !vm.roomSession.joinedRoom.empty();
    if (inRoom && now >= self.nextMeasure_) {
        self.nextMeasure_ = now + kMeasureEvery;
        if (vm.socketHelper)
            self.serverClock->measure(*vm.socketHelper);
    }
    if (vm.isConsole()) {
        if (self.updateStale(now))
            vm.notifyListeners();
        return;
    }
    // A display sends its regular report only while in the room, and not while a burst report is
    // already pending.
    if (inRoom && addedEvents && now >= self.nextReport_ && !self.reportSoon_.isActive())
        reportNow(vm);
}

void RoomHealth::reportNow(EventTimerViewMdl &vm)
{
    auto &self = *vm.health;
    // Pushes the next regular report back a full period, and clears the burst's worst lag so the
    // next report starts fresh.
    self.nextReport_ = steadyNow() + kReportEvery;
    send(vm, kReport, report(vm));
    self.worstUnreported_.reset();
}

} // namespace cuewise
