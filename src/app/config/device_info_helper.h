#pragma once

#include <string>

namespace cuewise {

class DeviceInfoHelper
{
public:
    // A new random version-4 UUID, 36 characters, lower-case hexadecimal in 8-4-4-4-12 groups.
    static std::string uuid();
};

} // namespace cuewise
