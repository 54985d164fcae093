#pragma once

#include "base/platform.h"

#include <QPointer>
#include <QWidget>

namespace cuewise {

// Screen information over QGuiApplication's screens.
class QtScreenInfo final : public ScreenInfo
{
public:
    std::vector<ScreenDescription> screens() override;
};

// Opens URLs with QDesktopServices.
class QtUrlLauncher final : public UrlLauncher
{
public:
    bool openUrl(const std::string &url) override;
};

// Raises and activates the main window.
class QtWindowActivator final : public WindowActivator
{
public:
    explicit QtWindowActivator(QWidget *window)
        : window_(window)
    {}
    void bringToFront() override;

private:
    QPointer<QWidget> window_;
};

} // namespace cuewise
