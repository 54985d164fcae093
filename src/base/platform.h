#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cuewise {

// What the application needs of the window manager for its main window. Sizes are logical
// pixels; the implementation converts to physical ones. A failing request throws.
class WindowManager
{
public:
    enum class Orientation { landscapeLeft, landscapeRight, portraitUp, portraitDown };

    virtual ~WindowManager() = default;
    virtual void ensureInitialized() = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual void setMinimumSize(int width, int height) = 0;
    // Resizes without moving the window and without animation.
    virtual void setSize(int width, int height) = 0;
    // Only meaningful where the platform has orientations; desktop implementations ignore it.
    virtual void setPreferredOrientations(bool landscapeOnly) = 0;
};

// The kinds of connection the platform reports. "No network" is a list that contains `none`.
enum class ConnectionKind { none, wifi, ethernet, mobile, vpn, bluetooth, other };

// The platform's network-state service: the current connection kinds and a stream of their
// changes. The host implements it over QNetworkInformation; tests use a fake.
class NetworkState
{
public:
    using Listener = std::function<void(const std::vector<ConnectionKind> &)>;
    virtual ~NetworkState() = default;
    virtual std::vector<ConnectionKind> connectionKinds() = 0;
    // Calls `listener` on the event loop after each change; returns a handle for `unsubscribe`.
    virtual int subscribe(Listener listener) = 0;
    virtual void unsubscribe(int handle) = 0;
};

// True when the list of connection kinds means "no network".
bool hasNoNetwork(const std::vector<ConnectionKind> &kinds);

// One screen as the platform reports it: geometry in logical pixels and the scale to physical ones.
struct ScreenDescription
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double devicePixelRatio = 1.0;
    bool primary = false;
};

// The platform's screen information.
class ScreenInfo
{
public:
    virtual ~ScreenInfo() = default;
    virtual std::vector<ScreenDescription> screens() = 0;
};

// Opens a URL with the program the user chose for it; false when nothing could open it.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    virtual bool openUrl(const std::string &url) = 0;
};

// Brings the main window in front of the other windows and gives it the keyboard focus.
class WindowActivator
{
public:
    virtual ~WindowActivator() = default;
    virtual void bringToFront() = 0;
};

// The package information the platform reports for the running application.
struct PackageInfo
{
    std::string version;
    std::string buildNumber;
};

// The native services the host registers before the application starts. Tests register fakes.
class Platform
{
public:
    static void setWindowManager(std::shared_ptr<WindowManager> windowManager);
    // Throws when the host registered none.
    static WindowManager &windowManager();

    // The network-state service. Where the host registered none (a headless tool), one that
    // always reports a connection of kind `other` and never changes answers.
    static void setNetworkState(std::shared_ptr<NetworkState> networkState);
    static NetworkState &networkState();

    static PackageInfo packageInfo();

    // Further host services; each throws when the host registered none.
    static void setScreenInfo(std::shared_ptr<ScreenInfo> screenInfo);
    static ScreenInfo &screenInfo();
    static void setUrlLauncher(std::shared_ptr<UrlLauncher> urlLauncher);
    static UrlLauncher &urlLauncher();
    static void setWindowActivator(std::shared_ptr<WindowActivator> windowActivator);
    static WindowActivator &windowActivator();
};

} // namespace cuewise
