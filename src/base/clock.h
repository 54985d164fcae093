#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// The one source of "now" for the whole program: the timer's ticks, preset ids, record keys and
// the form's "today" all read it here, so tests can fix or move time without sleeping.
// Plain C++ (no Qt): the document database, which builds without Qt, reads it too.
namespace cuewise::clock {

using WallTime = std::chrono::system_clock::time_point;
using MonotonicTime = std::chrono::steady_clock::time_point;

// The wall clock (dates, record keys, ids).
WallTime wallNow();
// Milliseconds since the Unix epoch on the wall clock.
std::int64_t wallMs();
// The monotonic clock (intervals, deadlines): never jumps with the wall clock.
MonotonicTime monotonicNow();

// Replaces the clocks while it lives; the previous ones come back when it goes. An empty function
// keeps that clock as it was. Not thread-safe: tests set it up before the code under test runs.
class ScopedOverride
{
public:
    explicit ScopedOverride(std::function<WallTime()> wall,
                            std::function<MonotonicTime()> monotonic = {});
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride &) = delete;
    ScopedOverride &operator=(const ScopedOverride &) = delete;

    // A wall clock standing still at `epochMs`.
    static std::function<WallTime()> fixedWall(std::int64_t epochMs);

private:
    std::function<WallTime()> previousWall_;
    std::function<MonotonicTime()> previousMonotonic_;
};

} // namespace cuewise::clock
