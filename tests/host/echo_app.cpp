// A stand-in application library: prints what the host handed it, as JSON, then ends the run.
#include "app/startup/app_main.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <cstdio>

// Records the arguments, the window's title, visibility and geometry (empty when there is no
// window) and whether each service pointer is set, as one compact JSON line.
extern "C" void cuewise_app_main(cuewise::HostServices *services)
{
    nlohmann::ordered_json out;
    out["arguments"] = services->arguments;
    const QWidget *window = services->mainWindow;
    out["title"] = window ? window->windowTitle().toStdString() : "";
    out["visible"] = window && window->isVisible();
    out["geometry"] =
        window ? std::vector<int>{window->x(), window->y(), window->width(), window->height()}
               : std::vector<int>{};
    out["services"] = {{"windowManager", bool(services->windowManager)},
                       {"networkState", bool(services->networkState)},
                       {"screenInfo", bool(services->screenInfo)},
                       {"urlLauncher", bool(services->urlLauncher)},
                       {"windowActivator", bool(services->windowActivator)}};
    // Invalid UTF-8 is replaced instead of raising, and stdout is flushed so the parent reads the
    // line before the process ends.
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    std::fflush(stdout);
    // The exit is queued on the event loop, so it takes effect once the host runs its loop after
    // this returns.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}
