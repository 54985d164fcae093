/*
 * Keeps one process-wide pointer in a QPointer, so mainWindow() returns null once that widget is
 * destroyed.
 */
#include "widgets/main_window.h"

#include <QPointer>
#include <QWidget>

namespace cuewise {

namespace {
QPointer<QWidget> &mainWindowSlot()
{
    static QPointer<QWidget> slot;
    return slot;
}
} // namespace

void setMainWindow(QWidget *window)
{
    mainWindowSlot() = window;
}

QWidget *mainWindow()
{
    return mainWindowSlot();
}

} // namespace cuewise
