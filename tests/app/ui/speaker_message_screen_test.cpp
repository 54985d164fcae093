// The speaker message on the timer screen, driven and looked at as a user would: the console's
// panel by keyboard and clicks, the line under the digits at every window size and background,
// focus and blackout on a display.
#include "app/timer/speaker_message.h"
#include "app/ui/clock_glyph.h"
#include "app/ui/event_timer.h"
#include "app/ui/root.h"
#include "app/ui/speaker_message_view.h"
#include "support/screen_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace cuewise;

namespace {

// Fixture that puts a message on screen by setting the current message directly and notifying.
class SpeakerMessageScreen : public test::ScreenFixture
{
protected:
    void showMessage(const std::string &text, const std::string &color, bool focus = false,
                     bool blackout = false)
    {
        SpeakerMessage m;
        // The id joins text, colour and both flags (std::to_string(bool) gives "0" or "1"), so
        // each call with different values carries a different id.
        m.id = text + color + std::to_string(focus) + std::to_string(blackout);
        m.text = text;
        m.color = color;
        m.visible = true;
        m.focus = focus;
        m.blackout = blackout;
        vm().speakerMessage.current = m;
        vm().notifyListeners();
        settle();
    }
    QRect globalRect(QWidget *w) { return QRect(w->mapTo(root.get(), QPoint(0, 0)), w->size()); }
};

// WCAG relative luminance on Qt's 0–1 channel values; a channel at 0.03928 or below is scaled
// linearly, higher ones through the 2.4 power curve.
double luminance(QColor c)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double x = luminance(a), y = luminance(b);
    // The ratio is the same in either argument order, from 1 for equal colours up to 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Drives the message panel by keyboard: typing stays in the field, Enter sends, a refused message
// shows its reason, blackout toggles, markup is shown literally, and Escape hands the keys back to
// the clock.
TEST_F(SpeakerMessageScreen, MOpensThePanelWhereTypingLeavesTheClockAloneEnterShowsEscapeCloses)
{
    open();
    EXPECT_FALSE(shown("messagePanel"));
    QTest::keyClick(root.get(), Qt::Key_M);
    ASSERT_TRUE(shown("messagePanel"));
    auto *field = find<QLineEdit>("messageText");
    EXPECT_TRUE(field->hasFocus());

    // Space, R and B are text here, not the clock's keys.
    QTest::keyClicks(field, "Wrap up rb ");
    EXPECT_FALSE(vm().clock.isRunning());
    EXPECT_FALSE(vm().isBlinking);
    click("messageColor_red");
    // Clicking the colour button takes focus from the field, so Enter needs it given back.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_NE(SpeakerMessages::shown(vm()), nullptr);
    EXPECT_EQ(SpeakerMessages::shown(vm())->text, "Wrap up rb");
    EXPECT_EQ(SpeakerMessages::shown(vm())->color, "red");
    EXPECT_TRUE(find<QLabel>("messageNow")->text().contains("Wrap up rb"));

    // Refused: the reason shows under the field and the screens keep their message.
    field->setText(QString(281, 'x'));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(shown("messageError"));
    EXPECT_TRUE(find<QLabel>("messageError")->text().contains("281 characters"));
    EXPECT_EQ(SpeakerMessages::shown(vm())->text, "Wrap up rb");

    click("messageBlackout");
    EXPECT_TRUE(vm().speakerMessage.current->blackout);
    EXPECT_TRUE(shown("messageDark"));
    // The bar's toggle carries a dark property while the displays are blacked out.
    EXPECT_TRUE(find("messageToggle")->property("dark").toBool()) << "the bar's dot";
    click("messageBlackout");
    EXPECT_FALSE(shown("messageDark"));

    // A message that looks like markup (another console may have sent it) is shown as written.
    field->setFocus();
    field->setText("<b>Mic</b> <img src=x>");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(find<QLabel>("messageNow")->text().contains("<b>Mic</b> <img src=x>"));
    // Plain text format keeps the label from rendering the tags or loading an image.
    EXPECT_EQ(find<QLabel>("messageNow")->textFormat(), Qt::PlainText);

    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shown("messagePanel"));
    // The clock's keys work again once the panel is closed.
    QTest::keyClick(root.get(), Qt::Key_B);
    EXPECT_TRUE(vm().isBlinking);
    click("messageToggle");
    EXPECT_TRUE(shown("messagePanel"));
}

