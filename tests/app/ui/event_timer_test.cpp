// The timer screen driven as an operator drives it: widgets found by objectName, clicked and
// typed at; the view-model read only to check what the clock did.
#include "app/room/socket_helper.h"
#include "app/ui/clock_glyph.h"
#include "app/ui/event_timer.h"
#include "app/ui/notice_dialog.h"
#include "app/ui/root.h"
#include "support/screen_fixture.h"
#include "widgets/ve_status_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace cuewise;
using namespace std::chrono_literals;

namespace {

// Read colours as the screen paints them, after settling pending updates: the eventTimer widget's
// window colour and digit1's text colour.
class EventTimerScreen : public test::ScreenFixture
{
protected:
    QColor background()
    {
        settle();
        return find("eventTimer")->palette().color(QPalette::Window);
    }
    QColor digitColour()
    {
        settle();
        return find("digit1")->palette().color(QPalette::WindowText);
    }
};

} // namespace

// Each digit button steps the clock by its place value in seconds: 600, 60, 10 or 1. A minus
// applies only when the total stays at or above zero: at 00:01, minus10 and minus600 change
// nothing; at 01:01, 61 seconds, minus600 changes nothing while minus10 gives 51, 00:51.
TEST_F(EventTimerScreen, PlusAndMinusStepEachDigitAndSetTheClock)
{
    open();
    EXPECT_EQ(time(), "00:00");
    const std::pair<const char *, const char *> steps[] = {
        {"plus600", "10:00"},
        {"plus60", "11:00"},
        {"plus10", "11:10"},
        {"plus1", "11:11"},
        {"minus600", "01:11"},
        {"minus60", "00:11"},
        {"minus1", "00:10"},
        {"minus10", "00:00"},
        {"minus1", "00:00"},
        {"plus1", "00:01"},
        // A "-" under a 0 digit never sends the clock into overrun.
        {"minus10", "00:01"},
        {"minus600", "00:01"},
        {"plus60", "01:01"},
        {"minus600", "01:01"},
        {"minus10", "00:51"}};
    for (const auto &[button, expected] : steps) {
        click(button);
        EXPECT_EQ(time(), expected) << "after " << button;
    }
    // A stopped clock above its reminder shows the same background as the first colour case
    // further down.
    EXPECT_EQ(vm().clock.currentTime, 51);
    EXPECT_EQ(background(), QColor::fromRgba(0xFF64E864));
}

// Starting swaps start for pause, hides the digit steppers and enlarges the digits; pausing
// reverses each. The 1000 ms period keeps ticks out of the checks.
TEST_F(EventTimerScreen, StartTurnsIntoPauseAndBack)
{
    open();
    vm().clock.period = 1000ms;
    click("plus60");
    const int stoppedSize = find("digit1")->font().pixelSize();
    click("startButton");
    EXPECT_TRUE(shown("pauseButton"));
    EXPECT_FALSE(shown("startButton"));
    EXPECT_FALSE(shown("plus60")); // no stepping while the clock runs
    EXPECT_GT(find("digit1")->font().pixelSize(), stoppedSize);
    EXPECT_TRUE(vm().clock.isRunning());
    click("pauseButton");
    EXPECT_TRUE(shown("startButton"));
    EXPECT_FALSE(shown("pauseButton"));
    EXPECT_TRUE(shown("plus60"));
    EXPECT_FALSE(vm().clock.isRunning());
}

