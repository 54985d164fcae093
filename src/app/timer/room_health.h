#pragma once

// How every screen of a room is doing, measured by the screens themselves: each device keeps its
// offset to the venue server's clock; a console announces the server time at which it sends each
// state; a display reports, on applying it and once a second, its lag, round trip and what it
// shows, to the room's consoles only. The console keeps one row per display. Beside that, what a
// console sets for every screen of the room (the time-of-day line), the one display a console
// makes flash ("locate"), and counting to a time of day ("until").
//
// All of it travels in events of its own ("update:sent", "display:health", "display:locate",
// "display:options"), so devices of the old protocol neither send nor miss anything.

#include "app/room/server_clock.h"

#include <nlohmann/json.hpp>

#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cuewise {

class EventTimerViewMdl;
class SocketNotificationPayload;

// One display as its console sees it.
struct DisplayHealthRow
{
    std::string id;   // its device identifier
    std::string name; // what it calls itself ("web", "headless", a machine's name)
    std::string view; // "display" or "speaker"
    bool connected = true;
    // Server time (ms) at which it left the room; set while not connected.
    std::optional<double> goneSinceMs;
    std::optional<double> lagMs;
    std::optional<double> rttMs;
    std::optional<double> uncertaintyMs;
    std::optional<int> shown;
    // Its lags of the last minute by the server time they were measured at, each one kept only
    // while no later one is as large: the front is the worst.
    std::deque<std::pair<double, double>> recentLags;
    std::optional<double> lastAppliedAt;
    // When the last report came, on this console's monotonic clock; none before the first.
    std::optional<std::chrono::steady_clock::time_point> lastReport;
    bool stale = false;

    std::optional<double> worstLagMs() const;
    void addLag(double at, double lag);
    void expireLags(double windowStart);
};

// The time-of-day line, as the console sets it for the room.
struct RoomDisplayOptions
{
    bool timeOfDay = false;
    bool hour12 = false;
    bool operator==(const RoomDisplayOptions &) const = default;
};

class RoomHealth
{
public:
    // A display is behind when its state arrived this much after it was sent, and silent when
    // nothing came from it for this long.
    static constexpr double kBehindMs = 250;
    static constexpr std::chrono::milliseconds kSilence{5000};
    static constexpr std::chrono::milliseconds kLocateFor{3000};
    static constexpr std::chrono::seconds kMeasureEvery{30};
    static constexpr std::chrono::milliseconds kReportEvery{1000};
    // How long after a measured lag its report goes: past the room's own burst of receipts.
    static constexpr std::chrono::milliseconds kReportDelay{150};
    // A console announces at most one state in this time: an operator's every action, a script's
    // or a flood's a sample, so measuring never doubles the room's traffic.
    static constexpr std::chrono::milliseconds kAnnounceEvery{250};

    RoomHealth();

    std::shared_ptr<ServerClock> serverClock = std::make_shared<ServerClock>();
    // What this device calls itself in its reports; the machine's name when empty.
    std::string name;

    // Display side
    std::optional<double> lastLagMs;
    std::optional<double> lastAppliedAtMs;
    bool locating() const { return locating_; }
    RoomDisplayOptions options;

    // Console side: every display of the room the console heard of, in the order they came.
    std::vector<DisplayHealthRow> rows;
    // The console's displays panel and its "Until…" bar are open.
    bool panelOpen = false;
    bool untilBarOpen = false;
    int behindCount() const;
    // "12 displays · all in step", "1 behind", "" without displays.
    std::string summary() const;

    // The wall-clock time (server time, ms) the console counts to; none when it counts a
    // duration.
    std::optional<double> untilTargetMs;
    // Seconds from `nowMs` (server time) to the next HH:MM of the local day: today's, or
    // tomorrow's once past. None for a time that is not one.
    static std::optional<double> nextTimeOfDay(double nowMs, int hour, int minute);
    // Whole seconds left until `targetMs`, rounded up, so the clock reaches 0 at that time.
    static int secondsUntil(double targetMs, double nowMs);

    // "14:30:05" or "2:30:05 PM" for the present second of server time.
    std::string timeOfDayText() const;
    static std::string timeOfDayText(double serverMs, bool hour12);

    // Installs the listeners and the timers; once per view-model, on its first connection.
    static void listen(const std::shared_ptr<EventTimerViewMdl> &vm);
    // After an acknowledged join: a fresh round of the clock, and a console's options told.
    static void joined(const std::shared_ptr<EventTimerViewMdl> &vm);
    // Off, displays neither ask for the added events nor report, as displays of the
    // original protocol: the room benches compare both.
    static inline bool addedEvents = true;

    // A console stamps a state with the server time just before sending it, and announces the
    // stamp after the state: the room's displays get the state first, and the relay is not held
    // up by the announcement (none when not a console, nor, `sampled`, when one went out just
    // before: the room's own states are sampled, answers to a display's request are not).
    static std::optional<double> sendStamp(EventTimerViewMdl &vm, bool sampled);
    static void announceSend(EventTimerViewMdl &vm, std::optional<double> sentAtMs);
    // A display applied a state from `sources`: its lag, when the sender announced it.
    static void stateApplied(EventTimerViewMdl &vm, const std::vector<std::string> &sources);
    // The console's options to the room (after a change, to a joining display, on a sync).
    static void sendOptions(EventTimerViewMdl &vm);
    // Turns the room's time-of-day line on or off (a console).
    static void setTimeOfDay(EventTimerViewMdl &vm, bool on);
    // Makes the display of `id` flash; false when the console knows no such display.
    static bool locate(EventTimerViewMdl &vm, const std::string &id);
    // A console's room members ({"members": [...]}): displays that left are marked, new ones get
    // a row.
    static void members(EventTimerViewMdl &vm, const nlohmann::ordered_json &memberList);

    // Handlers of the events, public for tests.
    static void onSent(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope);
    static void onReport(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope);
    static void onLocate(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope);
    static void onOptions(EventTimerViewMdl &vm, const SocketNotificationPayload &envelope);
    // What the tick does: a display's report and a new round when due, a console's stale marks.
    static void tick(EventTimerViewMdl &vm);
    // Recomputes the stale marks; true when one changed.
    bool updateStale(std::chrono::steady_clock::time_point now);
    // The report a display sends.
    static nlohmann::ordered_json report(const EventTimerViewMdl &vm);

private:
    struct Announcement
    {
        std::string source;
        double sentAtMs = 0;
    };
    // An announcement waiting for its state's apply, or an apply waiting for its announcement
    // (the server times of sending and of applying): whichever of the two comes second measures.
    std::optional<Announcement> announced_;
    std::optional<Announcement> unmatchedApply_;
    std::optional<double> worstUnreported_;
    static void reportNow(EventTimerViewMdl &vm);
    void measured(EventTimerViewMdl &vm, double sentAtMs, double appliedAtMs);
    std::int64_t seq_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastAnnounced_;
    bool locating_ = false;
    QTimer tick_;
    int locateGeneration_ = 0;
    QTimer secondTimer_;
    // A measured lag is reported shortly after, not while the room is still applying the state.
    QTimer reportSoon_;
    std::chrono::steady_clock::time_point nextMeasure_{};
    std::chrono::steady_clock::time_point nextReport_{};
    bool listening_ = false;
    void scheduleSecond(std::weak_ptr<EventTimerViewMdl> weak);
};

} // namespace cuewise
