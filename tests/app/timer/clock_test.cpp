/*
 * Tests the reminder table, the status rule and the view model's clock. The clock cases cover
 * counting down into overrun, preset segments following one another, reset, states received from
 * elsewhere, window resizing for a role, and dispose. Listeners record each notification, and
 * `waitUntil` waits for the timer to reach a value.
 */
#include "app/timer/reminder_rule.h"
#include "base/log.h"
#include "support/timer_fixture.h"

using namespace cuewise;
using namespace std::chrono_literals;

TEST(ReminderRule, ProposesTheReminderOfTheGreatestTableDurationAtMost)
{
    // Each case maps a duration to the reminder of the greatest table duration not above it. For
    // example 599 gives 90 and 600 gives 120, anything from 1800 up stays 300, and zero or
    // negative gives -1.
    const std::vector<std::pair<int, int>> cases = {
        {-5, -1},    {0, -1},     {1, 0},      {29, 0},    {30, 10},  {59, 10},
        {60, 20},    {299, 60},   {300, 60},   {301, 60},  {599, 90}, {600, 120},
        {1799, 240}, {1800, 300}, {3600, 300}, {7200, 300}};
    for (const auto &[duration, reminder] : cases)
        EXPECT_EQ(ReminderRule(duration).getReminderTime(), reminder) << "duration " << duration;
}

TEST(Status, ComparesTheClockWithTheReminder)
{
    struct Case
    {
        int t, r;
        Status status;
    };
    // A time equal to the reminder is an alert, above it is normal, and below zero is overrun.
    // With no reminder (-1), zero stays normal.
    const Case cases[] = {{1, 0, Status::normal},   {0, 0, Status::alert},
                          {0, -1, Status::normal},  {-1, -1, Status::overRun},
                          {60, 60, Status::alert},  {61, 60, Status::normal},
                          {-1, 60, Status::overRun}};
    for (const auto &c : cases)
        EXPECT_EQ(statusOf(c.t, c.r), c.status) << c.t << " against " << c.r;
}

using ClockTest = test::TimerFixture;

struct Frame
{
    int time;
    std::array<int, 4> digits;
    HeaderColor color;
    // The defaulted equality lets whole vectors of frames be compared.
    bool operator==(const Frame &) const = default;
};

TEST_F(ClockTest, ThreeSecondsWithReminderZeroRunIntoOverrun)
{
    auto vm = makeViewModel();
    EXPECT_TRUE(vm->isConsole()); // no role known yet
    vm->resetting(3, 0);
    // Digits are minutes and seconds, two each. So 3 s is 00:03, 754 s is 12:34 and 600 s is
    // 10:00.
    EXPECT_EQ(vm->pickerDigits, (std::array<int, 4>{0, 0, 0, 3}));
    EXPECT_EQ(vm->headerColor, HeaderColor::green);

    std::vector<Frame> frames;
    vm->addListener([&] {
        frames.push_back({vm->clock.currentTime, vm->pickerDigits, vm->headerColor});
    });
    vm->start(false);
    EXPECT_TRUE(vm->isShowPause());
    // Waiting until -2 makes both overrun frames appear.
    ASSERT_TRUE(waitUntil([&] { return vm->clock.currentTime <= -2; }));
    vm->stop(false);

    // Keep the frames of the tick announcements (the last one per clock value).
    std::vector<Frame> ticks;
    // Several notifications can share one clock value; only the last of each run is kept.
    for (const auto &f : frames)
        if (ticks.empty() || ticks.back().time != f.time)
            ticks.push_back(f);
        else
            ticks.back() = f;
    const std::vector<Frame> expected = {
        {3, {0, 0, 0, 3}, HeaderColor::green}, // start announces before the first tick
        {2, {0, 0, 0, 2}, HeaderColor::green},  {1, {0, 0, 0, 1}, HeaderColor::green},
        {0, {0, 0, 0, 0}, HeaderColor::yellow}, {-1, {0, 0, 0, 1}, HeaderColor::red},
        {-2, {0, 0, 0, 2}, HeaderColor::red}};
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(vm->currentColor, opaque(colorOf(HeaderColor::red)));
    EXPECT_FALSE(vm->isShowPause());
}

TEST_F(ClockTest, PresetAdvancesToItsNextSegmentAtZeroWithoutPausing)
{
    LogCapture capture;
    auto vm = makeViewModel();
    // The list holds duration and reminder pairs, so the first segment is 300 s with reminder 60.
    vm->setPresetDuration(PresetDuration({300, 60, 120, 30}));
    EXPECT_EQ(vm->clock.currentTime, 300);
    EXPECT_EQ(vm->clock.reminderTime, 60);
    // Starting at 62 reaches the 60 s reminder and the segment's end within about two seconds.
    vm->clock.currentTime = 62; // skip most of the first segment

    bool sawYellowAtOneMinute = false;
    vm->addListener([&] {
        if (vm->clock.currentTime == 60 && vm->clock.reminderTime == 60)
            sawYellowAtOneMinute = vm->headerColor == HeaderColor::yellow;
    });
    vm->start(false);
    // A reminder of 30 shows that the second segment was loaded without the clock stopping.
    ASSERT_TRUE(waitUntil([&] { return vm->clock.reminderTime == 30; }));
    EXPECT_TRUE(sawYellowAtOneMinute);
    EXPECT_TRUE(vm->clock.isRunning());
    EXPECT_EQ(vm->currentSegment, (std::vector<int>{120, 30}));
    EXPECT_TRUE(capture.contains("current duration is : [120, 30]"));

    // After the last segment nothing is reloaded: the clock runs on into overrun.
    vm->clock.currentTime = 3;
    ASSERT_TRUE(waitUntil([&] { return vm->clock.currentTime <= -1; }));
    vm->stop(false);
    EXPECT_EQ(vm->headerColor, HeaderColor::red);
    EXPECT_EQ(vm->clock.reminderTime, 30);
}

