#pragma once

#include <QColor>
#include <QIcon>

namespace cuewise {

// Icons drawn in code, so the application ships no image files.
enum class IconKind {
    plus,
    minus,
    restore,
    play,
    pause,
    circle,
    stopCircle,
    chevronRight,
    gear,
    qrCode,
    eye,
    eyeOff,
    sync,
    timerOutline,
};

QIcon drawnIcon(IconKind kind, QColor colour = Qt::black);

} // namespace cuewise
