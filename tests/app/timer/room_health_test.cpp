// The screens' measured sync as the console sees it, the server clock estimate, the time-of-day
// line and counting to a time of day, with the program's clocks fixed.
#include "app/room/server_clock.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/reminder_rule.h"
#include "app/timer/room_health.h"
#include "base/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace cuewise;
using Json = nlohmann::ordered_json;

namespace {

// 2026-12-16 14:00:30 UTC.
constexpr std::int64_t kNowMs = 1797429630000;

class RoomHealthTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Local time is UTC here, so that the times of day below are the ones meant.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    std::int64_t wall = kNowMs;
    clock::MonotonicTime steady{};
    clock::ScopedOverride clocks{
        [this] { return clock::WallTime(std::chrono::milliseconds(wall)); },
        [this] {
            return steady;
        }};
};

SocketNotificationPayload from(const std::string &source, Json payload)
{
    return SocketNotificationPayload({"stage"}, std::move(payload), "x", {source}, "T");
}

TEST_F(RoomHealthTest, TheOffsetComesFromTheRoundsShortestExchange)
{
    ServerClock c;
    EXPECT_FALSE(c.estimate());
    // sent, server, received (ms): the server runs 100 ms ahead.
    c.addSample(1000, 1110, 1020);   // rtt 20
    c.addSample(2000, 2102.5, 2005); // rtt 5: the best
    c.addSample(3000, 3200, 3300);   // rtt 300
    c.addSample(4000, 1e9, 3990);    // the wall clock stepped back: ignored
    ASSERT_TRUE(c.finishRound());
    EXPECT_DOUBLE_EQ(c.estimate()->offsetMs, 100);
    EXPECT_DOUBLE_EQ(c.estimate()->rttMs, 5);
    EXPECT_DOUBLE_EQ(c.estimate()->uncertaintyMs, 2.5);
    EXPECT_NEAR(c.serverNowMs(), double(kNowMs) + 100, 1e-6);
    // A round that brought nothing keeps the last estimate, and so does one taken in a busy
    // moment (its best round trip far longer) until the kept one is five minutes old.
    EXPECT_FALSE(c.finishRound());
    EXPECT_DOUBLE_EQ(c.estimate()->offsetMs, 100);
    c.addSample(5000, 4990, 5040);
    EXPECT_FALSE(c.finishRound());
    EXPECT_DOUBLE_EQ(c.estimate()->offsetMs, 100);
    c.addSample(5000, 4990.5, 5009); // rtt 9: at most twice as long, plus a millisecond
    ASSERT_TRUE(c.finishRound());
    EXPECT_DOUBLE_EQ(c.estimate()->offsetMs, -14);
    wall += 5 * 60 * 1000;
    c.addSample(5000, 4990, 5040);
    ASSERT_TRUE(c.finishRound());
    EXPECT_DOUBLE_EQ(c.estimate()->offsetMs, -30);
}

TEST_F(RoomHealthTest, ATimeOfDayIsTodaysOrTomorrowsAndReadsAsTheConsoleSays)
{
    const double now = double(kNowMs) + 250; // 14:00:30.250
    struct Case
    {
        int hour, minute;
        std::optional<int> seconds;
    };
    for (const Case &c : {Case{14, 30, 1770}, Case{14, 1, 30}, Case{15, 0, 3570},
                          Case{14, 0, 86370}, Case{0, 0, 35970}, Case{24, 0, std::nullopt},
                          Case{12, 60, std::nullopt}, Case{-1, 0, std::nullopt}}) {
        const auto target = RoomHealth::nextTimeOfDay(now, c.hour, c.minute);
        ASSERT_EQ(target.has_value(), c.seconds.has_value()) << c.hour << ":" << c.minute;
        if (target) {
            EXPECT_EQ(RoomHealth::secondsUntil(*target, now), *c.seconds)
                << c.hour << ":" << c.minute;
        }
    }
    EXPECT_EQ(RoomHealth::timeOfDayText(now, false), "14:00:30");
    EXPECT_EQ(RoomHealth::timeOfDayText(now, true), "2:00:30 PM");
    EXPECT_EQ(RoomHealth::timeOfDayText(double(kNowMs) - 14 * 3600000.0 + 999, true),
              "12:00:30 AM");
}

