/*
 * Tests the event timer view model's colours. They cover text colour against the background,
 * blinking as a white flash driven by a timer, stopping recomputing the colour from the clock,
 * colour across preset entry and cancel, and digit size as a share of a screen context's height.
 * Timer-driven changes are awaited with the fixture's `waitUntil`.
 */
#include "support/presets_fixture.h"

#include <QWidget>

using namespace cuewise;
using namespace std::chrono_literals;

using BlinkTest = test::PresetsFixture;

namespace {
constexpr Color kRed = 0xFFFF2300, kGreen = 0xFF64E864, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// A 20 ms period with an 8 ms flash gives several flashes within a short wait. The later 30 ms
// wait covers more than one period.
std::shared_ptr<EventTimerViewMdl> fastBlink(std::shared_ptr<EventTimerViewMdl> vm)
{
    vm->blinkPeriod = 20ms;
    vm->blinkFlash = 8ms;
    return vm;
}
} // namespace

TEST_F(BlinkTest, TextIsWhiteOnlyOnRed)
{
    auto vm = makeViewModel();
    // Only red gives white text; yellow, green, white and no colour all give black.
    const std::pair<std::optional<Color>, Color> cases[] = {{kRed, kWhite},
                                                            {kGreen, kBlack},
                                                            {colorOf(HeaderColor::yellow), kBlack},
                                                            {kWhite, kBlack},
                                                            {std::nullopt, kBlack}};
    for (const auto &[background, text] : cases) {
        vm->currentColor = background;
        EXPECT_EQ(vm->_resetCurrentTextColor(), text);
    }
}

TEST_F(BlinkTest, FlashesWhiteThenRestoresUntilStopped)
{
    auto vm = fastBlink(makeViewModel());
    vm->resetting(-5); // red
    std::vector<Color> seen;
    // Only changes of colour are recorded, so repeated notifications of the same colour collapse
    // and the sequence shows the alternation.
    vm->addListener([&] {
        if (vm->currentColor && (seen.empty() || seen.back() != *vm->currentColor))
            seen.push_back(*vm->currentColor);
    });
    vm->blinkStart(99, true, false);
    ASSERT_TRUE(vm->isBlinking);
    ASSERT_TRUE(vm->blinkTimer);
    const QTimer *timer = vm->blinkTimer.get();
    // A second start while blinking must reuse the running timer.
    vm->blinkStart(99, true, false); // already blinking: no second timer
    EXPECT_EQ(vm->blinkTimer.get(), timer);

    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4; }));
    // More changes may arrive before comparison, so only the first four are kept.
    seen.resize(4);
    EXPECT_EQ(seen, (std::vector<Color>{kRed, kWhite, kRed, kWhite}));
    // The colour before flashing is saved so each flash can restore it.
    EXPECT_EQ(vm->blinkSavedColor, kRed);

    // During a flash on red the time is drawn black on white.
    ASSERT_TRUE(waitUntil([&] { return vm->currentColor == kWhite; }));
    EXPECT_EQ(vm->_resetCurrentTextColor(), kBlack);

    // A zero value stops blinking, and the saved red comes back.
    vm->blinkStart(0, false);
    EXPECT_FALSE(vm->isBlinking);
    EXPECT_FALSE(vm->blinkTimer);
    EXPECT_EQ(vm->currentColor, kRed);
    // A flash restore still pending must not come back after the stop.
    QTest::qWait(30);
    EXPECT_EQ(vm->currentColor, kRed);
}

TEST_F(BlinkTest, StopRecomputesTheColourFromTheClockEvenWhenNotBlinking)
{
    // Time 100 against reminder 60 gives green. Time 30, which is below 60, gives yellow. A
    // negative time gives red.
    const struct
    {
        int time, reminder;
        HeaderColor colour;
    } cases[] = {
        {100, 60, HeaderColor::green}, {30, 60, HeaderColor::yellow}, {-1, 60, HeaderColor::red}};
    for (const auto &c : cases) {
        auto vm = makeViewModel();
        vm->clock.set(c.time, c.reminder);
        // White stands for a flash left on screen; stopping must replace it with the clock's
        // colour even though no blink was running.
        vm->currentColor = kWhite; // as if stopped in the middle of a flash
        vm->blinkStop(false);
        EXPECT_EQ(vm->headerColor, c.colour) << c.time;
        EXPECT_EQ(vm->currentColor, opaque(colorOf(c.colour)));
        EXPECT_FALSE(vm->isBlinking);
    }
}

TEST_F(BlinkTest, BlinkValuesThatChangeNothing)
{
    auto vm = fastBlink(makeViewModel());
    // No value, zero and a negative value all leave blinking off and create no timer.
    for (std::optional<int> value :
         {std::optional<int>(), std::optional<int>(0), std::optional<int>(-3)}) {
        vm->blinkStart(value, false);
        EXPECT_FALSE(vm->isBlinking);
        EXPECT_FALSE(vm->blinkTimer);
    }
}

TEST_F(BlinkTest, ColourFollowsPresetEntryAndPause)
{
    auto vm = makeViewModel();
    vm->resetting(-20);
    EXPECT_EQ(vm->currentColor, kRed);
    // Adding a preset shows green; cancelling brings back the red of the clock, still at -20.
    QCoro::waitFor(vm->addPresetButton());
    EXPECT_EQ(vm->headerColor, HeaderColor::green);
    EXPECT_EQ(vm->currentColor, kGreen);
    vm->cancelButton();
    EXPECT_EQ(vm->currentColor, kRed); // the clock kept its overrun: its colour is back

    // Stopping copies the header colour into `currentColor`, replacing the white.
    vm->headerColor = HeaderColor::yellow;
    vm->currentColor = kWhite;
    vm->stop(false);
    EXPECT_EQ(vm->currentColor, opaque(colorOf(HeaderColor::yellow)));
}

TEST_F(BlinkTest, DigitSizeIsAFractionOfTheScreenHeight)
{
    // The fake screen's height can change after it is handed over. It is shared by pointer, so the
    // view model reads the new value.
    struct Screen : ScreenContext
    {
        double height = 300;
        double screenHeight() const override { return height; }
    };
    auto screen = std::make_shared<Screen>();
    auto vm = makeViewModel(1000ms);
    vm->context = screen;
    const auto size = [&] {
        return vm->getNumberSize();
    };
    // The fraction of the screen height depends on state: 0.28 when stopped, 0.4 when running,
    // 0.24 while updating, and 0.4 in speaker view either way. So 0.28 × 300 = 84.
    EXPECT_DOUBLE_EQ(size(), 0.28 * 300); // stopped
    vm->start(false);
    EXPECT_DOUBLE_EQ(size(), 0.4 * 300);
    vm->isUpdate = true;
    EXPECT_DOUBLE_EQ(size(), 0.24 * 300);
    vm->timerView = TimerView::speakerView;
    EXPECT_DOUBLE_EQ(size(), 0.4 * 300); // speaker first, running or not
    vm->stop(false);
    EXPECT_DOUBLE_EQ(size(), 0.4 * 300);
    screen->height = 600;
    EXPECT_DOUBLE_EQ(size(), 0.4 * 600);
}