TEST_F(EventTimerScreen, ResetPutsAnAppliedPresetBackAndOtherwiseOnlyStops)
{
    open();
    // With a 2 ms period the clock runs past zero quickly.
    vm().clock.period = 2ms;
    // Without an applied preset the clock only stops.
    click("startButton");
    // Waits for at least 3 seconds of overrun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().clock.currentTime <= -3; }));
    click("resetButton");
    EXPECT_FALSE(vm().clock.isRunning());
    const QString stoppedAt = time();
    EXPECT_TRUE(stoppedAt.startsWith("-"));
    // After 10 ms a running clock with a 2 ms period would have moved, so an unchanged time shows
    // that reset stopped it.
    QTest::qWait(10);
    EXPECT_EQ(time(), stoppedAt);

    // Stepping the digits applies a one-segment preset, which reset restores.
    for (const char *b : {"plus1", "plus1", "plus1", "plus1"})
        click(b);
    // Four plus1 taps give 00:04, applied as a one-segment preset.
    const QString applied = time();
    click("startButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().clock.currentTime <= -2; }));
    click("resetButton");
    // Reset brings back the applied 00:04 from overrun and leaves the clock stopped.
    EXPECT_EQ(time(), applied);
    EXPECT_TRUE(shown("startButton"));
}

// A preset is entered in two steps, total then reminder: five plus60 taps give 05:00, next shows
// 01:00 for the reminder, one more plus60 makes 02:00, and save lists "05:00/02:00". The toggle's
// "(1)" counts the presets.
TEST_F(EventTimerScreen, PresetEnteredInTwoStepsIsListedAndSurvivesARestart)
{
    open();
    EXPECT_FALSE(shown("presetPanel"));
    click("presetsToggle");
    EXPECT_TRUE(shown("presetPanel"));
    EXPECT_EQ(find<QLabel>("presetsTitle")->text(), "Preset(0)");

    click("presetAdd");
    EXPECT_EQ(find<QLabel>("topBarTitle")->text(), "Total");
    EXPECT_TRUE(shown("header_minute"));
    EXPECT_TRUE(shown("totalFooter"));
    EXPECT_FALSE(shown("defaultFooter"));
    for (int i = 0; i < 5; ++i)
        click("plus60");
    EXPECT_EQ(time(), "05:00");
    click("nextButton");
    EXPECT_EQ(find<QLabel>("topBarTitle")->text(), "Reminder");
    EXPECT_EQ(time(), "01:00");
    click("plus60"); // 02:00 stays below the total
    click("saveButton");

    EXPECT_TRUE(shown("defaultFooter"));
    EXPECT_EQ(find<QLabel>("presetsTitle")->text(), "Preset(1)");
    EXPECT_EQ(find<QLabel>("presetText0")->text(), "05:00/02:00");
    EXPECT_EQ(find<QToolButton>("presetsToggle")->text(), "(1)");

    // Destroying and reopening the screen builds it again from the store, so the listed preset has
    // been saved.
    root.reset();
    open();
    click("presetsToggle");
    EXPECT_EQ(find<QLabel>("presetText0")->text(), "05:00/02:00");

    // A tap on the row applies it and highlights it.
    click("presetRow0");
    EXPECT_EQ(time(), "05:00");
    EXPECT_EQ(find("presetRow0")->palette().color(QPalette::Window), QColor::fromRgba(0xFFFFFF00));
    click("presetsClose");
    EXPECT_FALSE(shown("presetPanel"));
}

// Pressing add at the preset limit shows the notice instead of starting an entry. The notice is a
// separate top-level widget, found by its objectName and polled for, as it may appear after the
// click returns.
TEST_F(EventTimerScreen, AddAtTheLimitShowsTheNoticeAndStaysOnTheClock)
{
    storePresets({{300, 60}});
    open();
    click("presetsToggle");
    click("presetAdd");
    QDialog *notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "noticeDialog" && w->isVisible())
                notice = static_cast<QDialog *>(w);
        return notice != nullptr;
    }));
    // The notice is modal; pressing "noted" closes it and leaves the screen on its default footer
    // with no entry begun.
    EXPECT_TRUE(notice->isModal());
    EXPECT_EQ(notice->findChild<QLabel *>("noticeText")->text(),
              "If you want to add more presets, please contact admin for help");
    auto *noted = notice->findChild<QPushButton *>("noticeButton");
    EXPECT_EQ(noted->text(), "noted");
    QTest::mouseClick(noted, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice || !notice->isVisible(); }));
    EXPECT_TRUE(shown("defaultFooter"));
    EXPECT_FALSE(vm().isUpdate);
}

