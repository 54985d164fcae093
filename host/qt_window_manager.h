/*
 * Forwards the window-manager service to one QWidget held through a QPointer. The private window()
 * throws once that widget is destroyed, so the sizing and always-on-top calls fail loudly rather
 * than touching a freed window. Orientation preferences are accepted and ignored.
 */
#pragma once

#include "base/platform.h"

#include <QPointer>
#include <QWidget>

namespace cuewise {

// The window-manager service for the main window, over Qt.
class QtWindowManager : public WindowManager
{
public:
    explicit QtWindowManager(QWidget *window)
        : window_(window)
    {}

    void ensureInitialized() override;
    void setAlwaysOnTop(bool onTop) override;
    void setMinimumSize(int width, int height) override;
    void setSize(int width, int height) override;
    void setPreferredOrientations(bool) override {}

private:
    QWidget &window();
    QPointer<QWidget> window_;
};

} // namespace cuewise