TEST_F(ClockTest, ResetStopsAndRestoresTheAppliedPresetOnly)
{
    auto vm = makeViewModel();
    vm->resetting(90);
    vm->start(false);
    ASSERT_TRUE(waitUntil([&] { return vm->clock.currentTime <= 88; }));
    // With no preset applied, reset stops the clock but keeps its time and digits; the short wait
    // confirms no further tick.
    vm->resetButton(false);
    const auto digits = vm->pickerDigits;
    const int time = vm->clock.currentTime;
    EXPECT_FALSE(vm->clock.isRunning());
    QTest::qWait(20);
    EXPECT_EQ(vm->clock.currentTime, time);
    EXPECT_EQ(vm->pickerDigits, digits);

    vm->setPresetDuration(PresetDuration({600, 120}));
    vm->start(false);
    ASSERT_TRUE(waitUntil([&] { return vm->clock.currentTime <= 598; }));
    vm->resetButton(false);
    EXPECT_FALSE(vm->clock.isRunning());
    // With a preset applied, reset restores its first duration.
    EXPECT_EQ(vm->clock.currentTime, 600);
    EXPECT_EQ(vm->pickerDigits, (std::array<int, 4>{1, 0, 0, 0}));
}

TEST_F(ClockTest, ReceivedStateRestartsOrStopsTheClock)
{
    auto vm = makeViewModel(50ms);
    UpdateData running;
    running.currentTime = 754;
    running.reminderTime = 60;
    running.running = true;
    vm->updateVeTimer(running);
    EXPECT_EQ(vm->pickerDigits, (std::array<int, 4>{1, 2, 3, 4}));
    ASSERT_TRUE(vm->clock.isRunning());
    // The ticker pointer is kept so a restart can be seen as a new timer object.
    const auto firstTicker = vm->clock.ticker;

    // The same state again while running restarts the tick phase from now.
    vm->updateVeTimer(running);
    EXPECT_TRUE(vm->clock.isRunning());
    EXPECT_NE(vm->clock.ticker, firstTicker);
    EXPECT_FALSE(firstTicker->isActive());

    // Without "running" the clock stops, keeping the received time.
    UpdateData stopped;
    stopped.currentTime = -30;
    vm->updateVeTimer(stopped);
    EXPECT_FALSE(vm->clock.isRunning());
    EXPECT_EQ(vm->clock.currentTime, -30);
    // The stopped state carries no reminder, so the rule's value for a negative time applies.
    EXPECT_EQ(vm->clock.reminderTime, -1); // the rule has no reminder for a negative time
    EXPECT_EQ(vm->headerColor, HeaderColor::red);
}

TEST_F(ClockTest, ReceivedPresenterListBecomesAPreset)
{
    auto vm = makeViewModel();
    UpdateData data;
    data.currentTime = 5; // the presenter list wins over the plain time
    data.presenter = std::vector<int>{600, 300};
    vm->updateVeTimer(data);
    ASSERT_TRUE(vm->presetDuration);
    // Each presenter duration is followed by the rule's reminder: 600 gets 120 and 300 gets 60.
    EXPECT_EQ(vm->presetDuration->durations, (std::vector<int>{600, 120, 300, 60}));
    EXPECT_EQ(vm->clock.currentTime, 600);
    EXPECT_EQ(vm->clock.reminderTime, 120);
    EXPECT_FALSE(vm->clock.isRunning());
}

TEST_F(ClockTest, SetViewResizesTheWindowForTheRole)
{
    auto vm = makeViewModel();
    // The speaker view sizes the window to 200x100 and the display view to 340x200. A failed
    // request for the console view propagates as an exception.
    waitForTask(vm->setView(TimerView::speakerView));
    waitForTask(vm->setView(TimerView::dispalyView));
    EXPECT_EQ(vm->timerView, TimerView::dispalyView);
    EXPECT_EQ(windowManager->calls, (std::vector<std::string>{"minimum 200x100", "size 200x100",
                                                              "minimum 340x200", "size 340x200"}));

    windowManager->failNext = true;
    EXPECT_THROW(waitForTask(vm->setView(TimerView::consoleView)), std::runtime_error);
}

TEST_F(ClockTest, DisposeStopsTheClock)
{
    auto vm = makeViewModel();
    vm->resetting(10);
    vm->start(false);
    // Dispose must stop the running clock.
    vm->dispose();
    EXPECT_FALSE(vm->clock.isRunning());
}
