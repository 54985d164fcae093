#include "qt_window_manager.h"

#include <stdexcept>

namespace cuewise {

QWidget &QtWindowManager::window()
{
    if (!window_)
        throw std::runtime_error("The main window is gone");
    return *window_;
}

void QtWindowManager::ensureInitialized()
{
    window();
}

void QtWindowManager::setAlwaysOnTop(bool onTop)
{
    QWidget &w = window();
    const bool visible = w.isVisible();
    w.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window flag hides the window; show it again where it was.
    if (visible)
        w.show();
}

void QtWindowManager::setMinimumSize(int width, int height)
{
    window().setMinimumSize(width, height);
}

void QtWindowManager::setSize(int width, int height)
{
    // Qt sizes are logical pixels; the platform applies the device pixel ratio.
    window().resize(width, height);
}

} // namespace cuewise
