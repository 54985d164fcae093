#include "base/base_view_mdl.h"

#include "base/log.h"

#include <algorithm>
#include <stdexcept>

namespace cuewise {

int BaseViewMdl::addListener(Listener listener)
{
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void BaseViewMdl::removeListener(int id)
{
    // While notifying, only blank the entry: the walk below goes by index and compacts after.
    for (auto &entry : listeners_)
        if (entry.first == id)
            entry = {0, nullptr};
    if (notifyDepth_ == 0)
        std::erase_if(listeners_, [](const auto &entry) { return entry.first == 0; });
}

void BaseViewMdl::notifySubscribers()
{
    if (disposed_)
        return;
    // No copy of the list per announcement: the clock announces every second. Listeners added
    // while notifying are not told this time; removed ones are skipped.
    ++notifyDepth_;
    const std::size_t count = listeners_.size();
    for (std::size_t i = 0; i < count && i < listeners_.size(); ++i) {
        if (!listeners_[i].second)
            continue;
        const Listener listener = listeners_[i].second;
        try {
            listener();
        } catch (const std::exception &e) {
            log(std::string("Exception caught while notifying listeners: ") + e.what());
        } catch (...) {
            log("Exception caught while notifying listeners: unknown error");
        }
    }
    if (--notifyDepth_ == 0)
        std::erase_if(listeners_, [](const auto &entry) { return entry.first == 0; });
}

void BaseViewMdl::invokeOnNotifyFunctions()
{
    const auto size = onNotifyFunctions.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (onNotifyFunctions.size() != size)
            throw std::logic_error("Concurrent modification during iteration: onNotifyFunctions");
        if (!onNotifyFunctions[i])
            throw std::invalid_argument("onNotifyFunctions holds an empty entry");
        // Called through a copy: a function that adds to the list would otherwise run on in
        // storage the vector has just freed. The change itself is reported below.
        const OnNotify fn = onNotifyFunctions[i];
        fn(*this);
    }
    if (onNotifyFunctions.size() != size)
        throw std::logic_error("Concurrent modification during iteration: onNotifyFunctions");
}

void BaseViewMdl::notifyListeners()
{
    notifySubscribers();
    if (!disposed_)
        invokeOnNotifyFunctions();
}

void BaseViewMdl::notifyBuild()
{
    notifySubscribers();
}

void BaseViewMdl::dispose()
{
    if (disposed_)
        return;
    const auto size = childViewMdls.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (childViewMdls.size() != size)
            throw std::logic_error("Concurrent modification during iteration: childViewMdls");
        childViewMdls[i]->dispose();
    }
    listeners_.clear();
    disposed_ = true;
}

} // namespace cuewise
