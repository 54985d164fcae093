#pragma once

#include "base/platform.h"

#include <QtGlobal>
#include <memory>
#include <string>
#include <vector>

class QMessageBox;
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
    std::shared_ptr<ScreenInfo> screenInfo;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<WindowActivator> windowActivator;
};

// The application's entry point: runs the start-up sequence in the event loop and shows the
// root screen in the host's window. A failing start-up step ends the application with code 1.
CUEWISE_APP_EXPORT void startApplication(HostServices services);

// The message box a failed start-up shows before the program ends: the problem and the
// documents directory it concerns.
CUEWISE_APP_EXPORT QMessageBox *startupFailureBox(const std::string &problem,
                                                  const std::string &documentsDirectory);

} // namespace cuewise

// The entry point the host resolves by name after loading the library at run time: it takes the
// host's services (moved from) and starts the application as startApplication does.
namespace cuewise {
using AppEntryPoint = void (*)(HostServices *services);
inline constexpr char appEntryPointName[] = "cuewise_app_main";
} // namespace cuewise
extern "C" CUEWISE_APP_EXPORT void cuewise_app_main(cuewise::HostServices *services);
