/*
 * Keeps each clock override in a function-local static, so every call reaches the same slot; an
 * empty function means the real clock is used. ScopedOverride saves both slots, installs only the
 * non-empty replacements and restores the saved ones when destroyed, so nested overrides unwind in
 * reverse order.
 */
#include "base/clock.h"

namespace cuewise::clock {

namespace {
std::function<WallTime()> &wallOverride()
{
    static std::function<WallTime()> clock;
    return clock;
}

std::function<MonotonicTime()> &monotonicOverride()
{
    static std::function<MonotonicTime()> clock;
    return clock;
}
} // namespace

WallTime wallNow()
{
    return wallOverride() ? wallOverride()() : std::chrono::system_clock::now();
}

std::int64_t wallMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(wallNow().time_since_epoch()).count();
}

MonotonicTime monotonicNow()
{
    return monotonicOverride() ? monotonicOverride()() : std::chrono::steady_clock::now();
}

ScopedOverride::ScopedOverride(std::function<WallTime()> wall,
                               std::function<MonotonicTime()> monotonic)
    : previousWall_(wallOverride())
    , previousMonotonic_(monotonicOverride())
{
    if (wall)
        wallOverride() = std::move(wall);
    if (monotonic)
        monotonicOverride() = std::move(monotonic);
}

ScopedOverride::~ScopedOverride()
{
    wallOverride() = std::move(previousWall_);
    monotonicOverride() = std::move(previousMonotonic_);
}

std::function<WallTime()> ScopedOverride::fixedWall(std::int64_t epochMs)
{
    // Every call returns the same instant; for example, 1000 gives one second after the epoch.
    return [epochMs] {
        return WallTime(std::chrono::milliseconds(epochMs));
    };
}

} // namespace cuewise::clock
