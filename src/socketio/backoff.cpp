/*
 * Computes reconnection delays. backoffDelay is a pure function of the attempt number and one
 * random draw, and Backoff supplies it with its attempt count and random source, counting calls to
 * next until reset.
 */
#include "socketio/backoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace cuewise::sio {

std::chrono::milliseconds backoffDelay(unsigned attempt, std::chrono::milliseconds base,
                                       std::chrono::milliseconds max, double factor, double random)
{
    const double cap = double(std::max<std::int64_t>(max.count(), 0));
    // 2^31 times any base is far above any sensible max; the clamp keeps the double finite.
    double ms = double(std::max<std::int64_t>(base.count(), 0)) *
                std::ldexp(1.0, int(std::min(attempt, 31u)));
    if (!(random >= 0.0)) // also NaN
        random = 0.0;
    random = std::min(random, std::nextafter(1.0, 0.0));
    if (factor > 0) {
        // Example: base 1000, attempt 3, factor 0.5, random 0.34 give 8000 ms and a deviation of
        // 1360; floor(3.4) is odd, so the result is 9360, then max caps it.
        const double deviation = std::floor(random * std::min(factor, 1.0) * ms);
        ms = (int(std::floor(random * 10)) & 1) == 0 ? ms - deviation : ms + deviation;
    }
    return std::chrono::milliseconds(std::int64_t(std::min(ms, cap)));
}

Backoff::Backoff(std::chrono::milliseconds base, std::chrono::milliseconds max, double factor,
                 std::function<double()> random)
    : m_base(base)
    , m_max(max)
    , m_factor(factor)
    , m_random(random ? std::move(random)
                      : [] { return QRandomGenerator::global()->generateDouble(); })
{}

std::chrono::milliseconds Backoff::next()
{
    const auto delay = backoffDelay(m_attempts, m_base, m_max, m_factor, m_random());
    // Stopping at 64 keeps the counter from wrapping; past 31 the exponent is clamped anyway.
    if (m_attempts < 64)
        ++m_attempts;
    return delay;
}

} // namespace cuewise::sio
