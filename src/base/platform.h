#pragma once

#include <memory>
#include <string>

class QWidget;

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

    // The widget that hosts the application's screens; screen code reads its height.
    static void setMainWindow(QWidget *window);
    static QWidget *mainWindow();

    static PackageInfo packageInfo();
};

} // namespace cuewise
