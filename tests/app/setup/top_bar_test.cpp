// The three top bars as a user meets them: which entries each view shows, what their tooltips
// say, what pressing them does, and the title's rules.
#include "app/ui/top_bar.h"
#include "support/setup_fixture.h"

#include <QLabel>
#include <QToolButton>

using namespace cuewise;

namespace {

class TopBarTest : public test::SetupFixture
{
protected:
    // versionTitle builds the idle title from the platform's package info as "v", the version,
    // then the build number in brackets. The expected text therefore matches whichever build runs
    // the test.
    static QString versionTitle()
    {
        const PackageInfo p = Platform::packageInfo();
        return QString::fromStdString("v" + p.version + " (" + p.buildNumber + ")");
    }

    // The visible entries of a bar, left to right, as tooltip (or object name when it has none).
    QStringList entries(const QString &bar)
    {
        // entries keeps only visible direct children and sorts them by x, so the list follows
        // screen order rather than creation order. Tool buttons give their tooltip, or their
        // object name when it is empty. Labels give "title:" plus their text, and other widgets
        // give nothing. A missing bar records a failure and yields an empty list.
        QStringList out;
        QWidget *w = find(bar);
        EXPECT_TRUE(w && w->isVisible()) << bar.toStdString();
        if (!w)
            return out;
        QList<QWidget *> visible;
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                visible.push_back(child);
        std::sort(visible.begin(), visible.end(),
                  [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        for (QWidget *child : visible) {
            if (auto *b = qobject_cast<QToolButton *>(child))
                out << (b->toolTip().isEmpty() ? b->objectName() : b->toolTip());
            else if (auto *l = qobject_cast<QLabel *>(child))
                out << "title:" + l->text();
        }
        return out;
    }
};

// With no presets stored, the toggle reads "(0)". Opening the set-up page sets isShowEventId and
// leaves only the Setting and QR entries, and a second press restores all eight in the same order.
TEST_F(TopBarTest, ConsoleBarHidesItsRoomEntriesWhileTheSetupPageIsOpen)
{
    open();
    const QString version = versionTitle();
    EXPECT_EQ(entries("consoleTopBar"),
              (QStringList{"Setting", "Event ID QR-Code", "Sync", "title:" + version, "Message",
                           "Count to a time of day", "Displays (D)", "Presets"}));
    EXPECT_EQ(find<QToolButton>("presetsToggle")->text(), "(0)");
    click("consoleSetting");
    EXPECT_TRUE(vm().isShowEventId);
    EXPECT_EQ(entries("consoleTopBar"), (QStringList{"Setting", "Event ID QR-Code"}));
    click("consoleSetting");
    EXPECT_FALSE(vm().isShowEventId);
    EXPECT_EQ(entries("consoleTopBar"),
              (QStringList{"Setting", "Event ID QR-Code", "Sync", "title:" + version, "Message",
                           "Count to a time of day", "Displays (D)", "Presets"}));
}

// With the Display role on the console view, only three entries remain, and none of them is Sync,
// Presets or Message.
TEST_F(TopBarTest, ConsoleViewOfAnotherRoleShowsNoSyncAndNoCount)
{
    open();
    vm().role = "Display";
    vm().notifyListeners();
    const QStringList shown = entries("consoleTopBar");
    EXPECT_FALSE(shown.contains("Sync"));
    EXPECT_FALSE(shown.contains("Presets"));
    EXPECT_FALSE(shown.contains("Message"));
    EXPECT_EQ(shown.size(), 3) << shown.join(", ").toStdString();
}

// Pressing Setting during preset editing opens the set-up page. It also clears isUpdate, isTotal,
// isDelete and isPresetsOpen together.
TEST_F(TopBarTest, SettingLeavesAPresetEntryAndClosesThePresetPanel)
{
    open();
    vm().isUpdate = vm().isTotal = true;
    vm().isPresetsOpen = true;
    vm().notifyListeners();
    click("consoleSetting");
    EXPECT_TRUE(vm().isShowEventId);
    EXPECT_FALSE(vm().isUpdate || vm().isTotal || vm().isDelete || vm().isPresetsOpen);
}

// The flags decide the title. With isUpdate off, the title is the version whatever the other two
// are. With it on, total wins over delete, delete comes next, and otherwise the title is Reminder.
// The label and the static getTitle must agree on every row.
TEST_F(TopBarTest, TitleFollowsThePresetEntry)
{
    open();
    const std::string version = versionTitle().toStdString();
    struct Case
    {
        bool update, total, del;
        std::string title;
    } cases[] = {
        {false, false, false, version}, {false, true, true, version},
        {true, true, false, "Total"},   {true, true, true, "Total"},
        {true, false, true, "Delete"},  {true, false, false, "Reminder"},
    };
    for (const Case &c : cases) {
        vm().isUpdate = c.update;
        vm().isTotal = c.total;
        vm().isDelete = c.del;
        vm().notifyListeners();
        EXPECT_EQ(find<QLabel>("topBarTitle")->text().toStdString(), c.title)
            << c.update << c.total << c.del;
        EXPECT_EQ(TopBar::getTitle(vm()).toStdString(), c.title);
    }
}

// On the display view the console bar is hidden, and Speaker View switches to the speaker bar.
// That bar has a single 16x16 button with no text, and it returns to the display bar. Opening the
// set-up page there keeps the display bar's three entries.
TEST_F(TopBarTest, DisplayAndSpeakerBarsSwitchViews)
{
    open();
    vm().role = "Display";
    waitForTask(vm().setView(TimerView::dispalyView));
    EXPECT_FALSE(shown("consoleTopBar"));
    EXPECT_EQ(entries("displayTopBar").mid(0, 3),
              (QStringList{"Setting", "Event ID QR-Code", "Speaker View"}));
    click("speakerView");
    EXPECT_EQ(vm().timerView, TimerView::speakerView);
    // The speaker bar has one control, small, with no text.
    QWidget *bar = find("speakerTopBar");
    ASSERT_TRUE(bar && bar->isVisible());
    const auto buttons = bar->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->iconSize(), QSize(16, 16));
    EXPECT_TRUE(buttons[0]->text().isEmpty());
    EXPECT_FALSE(shown("displayTopBar"));
    click("speakerBack");
    EXPECT_EQ(vm().timerView, TimerView::dispalyView);
    EXPECT_TRUE(shown("displayTopBar"));
    EXPECT_FALSE(shown("speakerTopBar"));
    // The display's title goes with the set-up page, its three entries stay.
    click("displaySetting");
    EXPECT_EQ(entries("displayTopBar"),
              (QStringList{"Setting", "Event ID QR-Code", "Speaker View"}));
}

// The toggle's text is polled until it reads "(2)", the number of presets stored before the screen
// opened. Clicking it then opens the panel.
TEST_F(TopBarTest, PresetCountOpensThePanel)
{
    storePresets({{300, 60}, {600, 120}});
    open();
    ASSERT_TRUE(waitUntil([this] { return find<QToolButton>("presetsToggle")->text() == "(2)"; }));
    click("presetsToggle");
    EXPECT_TRUE(vm().isPresetsOpen);
}

} // namespace
