// A counting clock costs the application no heap allocation per tick, with the timer screen shown
// in each view: the view-model's tick, the screen's refresh and the digits' painting make no text,
// no layout and no image. What Qt allocates itself to schedule and paint the repaint is left out
// (see allocation_counter.h): the application cannot draw without it.
#include "app/timer/speaker_message.h"
#include "app/ui/clock_glyph.h"
#include "app/ui/event_timer.h"
#include "app/ui/root.h"
#include "support/allocation_counter.h"
#include "support/screen_fixture.h"

#include <QTest>

using namespace cuewise;
using namespace std::chrono_literals;

namespace {

class TickAllocations : public test::ScreenFixture
{
protected:
    // Lets the clock tick `ticks` times, drawing each as the event loop does. Looks nothing up
    // while it waits: that would count.
    static bool runTicks(const VeTimer &clock, int ticks)
    {
        const int until = clock.currentTime - ticks;
        return QTest::qWaitFor([&] { return clock.currentTime <= until; }, 10000);
    }
};

TEST_F(TickAllocations, NoneInTheApplicationPerTickInEveryView)
{
    if (!test::AllocationCounter::available())
        GTEST_SKIP() << "malloc cannot be replaced in this build";
    storePresets({{300, 60}, {600, 120}});
    setLimit(5);
    open();
    QTest::qWait(20);

    struct Case
    {
        const char *name;
        TimerView view;
        const char *role;
        QSize size;
        bool panel;
        int from; // far from the reminder and from zero: no colour change while counting
        bool message = false; // a speaker message shown under the digits
    };
    const Case cases[] = {
        {"console, panel open", TimerView::consoleView, "Console", {500, 300}, true, 900},
        {"console, overrun", TimerView::consoleView, "Console", {500, 300}, false, -100},
        {"display", TimerView::dispalyView, "Display", {340, 200}, false, 900},
        {"speaker", TimerView::speakerView, "Display", {200, 100}, false, -100},
        {"display, message", TimerView::dispalyView, "Display", {340, 200}, false, 900, true},
        {"console, message", TimerView::consoleView, "Console", {500, 300}, false, 900, true},
    };
    EventTimerViewMdl &model = vm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.role = c.role;
        model.timerView = c.view;
        if (model.isPresetsOpen != c.panel)
            model.changPresetsOpen();
        root->resize(c.size);
        if (c.message) {
            SpeakerMessage m;
            m.id = c.name;
            m.text = "Wrap up please, our guest for the interview is ready";
            m.color = "yellow";
            m.visible = true;
            model.speakerMessage.current = m;
        } else {
            model.speakerMessage.current.reset();
        }
        model.clock.period = 5ms;
        UpdateData state;
        state.currentTime = c.from;
        state.reminderTime = 60;
        state.running = true;
        model.updateVeTimer(state);
        // Warm-up: the glyph images of this size and colour, the layout after the resize.
        ASSERT_TRUE(runTicks(model.clock, 12));

        test::AllocationCounter::start(true);
        const bool ticked = runTicks(model.clock, 20);
        const auto count = test::AllocationCounter::stop();
        ASSERT_TRUE(ticked);
        // The ticks were drawn: Qt scheduled and painted repaints, the digits followed the clock.
        model.clock.stop();
        QCoreApplication::processEvents();
        EXPECT_GT(count.qt, 0);
        auto *digit = root->findChild<ClockGlyph *>("digit1");
        ASSERT_TRUE(digit && digit->isVisible());
        auto *line = root->findChild<QWidget *>("messageLine");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->isVisible(), c.message);
        EXPECT_EQ(digit->text(), QString::number(std::abs(model.clock.currentTime) % 10));
        std::string sites;
        for (const auto &[site, n] : test::AllocationCounter::ownSites())
            sites += "\n  " + std::to_string(n) + "  " + site;
        EXPECT_EQ(count.own, 0) << "over 20 ticks, made at:" << sites;
    }
}

} // namespace
