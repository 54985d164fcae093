// Start-up registers the room connection helper with a live view of the device identifier.
#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/startup/locator.h"
#include "base/service_registry.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace cuewise {
namespace {

// Runs start-up and hands back its failure text, if any, so a failing step shows in the test.
QCoro::Task<std::string> runSetupLocator()
{
    try {
        co_await setupLocator();
    } catch (const std::exception &e) {
        co_return e.what();
    }
    co_return std::string();
}

TEST(SocketHelperRegistrationTest, DeviceIdentifierIsReadAtEachCall)
{
    locator().reset();
    _forgetSocketHelper();
    ASSERT_EQ(QCoro::waitFor(runSetupLocator()), "");

    SocketHelper &helper = socketHelper();
    EXPECT_EQ(&helper, locator().get<SocketHelper>().get());
    EXPECT_FALSE(helper.socket); // start-up makes no connection

    auto config = locator().get<AppConfigService>();
    EXPECT_EQ(helper.deviceUUIDSource(), config->deviceUUID());
    config->write("_deviceUUID", "set-after-start-up");
    EXPECT_EQ(helper.deviceUUIDSource(), "set-after-start-up");

    _forgetSocketHelper();
    locator().reset();
}

} // namespace
} // namespace cuewise
