#pragma once

#include "app/timer/timer_services.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <string>

namespace cuewise {

// Fills the service registry in its fixed order; each step is awaited before the next. The
// device's own services come from the one device recipe (makeDeviceServices).
QCoro::Task<void> setupLocator();

// The database directory: the documents directory joined with the optional "hostDirectory".
QCoro::Task<std::string> _createDbDirectory(const nlohmann::ordered_json &config);
QCoro::Task<void> _setupAllModels(const TimerServices &device);
QCoro::Task<void> _setupService();
QCoro::Task<void> _setupBaseViewMdls();
QCoro::Task<void> setupViewModels();

} // namespace cuewise
