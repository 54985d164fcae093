#pragma once

#include "base/platform.h"

#include <QString>
#include <memory>

namespace cuewise {

// The platform's network state from the network module (data/netio), loaded when the application
// first asks, so a start that needs no network does not load Qt's network libraries. Where the
// module cannot be loaded, it reports a connection of unknown kind that never changes: the
// application never believes it is offline because the platform cannot tell.
class LazyNetworkState final : public NetworkState
{
public:
    explicit LazyNetworkState(QString modulePath);
    ~LazyNetworkState() override;

    std::vector<ConnectionKind> connectionKinds() override;
    int subscribe(Listener listener) override;
    void unsubscribe(int handle) override;

private:
    NetworkState &state();
    QString modulePath_;
    std::unique_ptr<NetworkState> state_;
};

// The network module's place beside the application library.
QString networkModulePath(const QString &applicationLibraryPath);

} // namespace cuewise
