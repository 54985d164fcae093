#pragma once

#include "app/timer/timer_services.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>

namespace cuewise {

namespace sio {
struct ClientOptions;
}

class EventTimerViewMdl;

// The one recipe for a device's services, used by the application's start-up, the headless
// device, the benches and the tests: the configuration from the asset and the database under
// `documents` (with the default socket URL and device identifier filled in), the preset store
// in the database directory, the status-bar helper and the socket helper. `tune` adjusts the
// socket client's options (tests shorten the back-off).
QCoro::Task<TimerServices> makeDeviceServices(std::string documents,
                                              std::function<void(sio::ClientOptions &)> tune = {});

// The database directory: `documents` joined with the configuration's optional "hostDirectory".
std::string joinDbDirectory(const std::string &documents, const std::string &hostDirectory);

// One complete device outside the service registry: its services and its timer view-model, whose
// `init` has run. The headless device runs one; tests and benchmarks run several side by side in
// one process.
struct RoomDevice
{
    std::shared_ptr<AppConfigService> config;
    std::shared_ptr<VeStatusBarHelper> statusBar;
    std::shared_ptr<SocketHelper> socket;
    std::shared_ptr<EventTimerViewMdl> viewMdl;
};

QCoro::Task<RoomDevice> makeRoomDevice(std::string documents,
                                       std::function<void(sio::ClientOptions &)> tune = {});

} // namespace cuewise
