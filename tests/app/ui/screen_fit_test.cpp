// The timer screen as an operator and a speaker see it: every text readable on every background,
// the digits whole at every window size, preset entry and deletion kept apart.
#include "app/room/socket_helper.h"
#include "app/ui/clock_glyph.h"
#include "app/ui/event_timer.h"
#include "app/ui/root.h"
#include "support/screen_fixture.h"
#include "widgets/ve_status_bar.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <map>
#include <tuple>

using namespace cuewise;
using namespace std::chrono_literals;

namespace {

// Relative luminance as in the sRGB and WCAG definitions: each 0–255 channel is scaled to 0–1, its
// gamma undone (small values linearly, by 12.92), then weighted by the eye's sensitivity, so pure
// white gives 1.0 and black 0.0.
double luminance(QColor c)
{
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// Contrast ratio of two colours, 1 (same) to 21 (black on white).
double contrast(QColor a, QColor b)
{
    // The lighter colour goes on top, so the ratio never falls below 1; white on black gives (1 +
    // 0.05) / (0 + 0.05) = 21.
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// Fixture with two screen-wide checks, text legible as rendered and the clock digits fitting their
// body, plus a shortcut to set the timer state.
class ScreenFit : public test::ScreenFixture
{
protected:
    // The widget's rectangle in the root's coordinates, so it can be matched against a grab of the
    // root and against other widgets' rectangles.
    QRect inRoot(QWidget *w) const { return QRect(w->mapTo(root.get(), QPoint()), w->size()); }

    // Every shown text stands out from the pixels around it, as drawn.
    void expectReadable(const std::string &where)
    {
        settle();
        // Checking the grabbed image rather than palette colours catches text that style sheets,
        // overlays or flash colours make unreadable.
        const QImage shot = root->grab().toImage();
        int checked = 0;
        for (QWidget *w : root->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            QString text;
            // Only labels, clock glyphs and buttons are checked; any other widget has no text here
            // and is skipped.
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *glyph = qobject_cast<ClockGlyph *>(w))
                text = glyph->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                text = button->text();
            if (text.trimmed().isEmpty())
                continue;
            // Clipping to the image keeps pixel() inside bounds for widgets that reach past the
            // window; a widget wholly outside yields no pixels and is skipped below.
            const QRect r = inRoot(w).intersected(shot.rect());
            std::map<QRgb, int> counts;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ++counts[shot.pixel(x, y)];
            if (counts.empty())
                continue;
            // The most frequent colour in the widget's area is taken as its background, on the
            // view that text covers fewer pixels than what lies behind it.
            const QRgb background =
                std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                    return a.second < b.second;
                })->first;
            // Counts pixels that stand out from that background by at least 3:1; three or more
            // means some glyph is visibly drawn, while text in the background's own colour leaves
            // only anti-aliasing near it.
            int strong = 0;
            for (const auto &[pixel, n] : counts)
                if (contrast(QColor(pixel), QColor(background)) >= 3.0)
                    strong += n;
            ++checked;
            EXPECT_GE(strong, 3) << where << ": \"" << text.toStdString() << "\" ("
                                 << w->objectName().toStdString() << ") cannot be read";
        }
        // Guards against a screen where almost nothing was drawn or found, which would otherwise
        // pass with no failures.
        EXPECT_GT(checked, 3) << where;
    }

    // The sign (when shown), four digits and colon lie whole inside the body, uncut.
    void expectDigitsFit(const std::string &where)
    {
        settle();
        // The short wait and a second settle let work the first settle queued, such as a refit
        // after a resize, finish before the geometry is read.
        QTest::qWait(5);
        settle();
        QWidget *body = find("timerBody");
        const QRect space = inRoot(body);
        // The digits' body itself must lie inside the window before its glyphs are checked against
        // it.
        EXPECT_TRUE(root->rect().contains(space)) << where;
        std::vector<ClockGlyph *> parts;
        for (const char *name :
             {"timerSign", "digit600", "digit60", "timerColon", "digit10", "digit1"})
            parts.push_back(find<ClockGlyph>(name));
        // The sign glyph has empty text when the time is not negative, so it is left out of the
        // checks.
        if (parts.front()->text().isEmpty())
            parts.erase(parts.begin());
        for (ClockGlyph *l : parts) {
            const std::string what = where + " " + l->objectName().toStdString() + " \"" +
                                     l->text().toStdString() + "\"";
            EXPECT_TRUE(l->isVisible()) << what;
            EXPECT_TRUE(space.contains(inRoot(l))) << what << " lies outside the body";
            // A glyph narrower or shorter than its minimum size hint would have its drawing cut
            // off.
            EXPECT_GE(l->width(), l->minimumSizeHint().width()) << what << " is cut";
            EXPECT_GE(l->height(), l->minimumSizeHint().height()) << what << " is cut";
            EXPECT_GT(l->font().pixelSize(), 8) << what;
        }
        auto *scroll = find<QScrollArea>("digitsScroll");
        // A visible scroll bar would mean the digits only fit by scrolling.
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << where;
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << where;
    }

