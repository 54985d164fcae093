/*
 * Runs the countdown clock. VeTimer holds the seconds and the reminder, and run() makes a fresh
 * VeTicker whose single-shot QTimer is re-armed for each tick at start + n × period. Each timeout
 * raises the tick count and calls VeTimer::onTick, which lowers currentTime and then calls the
 * callback. The ticker keeps a raw pointer back to its VeTimer, so a move points it at the new
 * owner, and destruction or replacement sets it to null.
 */
#include "app/timer/ve_timer.h"

#include "app/timer/reminder_rule.h"
#include "base/log.h"

namespace cuewise {

VeTicker::VeTicker(VeTimer *owner, std::chrono::milliseconds period)
    : owner_(owner)
    , period_(period)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &VeTicker::onTimeout);
}

VeTicker::~VeTicker() = default;

void VeTicker::start()
{
    active_ = true;
    ticks_ = 0;
    started_ = clock::monotonicNow();
    scheduleNext();
}

void VeTicker::cancel()
{
    active_ = false;
    timer_.stop();
}

void VeTicker::scheduleNext()
{
    // With a 1000 ms period after 3 ticks, tick 4 is due at 4000 ms. If 3950 ms have passed, the
    // timer waits 50 ms; at 4200 ms the wait clamps to 0 and the late tick fires at once.
    const auto due = period_ * (ticks_ + 1);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::monotonicNow() - started_);
    timer_.start(std::max(std::chrono::milliseconds(0), due - elapsed));
}

void VeTicker::onTimeout()
{
    if (!active_ || !owner_)
        return;
    // The callback may stop or replace this ticker; keep it alive until the tick is done.
    auto self = shared_from_this();
    ++ticks_;
    owner_->onTick(*this);
    if (active_)
        scheduleNext();
}

VeTimer::VeTimer(VeTimer &&other) noexcept
{
    *this = std::move(other);
}

VeTimer &VeTimer::operator=(VeTimer &&other) noexcept
{
    if (this == &other)
        return *this;
    if (ticker)
        ticker->cancel();
    currentTime = other.currentTime;
    reminderTime = other.reminderTime;
    callback = std::move(other.callback);
    period = other.period;
    ticker = std::move(other.ticker);
    // The moved ticker must call back this object, not the moved-from one.
    if (ticker)
        ticker->owner_ = this;
    return *this;
}

VeTimer::~VeTimer()
{
    // A clock that goes away stops counting; a ticker kept alive elsewhere must not call back.
    if (ticker) {
        ticker->cancel();
        ticker->owner_ = nullptr;
    }
}

VeTimer VeTimer::init(Callback cb) const
{
    VeTimer fresh;
    fresh.period = std::chrono::milliseconds(1000);
    fresh.callback = std::move(cb);
    fresh.currentTime = 0;
    fresh.reminderTime = -1;
    return fresh;
}

void VeTimer::run()
{
    if (ticker) {
        ticker->cancel();
        // The old ticker is detached before it is replaced, because a tick in progress may still
        // hold it alive through shared_from_this.
        ticker->owner_ = nullptr;
    }
    ticker = std::make_shared<VeTicker>(this, period);
    ticker->start();
    log(std::string("isRunning:") + (ticker->isActive() ? "true" : "false"));
}

void VeTimer::stop()
{
    if (ticker)
        ticker->cancel();
}

bool VeTimer::set(std::optional<int> current, std::optional<int> reminder)
{
    if (current)
        currentTime = *current;
    // The rule works from currentTime after any update, so set(300) derives the reminder from 300.
    reminderTime = reminder ? *reminder : ReminderRule(currentTime).getReminderTime();
    return true;
}

void VeTimer::onTick(VeTicker &t)
{
    // Saturates: a clock left in overrun for days must not wrap around into a countdown.
    if (currentTime > -kLimitSeconds)
        currentTime -= 1;
    if (callback)
        callback(t);
}

} // namespace cuewise
