#include "app/startup/app_main.h"

#include "app/shell/platform_helper.h"
#include "app/startup/locator.h"
#include "app/startup/room_from_environment.h"
#include "app/ui/event_timer.h"
#include "app/ui/notices_as_toasts.h"
#include "app/ui/root.h"
#include "base/log.h"
#include "base/paths.h"
#include "docstore/database.h"
#include "widgets/main_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

namespace cuewise {

namespace {
// Ends the application with code 1. The start-up steps all finish before the host runs its event
// loop, and an exit requested before the loop runs is lost: the request is queued so the loop
// ends as soon as it starts. Should no loop be running when it comes due (events processed by
// hand), the process ends there.
void endWithFailure()
{
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(1);
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(1);
        else
            std::exit(1);
    });
}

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
        const std::string documents = documentsDirectory();
        consoleLine(std::string("start-up failed: ") + e.what() + " (documents directory " +
                    documents + ")");
        // Nobody reads a box on a platform without a screen; everywhere else the person who
        // started the program must see why it ends.
        std::unique_ptr<QMessageBox> box(startupFailureBox(e.what(), documents));
        if (QGuiApplication::platformName() != "offscreen")
            box->exec();
        endWithFailure();
        co_return;
    }
    if (!window)
        co_return;
    auto *layout = window->layout() ? window->layout() : new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new Root(window);
    layout->addWidget(root);
    // By name: the screen classes carry no meta-object of their own, so findChild<EventTimer *>
    // would take any widget.
    auto *timer = dynamic_cast<EventTimer *>(root->findChild<QWidget *>("eventTimer"));
    if (room) {
        if (timer)
            joinChosenRoomAfterInit(timer->modelPtr(), *room);
        else
            consoleLine("room " + room->room + " not joined: no timer screen");
    } else if (timer) {
        resumeStoredDevice(timer->modelPtr());
    }
}
} // namespace

QMessageBox *startupFailureBox(const std::string &problem, const std::string &documentsDirectory)
{
    auto *box = new QMessageBox(QMessageBox::Critical, "cuewise", "cuewise cannot start.");
    box->setObjectName("startupFailure");
    box->setInformativeText(QString::fromStdString(problem) + "\n\nDocuments directory: " +
                            QString::fromStdString(documentsDirectory) +
                            "\nIt must exist and be writable, with free space.");
    box->setStandardButtons(QMessageBox::Close);
    return box;
}

void startApplication(HostServices services)
{
    Platform::setWindowManager(services.windowManager);
    if (services.networkState)
        Platform::setNetworkState(services.networkState);
    setMainWindow(services.mainWindow);
    showNoticesAsToasts();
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
