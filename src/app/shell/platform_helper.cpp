/*
 * Sizes and configures the host's window through the platform's window manager. Each TimerView
 * maps to a fixed size, with the console size as the fallback. init keeps the window on top, makes
 * the console size both the minimum and the current size, and then sets the preferred
 * orientations. changeSize applies the same minimum-and-size pair for any role.
 */
#include "app/shell/platform_helper.h"

#include "base/platform.h"

namespace cuewise {

QSize PlatformHelper::sizeFor(TimerView view)
{
    switch (view) {
    case TimerView::speakerView:
        return {200, 100};
    case TimerView::dispalyView:
        return {340, 200};
    case TimerView::consoleView:
        break;
    }
    // The console and any value outside the enum fall through to 500 by 300.
    return {500, 300};
}

QCoro::Task<void> PlatformHelper::init()
{
    auto &wm = Platform::windowManager();
    wm.ensureInitialized();
    // Always on top at every start, whatever was stored: the stored choice applies only when
    // the user flips the switch.
    wm.setAlwaysOnTop(true);
    const QSize console = sizeFor(TimerView::consoleView);
    wm.setMinimumSize(console.width(), console.height());
    wm.setSize(console.width(), console.height());
    co_await _initDeviceOrientation();
}

QCoro::Task<void> PlatformHelper::_initDeviceOrientation()
{
    Platform::windowManager().setPreferredOrientations(true);
    co_return;
}

QCoro::Task<void> PlatformHelper::changeSize(TimerView view)
{
    const QSize size = sizeFor(view);
    auto &wm = Platform::windowManager();
    wm.setMinimumSize(size.width(), size.height());
    wm.setSize(size.width(), size.height());
    co_return;
}

QCoro::Task<void> PlatformHelper::setAlwaysOnTop(bool onTop)
{
    Platform::windowManager().setAlwaysOnTop(onTop);
    co_return;
}

} // namespace cuewise