    // Pushes a timer state as an update would, with a 60 s reminder so the time decides green,
    // yellow or red.
    void setState(int time, bool running)
    {
        UpdateData state;
        state.currentTime = time;
        state.reminderTime = 60;
        state.running = running;
        vm().updateVeTimer(state);
    }
};

// Runs three screen modes against four backgrounds, twelve grabs in all; the modes build on each
// other, the delete mode cancelling the entry first.
TEST_F(ScreenFit, EveryTextIsReadableOnTheThreeColoursAndTheFlash)
{
    storePresets({{300, 60}, {600, 120}});
    setLimit(5);
    open();
    click("presetsToggle");
    // Selecting a preset first gives the entry and delete modes a populated panel.
    click("presetText0");
    const std::pair<const char *, Color> colours[] = {
        {"green", opaque(colorOf(HeaderColor::green))},
        {"yellow", opaque(colorOf(HeaderColor::yellow))},
        {"red", opaque(colorOf(HeaderColor::red))},
        {"flash", 0xFFFFFFFF}};
    for (const char *mode : {"clock", "entry", "delete"}) {
        if (std::string(mode) == "entry") {
            click("presetAdd");
        } else if (std::string(mode) == "delete") {
            vm().cancelButton();
            click("presetDelete1");
        }
        for (const auto &[name, colour] : colours) {
            // What a tick or a flash leaves behind: the colour alone decides the text colours.
            vm().currentColor = colour;
            vm().notifyListeners();
            expectReadable(std::string(mode) + " on " + name);
        }
    }
}

TEST_F(ScreenFit, TheStatusBandReadsOnEveryBackground)
{
    // A display whose socket never connects (nothing listens on port 1) shows the band.
    auto helper = std::make_shared<SocketHelper>([] { return std::string("dev-ui"); });
    // Blocks until the socket setup returns, so the band's state is settled before the screen is
    // opened.
    QCoro::waitFor(helper->initSocket(std::string("com.larkspire.timer"), {},
                                      std::string("http://127.0.0.1:1/com.larkspire.timer")));
    open();
    vm().socketHelper = helper;
    vm().deviceName = "R";
    vm().role = "Display";
    vm().timerView = TimerView::dispalyView;
    vm().notifyListeners();
    settle();
    ASSERT_TRUE(shown("statusBar"));
    const std::pair<const char *, Color> colours[] = {
        {"green", opaque(colorOf(HeaderColor::green))},
        {"yellow", opaque(colorOf(HeaderColor::yellow))},
        {"red (overrun)", opaque(colorOf(HeaderColor::red))},
        {"flash", 0xFFFFFFFF}};
    for (const char *band : {"red band", "green band"}) {
        if (std::string(band) == "green band")
            locator().get<VeStatusBarHelper>()->changeStatus(std::string("Consoles 1, displays 1"));
        for (const auto &[name, colour] : colours) {
            vm().currentColor = colour;
            vm().notifyListeners();
            expectReadable(std::string(band) + " on " + name);
        }
    }
    // Tears the screen down inside the test body, while the local socket helper is still in scope.
    root.reset();
}

