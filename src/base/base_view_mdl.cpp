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
    std::erase_if(listeners_, [id](const auto &entry) { return entry.first == id; });
}

void BaseViewMdl::notifySubscribers()
{
    if (disposed_)
        return;
    // Listeners may unsubscribe while being told; walk a snapshot and skip removed ones.
    const auto snapshot = listeners_;
    for (const auto &[id, listener] : snapshot) {
        const bool stillSubscribed =
            std::any_of(listeners_.begin(), listeners_.end(),
                        [id = id](const auto &e) { return e.first == id; });
        if (!stillSubscribed || !listener)
            continue;
        try {
            listener();
        } catch (const std::exception &e) {
            log(std::string("Exception caught while notifying listeners: ") + e.what());
        } catch (...) {
            log("Exception caught while notifying listeners: unknown error");
        }
    }
}

void BaseViewMdl::invokeOnNotifyFunctions()
{
    const auto size = onNotifyFunctions.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (onNotifyFunctions.size() != size)
            throw std::logic_error("Concurrent modification during iteration: onNotifyFunctions");
        const auto &fn = onNotifyFunctions[i];
        if (!fn)
            throw std::invalid_argument("onNotifyFunctions holds an empty entry");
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
