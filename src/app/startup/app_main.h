#pragma once

#include "base/platform.h"

#include <QtGlobal>
#include <memory>
#include <string>
#include <vector>

class QWidget;

#if defined(CUEWISE_APP_LIBRARY)
#define CUEWISE_APP_EXPORT Q_DECL_EXPORT
#else
#define CUEWISE_APP_EXPORT Q_DECL_IMPORT
#endif

namespace cuewise {

// What the host hands the application: its native services and the window to draw in.
struct HostServices
{
    std::shared_ptr<WindowManager> windowManager;
    std::shared_ptr<NetworkState> networkState; // none: always reported as connected
    QWidget *mainWindow = nullptr;
    std::vector<std::string> arguments; // passed through, not read
};

// The application's entry point: runs the start-up sequence in the event loop and shows the
// root screen in the host's window. A failing start-up step ends the application with code 1.
CUEWISE_APP_EXPORT void startApplication(HostServices services);

} // namespace cuewise
