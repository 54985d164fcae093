/*
 * Reports the height of the window that holds a widget, or of the main window when there is no
 * widget, or 0.0 when there is neither.
 */
#include "app/ui/size_helper.h"

#include "widgets/main_window.h"

namespace cuewise {

double SizeHelper::getScreenHeight(const QWidget *context)
{
    const QWidget *w = context ? context->window() : mainWindow();
    return w ? double(w->height()) : 0.0;
}

} // namespace cuewise