TEST_F(ScreenFit, DigitsFitTheirSpaceAtEveryWindowSize)
{
    storePresets({{300, 60}});
    setLimit(5);
    open();
    // Each variant's state carries into the next: the panel opened in "running" stays open until
    // "display" closes it, and "display" also cancels the preset entry started in "entry".
    vm().clock.period = 1000s; // running, but no tick during the test
    // Each role down to its smallest window (a console's is 500 × 300, a display's 340 × 200,
    // the speaker view's 200 × 100) and up to a large one.
    const std::vector<QSize> console{{200, 100}, {500, 300}, {800, 480}, {1280, 720}};
    const std::vector<QSize> display{{340, 200}, {500, 300}, {1280, 720}};
    const std::vector<QSize> speaker{{200, 100}, {340, 200}, {1280, 720}};
    enum Kind {
        stopped,
        running,
        hundred,
        hundredRunning,
        overrun,
        entry,
        displayView,
        speakerView
    };
    const std::tuple<Kind, const char *, const std::vector<QSize> *> variants[] = {
        {stopped, "stopped", &console},
        {running, "running, panel open", &console},
        {hundred, "100:00 stopped, panel open", &console},
        {hundredRunning, "100:00 running, panel open", &console},
        {overrun, "-99:59 running, panel open", &console},
        {entry, "preset entry, panel open", &console},
        {displayView, "display", &display},
        {speakerView, "speaker", &speaker},
    };
    for (const auto &[kind, name, sizes] : variants) {
        switch (kind) {
        case stopped:
            // 754 s reads 12:34.
            setState(754, false);
            break;
        case running:
            vm().changPresetsOpen();
            setState(754, true);
            break;
        case hundred:
            // 6000 s is 100 minutes, the widest positive reading the variants check.
            setState(6000, false);
            break;
        case hundredRunning:
            setState(6000, true);
            break;
        case overrun:
            // -5999 s is -99:59, the sign plus four digits at their widest.
            setState(-5999, true);
            break;
        case entry:
            setState(0, false);
            // Starts a preset entry and sets the picker to 5999 s (99:59), the largest value an
            // entry holds.
            waitForTask(vm().addPresetButton());
            vm().updateTime(5999);
            break;
        case displayView:
            vm().cancelButton();
            vm().changPresetsOpen();
            vm().role = "Display";
            vm().timerView = TimerView::dispalyView;
            // The Display role at its smallest window with the widest negative reading.
            setState(-5999, true);
            break;
        case speakerView:
            vm().timerView = TimerView::speakerView;
            setState(6000, true);
            break;
        }
        for (QSize size : *sizes) {
            root->resize(size);
            expectDigitsFit(std::string(name) + " at " + std::to_string(size.width()) + "x" +
                            std::to_string(size.height()));
        }
    }
    // Where they fit, the digits keep the size the screen height asks for.
    setState(754, false);
    root->resize(1280, 720);
    settle();
    // At 1280 × 720 the digits fit at full size, 0.4 × 720 = 288 px, so no shrink should apply.
    EXPECT_EQ(find("digit1")->font().pixelSize(), int(0.4 * 720));
    EXPECT_TRUE(shown("speakerTopBar")); // its one control stays, beside digits at full size
}

// Checks that the "+" and "×" buttons are ignored while another entry or deletion step is under
// way, and that leaving a step restores the default footer.
TEST_F(ScreenFit, EntryAndDeletionNeverMix)
{
    storePresets({{300, 60}});
    setLimit(5);
    open();
    click("presetsToggle");

    // "×" during the Total step changes nothing; Cancel leaves no delete state behind.
    click("presetAdd");
    ASSERT_TRUE(shown("totalFooter"));
    // "×" on a preset during the Total step must not start a delete confirmation.
    QTest::mouseClick(find("presetDelete0"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(vm().isDelete);
    EXPECT_TRUE(shown("totalFooter"));
    // The Cancel inside the Total footer, found there because other footers carry their own
    // buttons.
    QTest::mouseClick(find("totalFooter")->findChild<QWidget *>("cancelButton"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown("defaultFooter"));
    click("presetAdd");
    EXPECT_TRUE(shown("totalFooter"));
    EXPECT_TRUE(shown("digit1"));
    EXPECT_FALSE(shown("deletePresetText"));

    // "+" at the Reminder step neither restarts the entry nor adds to it.
    click("plus60");
    click("nextButton");
    ASSERT_TRUE(shown("reminderFooter"));
    QTest::mouseClick(find("presetAdd"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown("reminderFooter"));
    // The reminder is whatever the picker holds at this step plus the 10 s the next click adds, so
    // the saved preset is {60, reminder}.
    const int reminder = vm().pickerValue() + 10;
    click("plus10");
    click("saveButton");
    // Saving is not immediate, so the test waits for the preset list to grow from one to two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm().presets.size() == 2; }));
    EXPECT_EQ(vm().presets.back().durations, (std::vector<int>{60, reminder}));

    // Nor does "+" during a delete confirmation; "No" ends it.
    click("presetDelete0");
    ASSERT_TRUE(shown("deleteFooter"));
    QTest::mouseClick(find("presetAdd"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown("deleteFooter"));
    // "+" during the confirmation must not start a Total step either.
    EXPECT_FALSE(vm().isTotal);
    click("deleteNoButton");
    EXPECT_FALSE(vm().isDelete);
    EXPECT_FALSE(vm().isUpdate);
    // Answering "No" keeps both presets and clears every step flag.
    EXPECT_EQ(vm().presets.size(), 2u);
}

} // namespace
