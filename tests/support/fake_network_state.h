#pragma once

#include "base/platform.h"

#include <QMetaObject>
#include <QTimer>
#include <map>

namespace cuewise::test {

// A network-state service the test drives: `set` changes the kinds and tells every subscriber on
// the next event-loop turn, as the platform does.
class FakeNetworkState final : public NetworkState
{
public:
    std::vector<ConnectionKind> kinds{ConnectionKind::ethernet};

    std::vector<ConnectionKind> connectionKinds() override { return kinds; }
    int subscribe(Listener listener) override
    {
        listeners.emplace(++lastHandle, std::move(listener));
        return lastHandle;
    }
    void unsubscribe(int handle) override { listeners.erase(handle); }

    void set(std::vector<ConnectionKind> next)
    {
        kinds = std::move(next);
        QTimer::singleShot(0, [this, snapshot = kinds] {
            auto copy = listeners;
            for (auto &[handle, listener] : copy)
                if (listeners.count(handle))
                    listener(snapshot);
        });
    }
    size_t subscriberCount() const { return listeners.size(); }

    std::map<int, Listener> listeners;
    int lastHandle = 0;
};

} // namespace cuewise::test
