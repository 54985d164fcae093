/*
 * Starts the application. It loads the application library, builds the Qt services and the main
 * window they act on, and calls the library's entry point with them. A failed load or an exception
 * from the entry point prints one line to standard error and returns 1. hostArguments supplies the
 * arguments handed over in services.
 */
#include "host.h"

#include "lazy_network_state.h"
#include "qt_services.h"
#include "qt_window_manager.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

#ifdef Q_OS_WIN
#include "win32/command_line.h"
#endif

namespace cuewise {

namespace {
// Flushed at once so the line is out even if the process ends right after the 1 is returned.
int failWith(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
    return 1;
}
} // namespace

int Host::start(const QString &libraryPath, std::vector<std::string> arguments)
{
    // Held in a member rather than a local, so the QLibrary object outlives start() while the
    // application runs code from it.
    application_ = loadApplication(libraryPath);
    if (!application_.entry)
        return failWith(application_.error);
    // The services, each under its own name, as the application looks them up.
    HostServices services;
    services.windowManager = std::make_shared<QtWindowManager>(&window_);
    // Only the module's path is worked out here, from the application library's folder; the module
    // itself is loaded on the first query.
    services.networkState = std::make_shared<LazyNetworkState>(networkModulePath(libraryPath));
    services.screenInfo = std::make_shared<QtScreenInfo>();
    services.urlLauncher = std::make_shared<QtUrlLauncher>();
    services.windowActivator = std::make_shared<QtWindowActivator>(&window_);
    services.mainWindow = &window_;
    services.arguments = std::move(arguments);
    // A std::exception leaving the entry point becomes the failure line and exit code 1 instead of
    // ending the process uncaught.
    try {
        application_.entry(&services);
    } catch (const std::exception &e) {
        return failWith(QStringLiteral("cuewise: the application failed to start: %1")
                            .arg(QString::fromUtf8(e.what())));
    }
    return 0;
}

std::vector<std::string> hostArguments()
{
#ifdef Q_OS_WIN
    // The system's own split of the wide command line; invalid UTF-16 gives an empty argument.
    return win32::commandLineArguments();
#else
    std::vector<std::string> out;
    const QStringList arguments = QCoreApplication::arguments();
    // Starts at 1 so the program path is left out, matching the Windows branch.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        out.push_back(arguments[i].toStdString());
    return out;
#endif
}

} // namespace cuewise
