#include "base/platform.h"

#include <QPointer>
#include <QWidget>
#include <stdexcept>

#ifndef CUEWISE_VERSION
#define CUEWISE_VERSION "0.0.0"
#endif
#ifndef CUEWISE_BUILD_NUMBER
#define CUEWISE_BUILD_NUMBER "0"
#endif

namespace cuewise {

namespace {
std::shared_ptr<WindowManager> &windowManagerSlot()
{
    static std::shared_ptr<WindowManager> slot;
    return slot;
}
class AlwaysConnected final : public NetworkState
{
public:
    std::vector<ConnectionKind> connectionKinds() override { return {ConnectionKind::other}; }
    int subscribe(Listener) override { return 0; }
    void unsubscribe(int) override {}
};
std::shared_ptr<NetworkState> &networkStateSlot()
{
    static std::shared_ptr<NetworkState> slot;
    return slot;
}
QPointer<QWidget> &mainWindowSlot()
{
    static QPointer<QWidget> slot;
    return slot;
}
} // namespace

void Platform::setWindowManager(std::shared_ptr<WindowManager> windowManager)
{
    windowManagerSlot() = std::move(windowManager);
}

WindowManager &Platform::windowManager()
{
    auto &wm = windowManagerSlot();
    if (!wm)
        throw std::runtime_error("No window manager is registered by the host");
    return *wm;
}

bool hasNoNetwork(const std::vector<ConnectionKind> &kinds)
{
    for (auto kind : kinds)
        if (kind == ConnectionKind::none)
            return true;
    return false;
}

void Platform::setNetworkState(std::shared_ptr<NetworkState> networkState)
{
    networkStateSlot() = std::move(networkState);
}

NetworkState &Platform::networkState()
{
    auto &slot = networkStateSlot();
    if (!slot)
        slot = std::make_shared<AlwaysConnected>();
    return *slot;
}

void Platform::setMainWindow(QWidget *window)
{
    mainWindowSlot() = window;
}

QWidget *Platform::mainWindow()
{
    return mainWindowSlot();
}

PackageInfo Platform::packageInfo()
{
    return {CUEWISE_VERSION, CUEWISE_BUILD_NUMBER};
}

} // namespace cuewise
