/*
 * Qt versions of three platform services: listing the screens, opening web and mail addresses, and
 * bringing the main window to the front.
 */
#include "qt_services.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace cuewise {

std::vector<ScreenDescription> QtScreenInfo::screens()
{
    std::vector<ScreenDescription> out;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Geometry comes in Qt's logical pixels; devicePixelRatio is passed along so a caller can
        // reach device pixels. The primary flag comes from comparing screen pointers.
        const QRect g = screen->geometry();
        out.push_back(
            {g.x(), g.y(), g.width(), g.height(), screen->devicePixelRatio(), screen == primary});
    }
    return out;
}

bool QtUrlLauncher::openUrl(const std::string &url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // Only web and mail addresses: a file or custom-scheme URL from outside could start a program.
    const QString scheme = parsed.scheme().toLower();
    // The scheme is lowercased first, so HTTPS or MailTo pass too; anything strict parsing rejects
    // is invalid and returns false.
    if (!parsed.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http") &&
                              scheme != QLatin1String("mailto")))
        return false;
    return QDesktopServices::openUrl(parsed);
}

void QtWindowActivator::bringToFront()
{
    // QPointer reads as null once the window is destroyed, making this a no-op.
    if (!window_)
        return;
    // Raising alone does not restore a minimized window, so it is shown normal first.
    if (window_->isMinimized())
        window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

} // namespace cuewise