// Sets done only after showNoticeDialog's task completes, so done shows when the wait has ended.
QCoro::Task<void> noticeThenMark(bool &done)
{
    co_await showNoticeDialog(nullptr, "text", "noted");
    done = true;
}

TEST_F(EventTimerScreen, NoticeWaitEndsWhenTheButtonIsPressed)
{
    bool done = false;
    auto task = noticeThenMark(done);
    // QPointer turns null once the dialog is deleted, so the last wait shows the dialog is
    // destroyed, not only hidden.
    QPointer<QDialog> notice;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "noticeDialog" && w->isVisible())
                notice = static_cast<QDialog *>(w);
        return !notice.isNull();
    }));
    QTest::mouseClick(notice->findChild<QPushButton *>("noticeButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }));
}

// Pressing × on a row opens a confirmation showing that preset and hiding the digits. No keeps
// both presets and the clock at 00:00; Yes on the second row deletes it, and a fresh view-model
// then reads one preset from the store.
TEST_F(EventTimerScreen, DeleteAsksFirstAndNoKeepsThePreset)
{
    storePresets({{300, 60}, {600, 120}});
    open();
    click("presetsToggle");
    click("presetDelete0");
    EXPECT_TRUE(shown("deleteFooter"));
    EXPECT_EQ(find<QLabel>("topBarTitle")->text(), "Delete");
    EXPECT_EQ(find<QLabel>("deletePresetText")->text(), "05:00/01:00");
    EXPECT_TRUE(shown("deletePresetText"));
    EXPECT_FALSE(shown("digit1"));

    click("deleteNoButton");
    EXPECT_TRUE(shown("defaultFooter"));
    EXPECT_EQ(find<QLabel>("presetsTitle")->text(), "Preset(2)");
    EXPECT_EQ(time(), "00:00");

    click("presetDelete1");
    click("deleteYesButton");
    EXPECT_TRUE(shown("defaultFooter"));
    // The deletion completes asynchronously, so the test waits for the list to shrink.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().presets.size() == 1; }));
    EXPECT_EQ(find<QLabel>("presetsTitle")->text(), "Preset(1)");
    EXPECT_EQ(find<QLabel>("presetText0")->text(), "05:00/01:00");
    EXPECT_EQ(makeViewModel()->presets.size(), 1u);
}

// Blink alternates the background with white until stopped; 40 ms after stopping the colour is
// still the normal one, so no blink step is left running.
TEST_F(EventTimerScreen, BlinkFlashesTheScreenUntilStopped)
{
    open();
    click("blinkButton");
    EXPECT_TRUE(shown("blinkStopButton"));
    EXPECT_FALSE(shown("blinkButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return background() == Qt::white; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return background() != Qt::white; }));
    click("blinkStopButton");
    EXPECT_TRUE(shown("blinkButton"));
    EXPECT_EQ(background(), QColor::fromRgba(0xFF64E864));
    QTest::qWait(40);
    EXPECT_EQ(background(), QColor::fromRgba(0xFF64E864));
}

// The background follows the time against the reminder: one colour above it, the yellow header
// colour at or below it including zero, and in overrun a red colour with white digits; the sign
// follows the digit colour. While blinking on red the digits turn black on white, and white again
// once stopped.
TEST_F(EventTimerScreen, ColoursOfTheThreeStatesAndOfAFlashOnRed)
{
    open();
    struct Case
    {
        int time, reminder;
        QString text;
        QRgb background, digits;
    };
    const Case cases[] = {{120, 60, "02:00", 0xFF64E864, 0xFF000000},
                          {45, 60, "00:45", colorOf(HeaderColor::yellow), 0xFF000000},
                          {0, 60, "00:00", colorOf(HeaderColor::yellow), 0xFF000000},
                          {-65, 60, "-01:05", 0xFFFF2300, 0xFFFFFFFF}};
    for (const auto &c : cases) {
        UpdateData state;
        state.currentTime = c.time;
        state.reminderTime = c.reminder;
        // The state goes straight to the view-model, with no clock running.
        vm().updateVeTimer(state);
        EXPECT_EQ(time(), c.text);
        EXPECT_EQ(background(), QColor::fromRgba(c.background)) << c.time;
        EXPECT_EQ(digitColour(), QColor::fromRgba(c.digits)) << c.time;
        EXPECT_EQ(find("timerSign")->palette().color(QPalette::WindowText),
                  QColor::fromRgba(c.digits));
    }
    click("blinkButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return background() == Qt::white; }));
    EXPECT_EQ(digitColour(), QColor(Qt::black));
    click("blinkStopButton");
    EXPECT_EQ(digitColour(), QColor(Qt::white));
}

// Running through the reminder and into overrun reuses the widgets: the set of child objects is
// the same before and after more than 20 ticks. The preset panel is open so its rows are counted
// too.
TEST_F(EventTimerScreen, TicksMakeAndDestroyNoWidgets)
{
    storePresets({{300, 60}, {600, 120}});
    open();
    click("presetsToggle");
    click("plus10");
    vm().clock.period = 1ms;
    const auto before = root->findChildren<QObject *>();
    click("startButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().clock.currentTime <= -20; }));
    click("pauseButton");
    const auto after = root->findChildren<QObject *>();
    EXPECT_EQ(QSet<QObject *>(after.begin(), after.end()),
              QSet<QObject *>(before.begin(), before.end()));
}

// With the role Display and listeners told, the footer, the digit steppers and the preset toggle
// are gone while the digits remain.
TEST_F(EventTimerScreen, OtherRolesSeeNoControls)
{
    open();
    vm().role = "Display";
    vm().notifyListeners();
    EXPECT_FALSE(shown("timerFooter"));
    EXPECT_FALSE(shown("plus1"));
    EXPECT_FALSE(shown("presetsToggle"));
    EXPECT_TRUE(shown("digit1"));
}

// Digit fonts are 0.28 of the window height and the colon 0.24: the digits are 84 pixels at height
// 300 and 168 at 600.
TEST_F(EventTimerScreen, FontsFollowTheWindowHeight)
{
    open();
    EXPECT_EQ(find("digit1")->font().pixelSize(), int(0.28 * 300));
    root->resize(1000, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->height() == 600; }));
    EXPECT_EQ(find("digit1")->font().pixelSize(), int(0.28 * 600));
    EXPECT_EQ(find("timerColon")->font().pixelSize(), int(0.24 * 600));
}

// Space starts and pauses, B toggles blinking and R resets to the applied duration: plus60 applied
// 60 seconds, so from a forced 5 reset gives 60. The window must be active to receive the keys.
TEST_F(EventTimerScreen, KeysRunTheClockUnlessTextIsBeingTyped)
{
    open();
    vm().clock.period = 1000ms;
    QApplication::setActiveWindow(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));

    QTest::keyClick(root.get(), Qt::Key_Space);
    EXPECT_TRUE(vm().clock.isRunning());
    QTest::keyClick(root.get(), Qt::Key_Space);
    EXPECT_FALSE(vm().clock.isRunning());
    QTest::keyClick(root.get(), Qt::Key_B);
    EXPECT_TRUE(vm().isBlinking);
    QTest::keyClick(root.get(), Qt::Key_B);
    EXPECT_FALSE(vm().isBlinking);
    click("plus60");
    vm().clock.currentTime = 5;
    QTest::keyClick(root.get(), Qt::Key_R);
    EXPECT_EQ(vm().clock.currentTime, 60);

    // Typed into a focused line edit, the same keys go into the text and leave the clock and
    // blinking as they were. The field is a child of root and goes with it.
    auto *field = new QLineEdit(root.get());
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, " rb");
    EXPECT_EQ(field->text(), " rb");
    EXPECT_FALSE(vm().clock.isRunning());
    EXPECT_FALSE(vm().isBlinking);
}

// The band's text and colour come from pushes through VeStatusBarHelper, not from rebuilds of the
// screen.
TEST_F(EventTimerScreen, StatusBandKeepsItsViewModelUntilItIsRemoved)
{
    // A display set up for room R whose socket exists but never connects (nothing listens on
    // port 1): the band shows the view-model's disconnected message in red.
    auto helper = std::make_shared<SocketHelper>([] { return std::string("dev-ui"); });
    QCoro::waitFor(helper->initSocket(std::string("com.larkspire.timer"), {},
                                      std::string("http://127.0.0.1:1/com.larkspire.timer")));
    open();
    // Looks the band up afresh each time, since a rebuild can replace it.
    auto band = [&] {
        return root->findChild<VeStatusBar *>("statusBar");
    };
    EXPECT_FALSE(shown("statusBarHolder")) << "no socket, no band";
    vm().socketHelper = helper;
    vm().deviceName = "R";
    vm().role = "Display";
    vm().notifyListeners();
    settle();
    ASSERT_TRUE(band());
    EXPECT_EQ(band()->text(), "Disconnected from R, please check your network.");
    EXPECT_EQ(band()->bandColor(), veStatusColor(VeStatus::ABNOMAL));
    // The band's message font is 0.07 of the window height, 21 pixels at 300.
    EXPECT_EQ(band()->findChild<QLabel *>("statusBarMessage")->font().pixelSize(), int(0.07 * 300));

    // Later rebuilds do not hand the band a new message; pushes through the helper do.
    vm().deviceName = "R2";
    vm().notifyListeners();
    settle();
    EXPECT_EQ(band()->text(), "Disconnected from R, please check your network.");
    locator().get<VeStatusBarHelper>()->changeStatus(std::string("Consoles 1, displays 1"));
    EXPECT_EQ(band()->text(), "Consoles 1, displays 1");
    EXPECT_EQ(band()->bandColor(), veStatusColor(VeStatus::NORMAL));

    // The speaker view has no band; back on the display layout a new band takes the pushed
    // message at once.
    vm().timerView = TimerView::speakerView;
    vm().notifyListeners();
    EXPECT_FALSE(shown("statusBarHolder"));
    vm().timerView = TimerView::dispalyView;
    vm().notifyListeners();
    settle();
    // Runs pending deferred deletions so that an old band scheduled for deletion is gone before
    // findChild looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(band());
    EXPECT_EQ(band()->text(), "Consoles 1, displays 1");
    EXPECT_EQ(band()->bandColor(), veStatusColor(VeStatus::NORMAL));

    // A device without a name shows no band.
    vm().deviceName = "";
    vm().notifyListeners();
    EXPECT_FALSE(shown("statusBarHolder"));
    root.reset();
}

// Before any event is handled the screen shows a 0 digit in black with no background fill; once
// shown, the fill comes on in the normal colour.
TEST_F(EventTimerScreen, BeforeTheViewModelIsReadyTheClockShowsZeroWithoutFill)
{
    root = std::make_unique<Root>();
    // No event has been processed: the view-model still has its constructor state.
    auto *screen = root->findChild<QWidget *>("eventTimer");
    EXPECT_FALSE(screen->autoFillBackground());
    EXPECT_EQ(root->findChild<ClockGlyph *>("digit600")->text(), "0");
    EXPECT_EQ(root->findChild<ClockGlyph *>("digit1")->palette().color(QPalette::WindowText),
              QColor(Qt::black));
    root->resize(500, 300);
    root->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->autoFillBackground(); }));
    EXPECT_EQ(background(), QColor::fromRgba(0xFF64E864));
}

