// The cuewise host: creates the main window and starts the application library in it.
#include "app/startup/app_main.h"
#include "qt_network_state.h"
#include "qt_window_manager.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("cuewise");

    QWidget window;
    window.setWindowTitle("cuewise");
    window.move(10, 10);
    window.resize(1280, 720);

    cuewise::HostServices services;
    services.windowManager = std::make_shared<cuewise::QtWindowManager>(&window);
    services.networkState = std::make_shared<cuewise::QtNetworkState>();
    services.mainWindow = &window;
    for (int i = 1; i < argc; ++i)
        services.arguments.emplace_back(argv[i]);
    cuewise::startApplication(std::move(services));

    window.show();
    return app.exec();
}
