#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace cuewise {

// Base of every view-model: a change notifier with two announcements and an ordered disposal of
// owned child view-models. Listeners are a plain list rather than Qt signals so that a throwing
// listener can be caught and logged without stopping the others.
class BaseViewMdl
{
public:
    using Listener = std::function<void()>;
    using OnNotify = std::function<void(BaseViewMdl &)>;

    BaseViewMdl() = default;
    virtual ~BaseViewMdl() = default;
    BaseViewMdl(const BaseViewMdl &) = delete;
    BaseViewMdl &operator=(const BaseViewMdl &) = delete;

    std::vector<std::shared_ptr<BaseViewMdl>> childViewMdls;
    std::vector<OnNotify> onNotifyFunctions;

    // Subscribes; the id removes the listener again.
    int addListener(Listener listener);
    void removeListener(int id);
    bool hasListeners() const
    {
        return std::any_of(listeners_.begin(), listeners_.end(),
                           [](const auto &e) { return e.first != 0; });
    }

    // Announces a change: every subscriber rebuilds, then every on-notify function runs.
    void notifyListeners();
    // Announces a redraw only (the clock tick): subscribers rebuild, on-notify functions do not.
    void notifyBuild();

    // Disposes the child view-models, then releases the notifier. Announcements after this are
    // dropped, so a late reply never reaches a view that is gone.
    virtual void dispose();
    bool isDisposed() const { return disposed_; }

private:
    void notifySubscribers();
    void invokeOnNotifyFunctions();

    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
    int notifyDepth_ = 0;
    bool disposed_ = false;
};

} // namespace cuewise
