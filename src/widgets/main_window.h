#pragma once

class QWidget;

namespace cuewise {

// The widget that hosts the application's screens: toasts fall back to it and screen code reads
// its height. Set by the application's start-up.
void setMainWindow(QWidget *window);
QWidget *mainWindow();

} // namespace cuewise
