#pragma once

#include "base/clock.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace cuewise {

class VeTimer;

// The periodic timer behind a running clock. Ticks are scheduled against a monotonic start time
// (start + n × period), so late wake-ups never accumulate into drift; ticks missed while the
// machine was busy or suspended are delivered at once, so the count stays in step with the wall.
class VeTicker : public QObject, public std::enable_shared_from_this<VeTicker>
{
    Q_OBJECT
public:
    VeTicker(VeTimer *owner, std::chrono::milliseconds period);
    ~VeTicker() override;

    bool isActive() const { return active_; }
    std::int64_t tick() const { return ticks_; }
    void cancel();

private:
    friend class VeTimer;
    void start();
    void onTimeout();
    void scheduleNext();

    VeTimer *owner_;
    std::chrono::milliseconds period_;
    QTimer timer_;
    clock::MonotonicTime started_;
    std::int64_t ticks_ = 0;
    bool active_ = false;
};

// The countdown clock: whole seconds down from a duration, on past zero into negative values.
class VeTimer
{
public:
    // The most the four digits show either side of zero (99:59); an overrun stops counting there.
    static constexpr int kLimitSeconds = 99 * 60 + 59;
    static int bounded(int seconds) { return std::clamp(seconds, -kLimitSeconds, kLimitSeconds); }

    using Callback = std::function<void(VeTicker &)>;

    VeTimer() = default;
    VeTimer(VeTimer &&other) noexcept;
    VeTimer &operator=(VeTimer &&other) noexcept;
    VeTimer(const VeTimer &) = delete;
    VeTimer &operator=(const VeTimer &) = delete;
    ~VeTimer();

    int currentTime = 0;
    int reminderTime = -1; // -1: no reminder
    Callback callback;
    std::chrono::milliseconds period{1000};
    std::shared_ptr<VeTicker> ticker;

    // A new clock at 0 with no reminder, calling `cb` after every tick; this one is unchanged.
    VeTimer init(Callback cb) const;
    void run();
    void stop();
    // A given current time replaces it; without a reminder the reminder rule proposes one.
    bool set(std::optional<int> current = std::nullopt, std::optional<int> reminder = std::nullopt);
    bool isRunning() const { return ticker && ticker->isActive(); }

private:
    friend class VeTicker;
    void onTick(VeTicker &ticker);
};

} // namespace cuewise
