#pragma once

#include "app/shell/view_enums.h"

#include <QSize>
#include <qcoro/qcorotask.h>

namespace cuewise {

// The few window operations the application needs; the window itself belongs to the host.
class PlatformHelper
{
public:
    static QSize sizeFor(TimerView view);

    // Prepares the window at start-up: on top, console size.
    static QCoro::Task<void> init();
    static QCoro::Task<void> _initDeviceOrientation();
    // Sets minimum size and size to the role's size.
    static QCoro::Task<void> changeSize(TimerView view);
    static QCoro::Task<void> setAlwaysOnTop(bool onTop);
};

} // namespace cuewise
