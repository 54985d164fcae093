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
