/*
 * Checks the reconnect delay: a base that doubles per attempt, jitter whose sign and size come
 * from the random value, a cap, and a counter that reset() restarts.
 */
#include "socketio/backoff.h"

#include <gtest/gtest.h>

#include <deque>

using namespace cuewise::sio;
using std::chrono::milliseconds;

namespace {

struct Case
{
    unsigned attempt;
    double random;
    long long expected;
};

TEST(BackoffTest, DefaultsDoubleFromOneToFiveSecondsWithHalfSpread)
{
    // random < 0.1 (first digit even) shortens by random * 0.5 * delay; 0.1..0.2 lengthens.
    const Case cases[] = {
        {0, 0.0, 1000},  {0, 0.05, 975},  {0, 0.15, 1075},    {0, 0.99, 1495},
        {0, 0.85, 575},  {1, 0.0, 2000},  {1, 0.15, 2150},    {1, 0.85, 1150},
        {2, 0.0, 4000},  {2, 0.15, 4300}, {3, 0.0, 5000},     {3, 0.85, 4600},
        {3, 0.15, 5000}, {30, 0.0, 5000}, {1000, 0.85, 5000}, {4000000000u, 0.0, 5000},
    };
    // Jitter applies before the cap: attempt 3 gives 1000 × 8 = 8000, and 0.85 shortens it by 0.85
    // × 0.5 × 8000 = 3400 to 4600, under 5000; with 0.15 it grows to 8600 and is capped.
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "attempt " << c.attempt << " random " << c.random);
        EXPECT_EQ(
            backoffDelay(c.attempt, milliseconds(1000), milliseconds(5000), 0.5, c.random).count(),
            c.expected);
    }
}

TEST(BackoffTest, StaysWithinBoundsForOddInputs)
{
    const Case cases[] = {
        {0, -1.0, 1000},
        {0, 1.0, 1499},
        {0, std::numeric_limits<double>::quiet_NaN(), 1000},
    };
    // -1 and NaN act as 0, and 1.0 acts as just under 1, giving 1000 + 0.999… × 500, truncated to
    // 1499.
    for (const auto &c : cases)
        EXPECT_EQ(
            backoffDelay(c.attempt, milliseconds(1000), milliseconds(5000), 0.5, c.random).count(),
            c.expected);
    // With no spread, 10 × 2^5 = 320 is capped to 40; a zero base stays zero whatever the random
    // value.
    EXPECT_EQ(backoffDelay(5, milliseconds(10), milliseconds(40), 0.0, 0.7).count(), 40);
    EXPECT_EQ(backoffDelay(5, milliseconds(0), milliseconds(40), 0.5, 0.7).count(), 0);
}

TEST(BackoffTest, CountsAttemptsUntilReset)
{
    std::deque<double> randoms{0.0, 0.0, 0.0, 0.15, 0.0};
    Backoff backoff(milliseconds(100), milliseconds(1000), 0.5, [&] {
        const double r = randoms.front();
        randoms.pop_front();
        return r;
    });
    EXPECT_EQ(backoff.next(), milliseconds(100));
    EXPECT_EQ(backoff.next(), milliseconds(200));
    EXPECT_EQ(backoff.next(), milliseconds(400));
    EXPECT_EQ(backoff.attempts(), 3u);
    backoff.reset();
    // reset() zeroes the attempt count, so the base applies again: 100 + 0.15 × 0.5 × 100 = 107.5,
    // truncated to 107.
    EXPECT_EQ(backoff.next(), milliseconds(107));
    EXPECT_EQ(backoff.next(), milliseconds(200));
}

} // namespace
