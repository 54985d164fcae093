#pragma once

#include <chrono>
#include <functional>

namespace cuewise::sio {

// Reconnection delay: base * 2^attempt, spread by +/- factor at random, never above max. The
// exponent is clamped, so unlimited attempts never overflow.
// `random` is uniform in [0, 1); its value chooses both the size and the sign of the spread.
std::chrono::milliseconds backoffDelay(unsigned attempt, std::chrono::milliseconds base,
                                       std::chrono::milliseconds max, double factor, double random);

class Backoff
{
public:
    Backoff(std::chrono::milliseconds base, std::chrono::milliseconds max, double factor,
            std::function<double()> random);

    // The delay before the next attempt; counts the attempt.
    std::chrono::milliseconds next();
    void reset() { m_attempts = 0; }
    unsigned attempts() const { return m_attempts; }

private:
    std::chrono::milliseconds m_base;
    std::chrono::milliseconds m_max;
    double m_factor;
    std::function<double()> m_random;
    unsigned m_attempts = 0;
};

} // namespace cuewise::sio
