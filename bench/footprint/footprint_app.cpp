// The application as the host runs it, for the footprint bench: a window with the timer screen,
// the clock either counting from 59:59 or left stopped. Runs until killed; with "startup", ends
// once the window is first painted (see first_paint.h).
//   footprint_app counting|idle|startup
#include "app/startup/app_main.h"
#include "app/ui/event_timer.h"
#include "first_paint.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

using namespace cuewise;

namespace {

// What the host's window manager does, without its native parts.
class PlainWindowManager : public WindowManager
{
public:
    explicit PlainWindowManager(QWidget *window)
        : window_(window)
    {}
    void ensureInitialized() override {}
    void setAlwaysOnTop(bool) override {}
    void setMinimumSize(int width, int height) override { window_->setMinimumSize(width, height); }
    void setSize(int width, int height) override { window_->resize(width, height); }
    void setPreferredOrientations(bool) override {}

private:
    QWidget *window_;
};

} // namespace

int main(int argc, char **argv)
{
    const bool counting = argc > 1 && std::strcmp(argv[1], "counting") == 0;
    const bool startup = argc > 1 && std::strcmp(argv[1], "startup") == 0;
    QApplication app(argc, argv);
    if (startup)
        FirstPaint::install();
    QWidget window;
    window.resize(1280, 720);
    HostServices services;
    services.windowManager = std::make_shared<PlainWindowManager>(&window);
    services.mainWindow = &window;
    startApplication(std::move(services));
    window.show();
    if (counting) {
        // Once the screen's view-model has run its start (queued by the screen itself).
        QTimer::singleShot(300, &window, [&window] {
            auto *screen = window.findChild<EventTimer *>("eventTimer");
            if (!screen) {
                std::fprintf(stderr, "no timer screen\n");
                QCoreApplication::exit(2);
                return;
            }
            UpdateData state;
            state.currentTime = 3599;
            state.reminderTime = 60;
            state.running = true;
            screen->model().updateVeTimer(state);
        });
    }
    if (!startup) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    return app.exec();
}