// Three window sizes by four backgrounds, twelve layouts of one long message on a display.
TEST_F(SpeakerMessageScreen, TheLineFitsEverySizeAndBackgroundWithoutCuttingAWordOrADigit)
{
    const std::string text = "Wrap up please, our guest for the interview is ready";
    const QStringList words = QString::fromStdString(text).split(' ');
    open({340, 200});
    vm().role = "Display";
    vm().timerView = TimerView::dispalyView;
    struct Background
    {
        const char *name;
        int time;
        bool flash;
    };
    for (const QSize size : {QSize(500, 300), QSize(340, 200), QSize(200, 100)}) {
        for (const Background &b : {Background{"green", 754, false},
                                    {"yellow", 58, false},
                                    {"red", -754, false},
                                    {"flash", 754, true}}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " +
                         b.name);
            root->resize(size);
            UpdateData state;
            // With a 60 s reminder, 754 s is green, 58 s yellow and -754 s red; the flash case
            // keeps green time but forces white.
            state.currentTime = b.time;
            state.reminderTime = 60;
            state.running = false;
            vm().updateVeTimer(state);
            if (b.flash)
                vm().currentColor = 0xFFFFFFFF;
            showMessage(text, b.flash ? "white" : b.name);
            settle();
            auto *line = root->findChild<MessageLine *>("messageLine");
            ASSERT_TRUE(line && line->isVisible());
            const MessageFit &fit = line->layout();
            // The message wraps onto one to three lines.
            EXPECT_GE(fit.lines.size(), 1);
            EXPECT_LE(fit.lines.size(), 3);
            // Every word whole on one line, in order.
            EXPECT_EQ(fit.lines.join(' ').split(' '), words);
            EXPECT_LE(fit.size.width(), line->width());
            // Inside the window, under the digits, none of them clipped.
            const QRect lineRect = globalRect(line);
            EXPECT_TRUE(root->rect().contains(lineRect));
            auto *digit = find<ClockGlyph>("digit1");
            const QRect digitRect = globalRect(digit);
            // The line starts at or below the bottom of the last digit, and that digit keeps at
            // least its hinted height.
            EXPECT_LE(digitRect.bottom(), lineRect.top());
            EXPECT_GE(digit->height(), digit->sizeHint().height());
            const QColor ink = QColor::fromRgba(messageColorValue(b.flash ? "white" : b.name));
            // The message colour against the plate behind it must reach 7:1.
            EXPECT_GE(contrast(ink, QColor::fromRgba(messagePlateColor(ink.rgba()))), 7.0);
        }
    }
}

TEST_F(SpeakerMessageScreen, TheLongestWordShrinksTheTextInsteadOfBeingCut)
{
    QFont font;
    font.setBold(true);
    const QString word = "Supercalifragilisticexpialidocious-and-more";
    // Fitting is tested directly: the long word cannot fit 190 px at the first size tried, so the
    // fit must shrink the text rather than break the word.
    const MessageFit fit = MessageFit::fit("Say " + word + " now", font, 190, 40, 13, 9);
    ASSERT_FALSE(fit.lines.isEmpty());
    EXPECT_LE(fit.lines.size(), 3);
    // The long word must appear whole, either as a line of its own or as one of the words on a
    // line.
    EXPECT_TRUE(fit.lines.contains(word) || fit.lines.join(' ').split(' ').contains(word));
    font.setPixelSize(fit.pixelSize);
    for (const QString &line : fit.lines)
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), 190) << line.toStdString();
}

// Focus replaces the message line with a cover over the clock; blackout turns the whole display
// black; a console keeps its clock and shows only the bar's dark dot.
TEST_F(SpeakerMessageScreen, FocusCoversTheClockWithTheMessageAndBlackoutDarkensTheWholeDisplay)
{
    open({340, 200});
    vm().role = "Display";
    vm().timerView = TimerView::dispalyView;
    showMessage("Interview now", "white", true);
    auto *cover = root->findChild<MessageCover *>("messageCover");
    ASSERT_TRUE(cover && cover->isVisible());
    EXPECT_FALSE(shown("messageLine"));
    // The cover sits over the middle of the timer body.
    EXPECT_TRUE(cover->geometry().contains(find("timerBody")->geometry().center()));

    showMessage("Interview now", "white", true, true);
    settle();
    const QImage image = root->grab().toImage();
    // Every seventh pixel in each direction must be pure black, so nothing of the clock or message
    // shows through.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;

    // A console keeps its clock in blackout: only its bar's dot says the displays are dark.
    vm().role = "Console";
    vm().timerView = TimerView::consoleView;
    vm().notifyListeners();
    settle();
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(find("messageToggle")->property("dark").toBool());
}

} // namespace
