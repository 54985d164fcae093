#include "app/startup/app_main.h"

#include "app/startup/locator.h"
#include "app/startup/platform_helper.h"
#include "app/startup/room_from_environment.h"
#include "app/ui/event_timer.h"
#include "app/ui/root.h"
#include "base/log.h"
#include "docstore/database.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace cuewise {

namespace {
QCoro::Task<void> appMain(QWidget *window)
{
    // Read once, before anything else: a device joins its room without the set-up wizard.
    std::optional<RoomChoice> room;
    try {
        room = roomFromEnvironment();
    } catch (const std::exception &e) {
        consoleLine(e.what());
    }
    try {
        co_await PlatformHelper::init();
        co_await setupLocator();
    } catch (const std::exception &e) {
        consoleLine(std::string("start-up failed: ") + e.what());
        QCoreApplication::exit(1);
        co_return;
    }
    if (!window)
        co_return;
    auto *layout = window->layout() ? window->layout() : new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new Root(window);
    layout->addWidget(root);
    if (room) {
        // By name: the screen classes carry no meta-object of their own, so findChild<EventTimer *>
        // would take any widget.
        if (auto *timer = dynamic_cast<EventTimer *>(root->findChild<QWidget *>("eventTimer")))
            joinChosenRoomAfterInit(timer->modelPtr(), *room);
        else
            consoleLine("room " + room->room + " not joined: no timer screen");
    }
}
} // namespace

void startApplication(HostServices services)
{
    Platform::setWindowManager(services.windowManager);
    if (services.networkState)
        Platform::setNetworkState(services.networkState);
    Platform::setMainWindow(services.mainWindow);
    // Started and not awaited: the task runs on in the event loop.
    appMain(services.mainWindow);
}

} // namespace cuewise

// ---- Entry point for the host, which loads this library at run time ----------------------------

extern "C" void cuewise_app_main(cuewise::HostServices *services)
{
    using namespace cuewise;
    Platform::setScreenInfo(services->screenInfo);
    Platform::setUrlLauncher(services->urlLauncher);
    Platform::setWindowActivator(services->windowActivator);
    // The database reports what it repaired on its own; that belongs in the diagnostic log.
    docstore::setDiagnosticSink([](const std::string &text) { log(text, "docstore", 900); });
    startApplication(std::move(*services));
}
