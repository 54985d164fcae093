/*
 * Keeps one window's title bar in step with the user's light or dark choice. The constructor
 * themes the window once and registers the filter with the application, then every message for
 * that window reaches the theme handler.
 */
#include "title_bar_filter.h"

#include "title_bar_theme.h"

#include <QCoreApplication>

namespace cuewise::win32 {

TitleBarFilter::TitleBarFilter(QWidget *window)
    : window_(window)
{
    // winId() makes Qt create the native window if it does not exist yet, so the handle is valid
    // here.
    applyTitleBarTheme(reinterpret_cast<HWND>(window_->winId()));
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TitleBarFilter::~TitleBarFilter()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TitleBarFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->hwnd == reinterpret_cast<HWND>(window_->winId()))
        handleThemeMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    return false; // Qt handles the message as well
}

} // namespace cuewise::win32