TEST_F(RoomHealthTest, UntilSetsTheDurationFromTheWallClockAndARestartCountsFromItAgain)
{
    EventTimerViewMdl vm;
    ASSERT_EQ(vm.countUntil(14, 30, false), std::nullopt);
    EXPECT_EQ(vm.clock.currentTime, 1770);
    EXPECT_EQ(vm.clock.reminderTime, ReminderRule(1770).getReminderTime());
    EXPECT_EQ(vm.pickerValue(), 1770);

    // Started 100 s later (the clock's own ticks left out): it counts from the wall clock.
    wall += 100000;
    vm.start(false);
    EXPECT_EQ(vm.clock.currentTime, 1670);
    vm.stop(false);
    wall += 1000000;
    vm.start(false);
    EXPECT_EQ(vm.clock.currentTime, 670);
    vm.stop(false);
    // Past the time: the clock starts in overrun.
    wall += 700000;
    vm.start(false);
    EXPECT_EQ(vm.clock.currentTime, -30);
    vm.stop(false);

    // A duration stepped in by hand is a duration again.
    ASSERT_EQ(vm.countUntil(15, 0, false), std::nullopt);
    vm.handleButtonClick(60, false);
    const int stepped = vm.clock.currentTime;
    wall += 60000;
    vm.start(false);
    EXPECT_EQ(vm.clock.currentTime, stepped);
    vm.stop(false);

    // More than the digits hold, or while a preset is entered: refused, nothing changed.
    EXPECT_EQ(vm.countUntil(8, 0, false), "08:00 is more than 99:59 away");
    vm.isUpdate = true;
    EXPECT_EQ(vm.countUntil(15, 0, false), "the console is entering a preset");
    EXPECT_EQ(vm.clock.currentTime, stepped);
    vm.isUpdate = false;
    vm.role = "Display";
    EXPECT_TRUE(vm.countUntil(15, 0, false).has_value());
    vm.dispose();
}

TEST_F(RoomHealthTest, TheConsoleMarksDisplaysBehindSilentOrGone)
{
    EventTimerViewMdl vm;
    RoomHealth &health = *vm.health;
    const auto members = [](std::vector<std::string> ids) {
        Json list = Json::array(
            {Json{{"id", "s-c"}, {"data", {{"isConsole", true}, {"deviceUUID", "c"}}}}});
        for (const auto &id : ids)
            list.push_back(
                Json{{"id", "s-" + id}, {"data", {{"isConsole", false}, {"deviceUUID", id}}}});
        return Json{{"room", "stage"}, {"members", list}};
    };
    const auto report = [&](const std::string &id, Json lag, double appliedAt) {
        RoomHealth::onReport(vm, from(id, Json{{"name", "screen " + id},
                                               {"view", "display"},
                                               {"lagMs", lag},
                                               {"appliedAt", appliedAt},
                                               {"rttMs", 1.5},
                                               {"uncertaintyMs", 0.75},
                                               {"offsetMs", 0.1},
                                               {"shown", 300}}));
    };
    RoomHealth::members(vm, members({"a", "b", "old"}));
    ASSERT_EQ(health.rows.size(), 3u);
    report("a", 12.0, kNowMs - 1000);
    report("b", 30.0, kNowMs - 2000);
    report("b", 400.0, kNowMs - 500);
    EXPECT_EQ(health.rows[0].name, "screen a");
    EXPECT_EQ(health.rows[1].lagMs, 400.0);
    EXPECT_EQ(health.rows[1].worstLagMs(), 400.0);
    EXPECT_FALSE(health.rows[0].stale);
    EXPECT_TRUE(health.rows[1].stale) << "behind by more than 250 ms";
    // A display of the old protocol never reports: listed, never marked.
    EXPECT_EQ(health.rows[2].name, "old");
    EXPECT_FALSE(health.rows[2].stale);
    EXPECT_EQ(health.summary(), "3 displays · 1 behind");

    report("b", 20.0, kNowMs);
    EXPECT_EQ(health.summary(), "3 displays · all in step");
    EXPECT_EQ(health.rows[1].worstLagMs(), 400.0) << "the worst of the last minute";
    // A minute on, the worst is forgotten; five seconds without a report of "a" mark it.
    wall += 61000;
    steady += std::chrono::milliseconds(5001);
    report("b", 20.0, kNowMs + 61000);
    EXPECT_EQ(health.rows[1].worstLagMs(), 20.0);
    EXPECT_TRUE(health.updateStale(steady) || health.rows[0].stale);
    EXPECT_TRUE(health.rows[0].stale);
    EXPECT_FALSE(health.rows[1].stale);
    report("a", 12.0, kNowMs + 61000);
    EXPECT_FALSE(health.rows[0].stale);

    RoomHealth::members(vm, members({"a", "old"}));
    EXPECT_FALSE(health.rows[1].connected);
    EXPECT_TRUE(health.rows[1].goneSinceMs.has_value());
    EXPECT_EQ(health.summary(), "2 displays · all in step · 1 gone");
    RoomHealth::members(vm, members({"a", "b", "old"}));
    EXPECT_TRUE(health.rows[1].connected);

    // Hostile reports: wrong types read as absent, a long name is cut, no source is dropped.
    RoomHealth::onReport(vm, from("a", Json{{"name", std::string(5000, 'x')},
                                            {"lagMs", "9"},
                                            {"rttMs", true},
                                            {"shown", 1.5},
                                            {"view", 3}}));
    EXPECT_EQ(health.rows[0].name.size(), 64u);
    EXPECT_FALSE(health.rows[0].lagMs);
    EXPECT_FALSE(health.rows[0].rttMs);
    RoomHealth::onReport(vm,
                         SocketNotificationPayload({"stage"}, Json{{"name", "x"}}, "x", {}, ""));
    RoomHealth::onReport(vm, from("z", nullptr));
    EXPECT_EQ(health.rows.size(), 3u);
    // A display ignores reports.
    vm.role = "Display";
    report("new", 1.0, kNowMs);
    EXPECT_EQ(health.rows.size(), 3u);
}

