#pragma once

#include "app/shell/screen_context.h"

#include <QPointer>
#include <QWidget>

namespace cuewise {

class SizeHelper
{
public:
    // Height of the window's content area in logical pixels; follows every resize. Without a
    // widget, the main window's.
    static double getScreenHeight(const QWidget *context);
};

// A widget as the screen a view-model is shown on.
class WidgetScreenContext : public ScreenContext
{
public:
    explicit WidgetScreenContext(QWidget *widget)
        : widget_(widget)
    {}
    double screenHeight() const override { return SizeHelper::getScreenHeight(widget_); }

private:
    QPointer<QWidget> widget_;
};

} // namespace cuewise
