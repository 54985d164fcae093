#pragma once

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <string>

namespace cuewise {

class SocketHelper;

// Fills the service registry in its fixed order; each step is awaited before the next.
QCoro::Task<void> setupLocator();

// The database directory: the documents directory joined with the optional "hostDirectory".
QCoro::Task<std::string> _createDbDirectory(const nlohmann::ordered_json &config);
QCoro::Task<void> _setupAllModels(const std::string &dbDirectory);
QCoro::Task<void> _setupService();
QCoro::Task<void> _setupBaseViewMdls();
QCoro::Task<void> setupViewModels();

// Pure part of the database directory rule, for callers that already hold the values.
std::string joinDbDirectory(const std::string &documents, const std::string &hostDirectory);

} // namespace cuewise
