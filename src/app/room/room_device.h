#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>

namespace cuewise {

namespace sio {
struct ClientOptions;
}

class AppConfigService;
class EventTimerViewMdl;
class SocketHelper;
class VeStatusBarHelper;

// One complete device outside the service registry: its own configuration and preset databases
// under its documents directory, status-bar helper, socket helper and timer view-model. The
// headless device runs one; tests and benchmarks run several side by side in one process.
struct RoomDevice
{
    std::shared_ptr<AppConfigService> config;
    std::shared_ptr<VeStatusBarHelper> statusBar;
    std::shared_ptr<SocketHelper> socket;
    std::shared_ptr<EventTimerViewMdl> viewMdl;
};

// Builds the device the way start-up builds the application's (configuration from the asset and
// the database, default socket URL and device identifier) and runs the view-model's `init`.
// `tune` adjusts the socket client's options (tests shorten the back-off).
QCoro::Task<RoomDevice> makeRoomDevice(std::string documentsDirectory,
                                       std::function<void(sio::ClientOptions &)> tune = {});

} // namespace cuewise
