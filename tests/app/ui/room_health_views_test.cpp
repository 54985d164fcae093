// The console's displays panel, its summary and "Until…", and what displays show for the room:
// driven as the operator and the room drive them.
#include "app/room/socket_messages.h"
#include "app/timer/room_health.h"
#include "app/ui/room_health_views.h"
#include "support/screen_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace cuewise;
using Json = nlohmann::ordered_json;

namespace {

// Fixture that feeds the screen display reports the way the room would send them and reads labels
// back by object name.
class HealthScreen : public test::ScreenFixture
{
protected:
    // Builds a report for one display and lets the screen settle, so the panel and summary are
    // rebuilt before the test looks at them; a second report with the same id updates that
    // display's row rather than adding one, as the test's 2-display summary after re-reporting "b"
    // shows.
    void report(const std::string &id, const std::string &name, double lag)
    {
        // The id goes in as the payload's sender list; name, view and lag in milliseconds go in
        // the JSON body, with appliedAt and rttMs held at fixed values.
        RoomHealth::onReport(vm(), SocketNotificationPayload({"stage"},
                                                             Json{{"name", name},
                                                                  {"view", "display"},
                                                                  {"lagMs", lag},
                                                                  {"appliedAt", 1.0},
                                                                  {"rttMs", 1.0}},
                                                             "x", {id}, ""));
        settle();
    }
    QString text(const char *name) { return find<QLabel>(name)->text(); }
};

// Walks the console path: closed panel, empty panel, two rows, a summary that follows the lag, the
// D key against the preset panel, and the time-of-day switch.
TEST_F(HealthScreen, TheConsoleOpensItsDisplaysWithTheBarEntryOrDAndSeesEveryRow)
{
    open();
    EXPECT_FALSE(shown("displaysPanel"));
    // With no display rows the summary stays hidden even on a console.
    EXPECT_FALSE(shown("healthSummary")) << "no display, nothing to sum up";
    click("displaysToggle");
    EXPECT_TRUE(shown("displaysPanel"));
    EXPECT_TRUE(shown("displaysEmpty"));
    report("a", "Stage left", 12);
    report("b", "Lectern", 400);
    // Rows come back in the order the displays first reported: "a" then "b".
    const auto rows = root->findChildren<QWidget *>("displayRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->findChild<QLabel *>("displayName")->text().startsWith("Stage left"));
    EXPECT_TRUE(rows[0]->findChild<QLabel *>("displayDetail")->text().contains("lag 12 ms"));
    // At 400 ms the row reads "behind" instead of showing its lag; at 12 ms it shows "lag 12 ms".
    EXPECT_TRUE(rows[1]->findChild<QLabel *>("displayDetail")->text().startsWith("behind"));
    EXPECT_TRUE(shown("healthSummary"));
    EXPECT_EQ(text("healthSummary"), "2 displays · 1 behind");
    // Re-reporting "b" at 20 ms brings it into step, so the count stays 2 and none is behind.
    report("b", "Lectern", 20);
    EXPECT_EQ(text("healthSummary"), "2 displays · all in step");

    // D closes it and opens it again; the preset panel gives way to it.
    QTest::keyClick(root.get(), Qt::Key_D);
    settle();
    EXPECT_FALSE(shown("displaysPanel"));
    // Opening presets first checks that D, when it opens the displays panel, also closes the
    // preset panel.
    vm().changPresetsOpen();
    QTest::keyClick(root.get(), Qt::Key_D);
    settle();
    EXPECT_TRUE(shown("displaysPanel"));
    EXPECT_FALSE(vm().isPresetsOpen);

    // "Time of day" turns the room's line on.
    click("timeOfDayToggle");
    // The switch only sets the shared option; the line itself is drawn on displays and the speaker
    // view.
    EXPECT_TRUE(vm().health->options.timeOfDay);
    EXPECT_FALSE(shown("timeOfDay")) << "the console itself shows no line";
}

// In the Display role the health panel, summary and toggle stay hidden even with a row and
// panelOpen forced on; only the time-of-day line appears, once the room's options turn it on.
TEST_F(HealthScreen, DisplaysAndTheSpeakerViewShowTheLineAndNeverTheHealth)
{
    open({340, 200});
    vm().role = "Display";
    waitForTask(vm().setView(TimerView::dispalyView));
    // An empty row plus panelOpen set directly gives the views every reason to show the panel, so
    // the hidden checks below test the role rule alone.
    vm().health->rows.push_back(DisplayHealthRow{});
    vm().health->panelOpen = true;
    vm().notifyListeners();
    settle();
    EXPECT_FALSE(shown("displaysPanel"));
    EXPECT_FALSE(shown("healthSummary"));
    EXPECT_FALSE(shown("displaysToggle"));
    EXPECT_FALSE(shown("timeOfDay"));

    // The options message turns the line on with hour12 false, so the clock reads on a 24-hour
    // dial.
    RoomHealth::onOptions(
        vm(), SocketNotificationPayload({"stage"}, Json{{"timeOfDay", true}, {"hour12", false}},
                                        "x", {"c"}, ""));
    settle();
    ASSERT_TRUE(shown("timeOfDay"));
    // Two digits each for hours, minutes and seconds: for example 21:07:45.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(text("timeOfDay")).hasMatch())
        << text("timeOfDay").toStdString();
    // Whole, under the digits.
    QLabel *line = find<QLabel>("timeOfDay");
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(line->text()));
    waitForTask(vm().setView(TimerView::speakerView));
    // Shrinking to 200 × 100 in the speaker view must still leave the whole line readable.
    root->resize(200, 100);
    settle();
    EXPECT_TRUE(shown("timeOfDay"));
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(line->text()));
    EXPECT_FALSE(shown("healthSummary"));
}

