/*
 * Keeps each host-registered platform service in a function-local shared_ptr slot, one slot per
 * service type, and hands out references to the objects held there. Setters replace a slot.
 * Getters throw runtime_error while their slot is empty, except networkState, which on first use
 * fills its slot with an AlwaysConnected default. Package information comes from build-time
 * macros, with defaults when the build defines none.
 */
#include "base/platform.h"

#include <stdexcept>

#ifndef CUEWISE_VERSION
// Used when the build defines no version.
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
    // It reports a single kind, other, so hasNoNetwork is false for it.
    std::vector<ConnectionKind> connectionKinds() override { return {ConnectionKind::other}; }
    // It never calls the listener, and its handle is always 0.
    int subscribe(Listener) override { return 0; }
    void unsubscribe(int) override {}
};
std::shared_ptr<NetworkState> &networkStateSlot()
{
    static std::shared_ptr<NetworkState> slot;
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

// For example, {wifi, none} means no network, while an empty list does not.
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

PackageInfo Platform::packageInfo()
{
    return {CUEWISE_VERSION, CUEWISE_BUILD_NUMBER};
}

namespace {
// Each Service type gets its own static slot, shared by its setter and its getter.
template<class Service>
std::shared_ptr<Service> &serviceSlot()
{
    static std::shared_ptr<Service> slot;
    return slot;
}

template<class Service>
Service &registeredService(const char *what)
{
    // The returned reference is valid only while the slot holds that same object; a later set call
    // may release it.
    auto &slot = serviceSlot<Service>();
    if (!slot)
        throw std::runtime_error(std::string("No ") + what + " is registered by the host");
    return *slot;
}
} // namespace

void Platform::setScreenInfo(std::shared_ptr<ScreenInfo> screenInfo)
{
    serviceSlot<ScreenInfo>() = std::move(screenInfo);
}

ScreenInfo &Platform::screenInfo()
{
    return registeredService<ScreenInfo>("screen information");
}

void Platform::setUrlLauncher(std::shared_ptr<UrlLauncher> urlLauncher)
{
    serviceSlot<UrlLauncher>() = std::move(urlLauncher);
}

UrlLauncher &Platform::urlLauncher()
{
    return registeredService<UrlLauncher>("URL launcher");
}

void Platform::setWindowActivator(std::shared_ptr<WindowActivator> windowActivator)
{
    serviceSlot<WindowActivator>() = std::move(windowActivator);
}

WindowActivator &Platform::windowActivator()
{
    return registeredService<WindowActivator>("bring-to-front service");
}

} // namespace cuewise