// While the clock runs the add button is disabled with a tooltip, and a click on it does nothing.
// Once paused, the entry starts from 00:00 on screen while the clock keeps its 180 seconds;
// cancelling shows 03:00 again.
TEST_F(EventTimerScreen, APresetIsAddedOnlyWhileTheClockStandsAndTheClockKeepsItsTime)
{
    open();
    vm().clock.period = 1000s; // running, but no tick during the test
    for (const char *b : {"plus60", "plus60", "plus60"})
        click(b);
    click("startButton");
    click("presetsToggle");
    auto *add = find<QToolButton>("presetAdd");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->toolTip(), "Stop the clock to add a preset");
    click("presetAdd");
    EXPECT_TRUE(shown("defaultFooter"));
    EXPECT_EQ(time(), "03:00");
    EXPECT_EQ(vm().clock.currentTime, 180);
    EXPECT_TRUE(vm().clock.isRunning());

    click("pauseButton");
    EXPECT_TRUE(add->isEnabled());
    click("presetAdd");
    ASSERT_TRUE(shown("totalFooter"));
    EXPECT_EQ(time(), "00:00");
    EXPECT_EQ(vm().clock.currentTime, 180) << "the room still shows 03:00";
    QTest::mouseClick(find("totalFooter")->findChild<QWidget *>("cancelButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(time(), "03:00") << "leaving the entry shows the clock again";
}

// Reset returns to the applied preset while that preset exists; deleting another preset does not
// change this, but once the applied preset is deleted reset only stops and leaves the paused time.
TEST_F(EventTimerScreen, ResetAfterDeletingTheAppliedPresetDoesNotBringItBack)
{
    storePresets({{300, 60}, {600, 120}});
    open();
    vm().clock.period = 2ms;
    click("presetsToggle");
    click("presetRow0");
    ASSERT_EQ(time(), "05:00");
    const auto runAndPause = [&] {
        click("startButton");
        // Waits for at least 5 seconds to pass so that a reset to 05:00 is visible.
        ASSERT_TRUE(QTest::qWaitFor([&] { return vm().clock.currentTime <= 295; }));
        click("pauseButton");
    };

    // "×" on another row and "No": Reset still goes back to the applied preset.
    runAndPause();
    click("presetDelete1");
    click("deleteNoButton");
    click("resetButton");
    EXPECT_EQ(time(), "05:00");

    // The applied preset deleted: Reset only stops, the deleted preset stays gone.
    runAndPause();
    const QString paused = time();
    click("presetDelete0");
    click("deleteYesButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().presets.size() == 1; }));
    EXPECT_EQ(time(), paused);
    click("resetButton");
    EXPECT_EQ(time(), paused);
    EXPECT_FALSE(vm().clock.isRunning());
}

// While running, the minute buttons and the Up and Down keys add or take 60 seconds without
// stopping the clock or changing its reminder, and never go below 00:00. Stopped, Up steps the
// minutes as plus60 does: 01:00 becomes 02:00.
TEST_F(EventTimerScreen, AMinuteIsAddedOrTakenWhileTheClockRuns)
{
    open();
    vm().clock.period = 1000s; // running, but no tick during the test
    QApplication::setActiveWindow(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    for (const char *b : {"plus60", "plus60"})
        click(b);
    EXPECT_FALSE(shown("plusMinuteButton")) << "stopped, the digits have their own controls";
    click("startButton");
    ASSERT_TRUE(shown("plusMinuteButton"));
    EXPECT_TRUE(shown("minusMinuteButton"));
    // The label uses the minus sign character U+2212, not a hyphen.
    EXPECT_EQ(find<QToolButton>("minusMinuteButton")->text(), QString::fromUtf8("\u22121 min"));
    const int reminder = vm().clock.reminderTime;

    struct Step
    {
        const char *button; // or a key
        Qt::Key key;
        const char *expected;
    };
    const Step steps[] = {
        {"plusMinuteButton", Qt::Key_unknown, "03:00"},
        {"minusMinuteButton", Qt::Key_unknown, "02:00"},
        {nullptr, Qt::Key_Up, "03:00"},
        {nullptr, Qt::Key_Down, "02:00"},
        {nullptr, Qt::Key_Down, "01:00"},
        {nullptr, Qt::Key_Down, "00:00"},
        {"minusMinuteButton", Qt::Key_unknown, "00:00"}, // never below zero
        {nullptr, Qt::Key_Up, "01:00"},
    };
    for (const auto &step : steps) {
        if (step.button)
            click(step.button);
        else
            QTest::keyClick(root.get(), step.key);
        settle();
        EXPECT_EQ(time(), step.expected) << (step.button ? step.button : "key");
        EXPECT_TRUE(vm().clock.isRunning());
        EXPECT_EQ(vm().clock.reminderTime, reminder);
    }
    // Stopped, the keys step the minutes as "+" and "-" do.
    click("pauseButton");
    QTest::keyClick(root.get(), Qt::Key_Up);
    EXPECT_EQ(time(), "02:00");
    EXPECT_FALSE(vm().clock.isRunning());
}

// In a 200 by 100 window the footer is hidden, yet Up still steps to 01:00 and Space still starts.
// Grown to 500 by 300 the footer returns showing pause, as the clock runs.
TEST_F(EventTimerScreen, ASmallConsoleHidesItsFooterAndTheKeysStillWork)
{
    open({200, 100});
    QApplication::setActiveWindow(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    vm().clock.period = 1000s;
    settle();
    EXPECT_FALSE(shown("timerFooter"));
    const int small = find("digit1")->height();
    QTest::keyClick(root.get(), Qt::Key_Up);
    EXPECT_EQ(time(), "01:00");
    QTest::keyClick(root.get(), Qt::Key_Space);
    EXPECT_TRUE(vm().clock.isRunning());
    root->resize(500, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->height() == 300; }));
    settle();
    EXPECT_TRUE(shown("timerFooter"));
    EXPECT_TRUE(shown("pauseButton"));
    // small was measured with the footer hidden.
    EXPECT_GT(small, 30) << "the digits take the footer's room";
}

// At two window sizes the footer icons share one top and one icon size, and during preset entry
// each header sits over the middle of its two digit columns.
TEST_F(EventTimerScreen, FooterIconsLineUpAndTheEntryLabelsSitOverTheirDigits)
{
    storePresets({{300, 60}});
    // A limit of 5 lets add begin an entry with one preset already stored.
    setLimit(5);
    open();
    vm().clock.period = 1000s;
    const auto top = [&](const char *name) {
        return find(name)->mapToGlobal(QPoint()).y();
    };
    const auto centreX = [&](const char *name) {
        QWidget *w = find(name);
        return w->mapToGlobal(QPoint(w->width() / 2, 0)).x();
    };
    for (QSize size : {QSize(500, 300), QSize(1280, 720)}) {
        SCOPED_TRACE(std::to_string(size.height()));
        root->resize(size);
        settle();
        click("startButton");
        EXPECT_EQ(top("pauseButton"), top("resetButton"));
        EXPECT_EQ(top("pauseButton"), top("blinkButton"));
        EXPECT_EQ(find<QToolButton>("pauseButton")->iconSize(),
                  find<QToolButton>("resetButton")->iconSize());
        click("pauseButton");

        click("presetsToggle");
        click("presetAdd");
        settle();
        // The short wait and the second settle let the layout finish before positions are read.
        QTest::qWait(5);
        settle();
        // Each label over the middle of its two digit columns, give or take a pixel.
        const int minutes = (centreX("digit600") + centreX("digit60")) / 2;
        const int seconds = (centreX("digit10") + centreX("digit1")) / 2;
        EXPECT_NEAR(centreX("header_minute"), minutes, 2);
        EXPECT_NEAR(centreX("header_second"), seconds, 2);
        // Cancel, the earlier pause and closing the panel return the screen to its default, so the
        // next size starts the same way.
        QTest::mouseClick(find("totalFooter")->findChild<QWidget *>("cancelButton"),
                          Qt::LeftButton);
        settle();
        click("presetsClose");
    }
}
