#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace cuewise {

// The application's build number from the platform's package information.
class VersionService
{
public:
    VersionService();

    QCoro::Task<void> init();
    // The build number as an integer; 1 when none is known.
    int buildNumber() const;

    std::optional<std::string> buildNumberText;
};

} // namespace cuewise
