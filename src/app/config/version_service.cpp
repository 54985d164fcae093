/*
 * Holds the platform's build number as text, read at construction and again by init, and turns it
 * into an integer.
 */
#include "app/config/version_service.h"

#include "base/platform.h"

namespace cuewise {

VersionService::VersionService()
    : buildNumberText(Platform::packageInfo().buildNumber)
{}

QCoro::Task<void> VersionService::init()
{
    buildNumberText = Platform::packageInfo().buildNumber;
    co_return;
}

int VersionService::buildNumber() const
{
    if (!buildNumberText || buildNumberText->empty())
        return 1;
    // std::stoi reads leading digits, so "42" gives 42, while "abc" or a number beyond int gives
    // 1.
    try {
        return std::stoi(*buildNumberText);
    } catch (const std::exception &) {
        return 1;
    }
}

} // namespace cuewise