TEST_F(HealthScreen, UntilTakesATimeOfDayAndSaysWhyNot)
{
    open();
    click("untilToggle");
    ASSERT_TRUE(shown("untilBar"));
    auto *time = find<QLineEdit>("untilTime");
    // Thirty minutes ahead, but entered to the minute only, so the countdown is up to 1800 s less
    // the current seconds: at 10:15:40 the target 10:45 gives 1760 s.
    const QTime at = QTime::currentTime().addSecs(1800);
    time->setText(at.toString("HH:mm"));
    click("untilSet");
    EXPECT_FALSE(shown("untilBar"));
    int left = QTime::currentTime().secsTo(QTime(at.hour(), at.minute()));
    // A target time earlier than now, say 23:50 entered after 23:40 plus 30 minutes wrapped, is
    // counted to the next day.
    if (left < 0)
        left += 24 * 3600; // past midnight
    // Two seconds of slack for the time between reading the clock here and setting the countdown.
    EXPECT_NEAR(vm().clock.currentTime, left, 2);
    EXPECT_TRUE(vm().health->untilTargetMs.has_value());

    click("untilToggle");
    // A minute ago is tomorrow: more than the digits hold.
    time->setText(QTime::currentTime().addSecs(-120).toString("HH:mm"));
    click("untilSet");
    EXPECT_TRUE(shown("untilBar"));
    EXPECT_TRUE(text("untilError").endsWith("is more than 99:59 away"))
        << text("untilError").toStdString();
    // An hour of 25 is not a time of day; the error names the expected form.
    time->setText("25:00");
    click("untilSet");
    EXPECT_EQ(text("untilError"), "a time of day as HH:MM");
    click("untilCancel");
    EXPECT_FALSE(shown("untilBar"));
}

TEST_F(HealthScreen, ALocatedDisplayFlashesForAWhile)
{
    open({340, 200});
    // Fixing the stored device id makes deviceUUID() a known value to aim the locate message at.
    vm().appConfigService->write("_deviceUUID", "this-display");
    vm().role = "Display";
    waitForTask(vm().setView(TimerView::dispalyView));
    RoomHealth::onLocate(
        vm(), SocketNotificationPayload({"stage"}, Json{{"target", "another"}}, "x", {"c"}, ""));
    settle();
    EXPECT_FALSE(shown("locateFlash"));
    RoomHealth::onLocate(vm(), SocketNotificationPayload(
                                   {"stage"}, Json{{"target", vm().deviceUUID()}}, "x", {"c"}, ""));
    settle();
    EXPECT_TRUE(shown("locateFlash"));
    // The flash ends by itself, within five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown("locateFlash"); }, 5000));
}

} // namespace
