/*
 * Checks the three-bar loading wave: the static barScale(bar, phase) gives each bar's height for a
 * phase, and a shown wave advances its phase on a timer that runs only while the wave is visible.
 */
#include "widgets/loading_progress_wave.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace cuewise;
using namespace std::chrono_literals;

TEST(LoadingProgressWave, BarsPeakOneAfterAnotherFromTheLeft)
{
    // Each bar is at its tallest a third of a cycle after its left neighbour.
    const double peaks[] = {0.25, 0.25 + 1.0 / 3, 0.25 + 2.0 / 3};
    for (int bar = 0; bar < 3; ++bar) {
        EXPECT_DOUBLE_EQ(LoadingProgressWave::barScale(bar, peaks[bar]), 1.0) << bar;
        for (int other = 0; other < 3; ++other)
            if (other != bar) {
                EXPECT_LT(LoadingProgressWave::barScale(other, peaks[bar]), 1.0);
            }
    }
    // At sampled phases from 0 to just below 1, every bar's scale stays from 0.3 to 1.0.
    for (double phase : {0.0, 0.3, 0.6, 0.99})
        for (int bar = 0; bar < 3; ++bar) {
            EXPECT_GE(LoadingProgressWave::barScale(bar, phase), 0.3);
            EXPECT_LE(LoadingProgressWave::barScale(bar, phase), 1.0);
        }
}

TEST(LoadingProgressWave, KeepsCyclingWhileShown)
{
    LoadingProgressWave wave(nullptr, 40ms);
    wave.show();
    double last = wave.phase();
    int wraps = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The phase climbs towards 1 and restarts, so a reading below the last one counts one
        // wrap; two wraps show the wave went round at least twice.
        if (wave.phase() < last)
            ++wraps;
        last = wave.phase();
        return wraps >= 2;
    }));
}

TEST(LoadingProgressWave, AnimatesOnlyWhileVisible)
{
    QWidget page;
    auto *wave = new LoadingProgressWave(&page, 40ms);
    EXPECT_FALSE(wave->isAnimating()); // built but never shown
    page.show();
    EXPECT_TRUE(wave->isAnimating());
    page.hide();
    EXPECT_FALSE(wave->isAnimating());
    const double phase = wave->phase();
    // While hidden nothing moves the phase: after 100 ms it reads the same.
    QTest::qWait(100);
    EXPECT_EQ(wave->phase(), phase);
    page.show();
    EXPECT_TRUE(wave->isAnimating());
    wave->hide();
    EXPECT_FALSE(wave->isAnimating());
}