TEST_F(RoomHealthTest, AConsoleAnnouncesAtMostOneOfItsStatesInAQuarterSecond)
{
    EventTimerViewMdl vm;
    vm.role = "Display";
    EXPECT_FALSE(RoomHealth::sendStamp(vm, false)) << "displays announce nothing";
    vm.role = "Console";
    ASSERT_TRUE(RoomHealth::sendStamp(vm, true));
    EXPECT_FALSE(RoomHealth::sendStamp(vm, true)) << "a burst's next state goes unannounced";
    EXPECT_TRUE(RoomHealth::sendStamp(vm, false)) << "an answer to a display's request always";
    steady += std::chrono::milliseconds(249);
    EXPECT_FALSE(RoomHealth::sendStamp(vm, true));
    steady += std::chrono::milliseconds(1);
    wall += 250;
    const auto stamp = RoomHealth::sendStamp(vm, true);
    ASSERT_TRUE(stamp);
    EXPECT_NEAR(*stamp, double(wall), 0.01) << "server time, no offset measured yet";
}

TEST_F(RoomHealthTest, ADisplayMeasuresItsLagFlashesWhenLocatedAndTakesTheRoomsLine)
{
    EventTimerViewMdl vm;
    vm.role = "Display";
    RoomHealth &health = *vm.health;
    const auto sent = [&](double at) {
        RoomHealth::onSent(vm, from("c", Json{{"sentAt", at}, {"seq", 1}}));
    };
    // The console "c" announces each state just after sending it; a state from another device
    // measures nothing.
    RoomHealth::stateApplied(vm, {"other"});
    sent(double(kNowMs) - 40);
    EXPECT_FALSE(health.lastLagMs);
    RoomHealth::stateApplied(vm, {"c"});
    sent(double(kNowMs) - 40);
    ASSERT_TRUE(health.lastLagMs);
    EXPECT_NEAR(*health.lastLagMs, 40, 1e-6);
    // Measured once per state.
    wall += 500;
    sent(double(kNowMs) + 500 - 10);
    EXPECT_NEAR(*health.lastLagMs, 40, 1e-6);
    // A state applied before the send was not the one announced (that one answered another
    // display's request).
    RoomHealth::stateApplied(vm, {"c"});
    sent(double(kNowMs) + 500 + 100);
    EXPECT_NEAR(*health.lastLagMs, 40, 1e-6);
    // A state still waiting for its turn takes the announcement that came after it.
    vm.pendingUpdate = from("c", Json::object());
    sent(double(kNowMs) + 500 - 60);
    EXPECT_NEAR(*health.lastLagMs, 40, 1e-6);
    vm.pendingUpdate.reset();
    RoomHealth::stateApplied(vm, {"c"});
    EXPECT_NEAR(*health.lastLagMs, 60, 1e-6);
    const Json r = RoomHealth::report(vm);
    EXPECT_EQ(r["lagMs"], 60.0);
    EXPECT_EQ(r["view"], "display");

    // Locate: only for this device's identifier (none configured here: "").
    RoomHealth::onLocate(vm, from("c", Json{{"target", "someone else"}}));
    EXPECT_FALSE(health.locating());
    RoomHealth::onLocate(vm, from("c", Json{{"target", vm.deviceUUID()}}));
    EXPECT_TRUE(health.locating());

    RoomHealth::onOptions(vm, from("c", Json{{"timeOfDay", true}, {"hour12", true}}));
    EXPECT_TRUE(health.options.timeOfDay);
    EXPECT_EQ(health.timeOfDayText(), "2:00:30 PM");
    RoomHealth::onOptions(vm, from("c", Json{{"timeOfDay", "yes"}}));
    EXPECT_FALSE(health.options.timeOfDay) << "a value of another type reads as off";
    vm.dispose();
}

} // namespace
