#pragma once

#include <QColor>

namespace cuewise {

// State of the status bar. The odd spelling is the established name of the state.
enum class VeStatus { NORMAL, ABNOMAL, PENDING };

// Band colour: green when normal, yellow while pending, red for anything else.
inline QColor veStatusColor(VeStatus status)
{
    switch (status) {
    case VeStatus::NORMAL:
        return QColor(0x4C, 0xAF, 0x50);
    case VeStatus::PENDING:
        return QColor(0xFF, 0xEB, 0x3B);
    case VeStatus::ABNOMAL:
        break;
    }
    return QColor(0xF4, 0x43, 0x36);
}

} // namespace cuewise
