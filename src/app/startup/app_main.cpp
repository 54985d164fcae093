#include "app/startup/app_main.h"

#include "app/startup/locator.h"
#include "app/startup/platform_helper.h"
#include "app/ui/root.h"
#include "base/log.h"

#include <QCoreApplication>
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
    try {
        co_await PlatformHelper::init();
        co_await setupLocator();
    } catch (const std::exception &e) {
        consoleLine(std::string("start-up failed: ") + e.what());
        endWithFailure();
        co_return;
    }
    if (!window)
        co_return;
    auto *layout = window->layout() ? window->layout() : new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Root(window));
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
