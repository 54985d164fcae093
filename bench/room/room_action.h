#pragma once

// Times a console's start or pause until every display of its room has applied it. Waits in a
// plain event loop: QTest's waits sleep between polls and would add their sleep to every figure.

#include "support/room_devices.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace cuewise::testing {

inline double millisSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

class RoomAction
{
public:
    explicit RoomAction(const std::vector<std::unique_ptr<TestDevice>> &displays)
        : applied_(displays.size(), -1)
    {
        for (std::size_t i = 0; i < displays.size(); ++i) {
            EventTimerViewMdl *vm = &displays[i]->vm();
            listeners_.emplace_back(vm, 0);
            listeners_.back().second = vm->addListener([this, i, vm] {
                if (applied_[i] < 0 && vm->clock.isRunning() == expected_) {
                    applied_[i] = millisSince(begin_);
                    if (--missing_ == 0)
                        loop_.quit();
                }
            });
        }
    }

    ~RoomAction()
    {
        for (auto &[vm, id] : listeners_)
            vm->removeListener(id);
    }
    RoomAction(const RoomAction &) = delete;
    RoomAction &operator=(const RoomAction &) = delete;

    // Starts a stopped console or pauses a running one; `justBefore` runs right before the
    // action. False when a display had not applied it within `timeoutMs`.
    bool toggle(TestDevice &console, int timeoutMs, const std::function<void()> &justBefore = {})
    {
        return perform(console, timeoutMs, [&] {
            if (justBefore)
                justBefore();
            begin_ = std::chrono::steady_clock::now();
            if (!console.vm().clock.isRunning())
                console.vm().start(console.connected());
            else
                console.vm().stop(console.connected());
        });
    }

    // Runs `act`, which must restart the timing (`restart()`) and then start or pause the room
    // by some other path than the console's own buttons (show control, say).
    bool perform(TestDevice &console, int timeoutMs, const std::function<void()> &act)
    {
        std::fill(applied_.begin(), applied_.end(), -1);
        missing_ = int(applied_.size());
        expected_ = !console.vm().clock.isRunning();
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop_, &QEventLoop::quit);
        timeout.start(timeoutMs);
        act();
        if (missing_ > 0)
            loop_.exec();
        return missing_ <= 0;
    }

    void restart() { begin_ = std::chrono::steady_clock::now(); }

    // Milliseconds from the action to each display's applying it.
    const std::vector<double> &applied() const { return applied_; }

private:
    std::vector<std::pair<EventTimerViewMdl *, int>> listeners_;
    std::vector<double> applied_;
    int missing_ = 0;
    bool expected_ = false;
    std::chrono::steady_clock::time_point begin_;
    QEventLoop loop_;
};

} // namespace cuewise::testing
