#pragma once

#include "app_loader.h"
#include "host_window.h"

#include <string>
#include <vector>

namespace cuewise {

// What the host does between the application object and the event loop: make the main window,
// load the application library, hand the application its services and start it.
class Host
{
public:
    // 0 when the application started; otherwise 1, after one line on standard error that names
    // the library's path.
    int start(const QString &libraryPath, std::vector<std::string> arguments);

    HostWindow &window() { return window_; }

private:
    HostWindow window_;
    LoadedApplication application_;
};

// The command-line arguments after the program path, as UTF-8.
std::vector<std::string> hostArguments();

} // namespace cuewise
