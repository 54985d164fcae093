#pragma once

#include <string>

namespace cuewise {

// The user's documents directory, or CUEWISE_DOCUMENTS_DIR when set (tests, and several devices
// side by side on one machine).
std::string documentsDirectory();

} // namespace cuewise
