// The cuewise host: creates the main window and starts the application library in it.
#include "host.h"

#include <QApplication>

#ifdef Q_OS_WIN
#include "win32/console.h"
#include "win32/title_bar_filter.h"
#endif

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    cuewise::win32::setUpConsole();
#endif
    // Per-monitor scaling with the monitor's exact factor (150 % stays 1.5, not 2).
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cuewise"));

    cuewise::Host host;
#ifdef Q_OS_WIN
    cuewise::win32::TitleBarFilter titleBar(&host.window());
#endif
    const int code =
        host.start(cuewise::applicationLibraryPath(QCoreApplication::applicationDirPath()),
                   cuewise::hostArguments());
    if (code != 0)
        return code;
    return app.exec();
}
