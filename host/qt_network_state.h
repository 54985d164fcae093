#pragma once

#include "base/platform.h"

#include <QObject>
#include <map>

namespace cuewise {

// The network-state service over QNetworkInformation. Where no backend loads (a machine without
// NetworkManager), it reports a connection of unknown kind and never changes, so the
// application never believes it is offline because the platform cannot tell.
class QtNetworkState final : public QObject, public NetworkState
{
public:
    QtNetworkState();

    std::vector<ConnectionKind> connectionKinds() override;
    int subscribe(Listener listener) override;
    void unsubscribe(int handle) override;

private:
    void notify();
    std::map<int, Listener> listeners_;
    int lastHandle_ = 0;
};

} // namespace cuewise
