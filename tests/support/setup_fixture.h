#pragma once

#include "app/setup/ve_config_viewmdl.h"
#include "support/fake_network_state.h"
#include "support/screen_fixture.h"

namespace cuewise::test {

// The timer screen in a window of the console's size, with the wizard's view-model registered
// and a network that is up.
class SetupFixture : public ScreenFixture
{
protected:
    std::shared_ptr<FakeNetworkState> network = std::make_shared<FakeNetworkState>();

    void SetUp() override
    {
        ScreenFixture::SetUp();
        Platform::setNetworkState(network);
        locator().registerFactory<VeConfigViewMdl>([] {
            auto vm = std::make_shared<VeConfigViewMdl>();
            vm->connectTimeout = std::chrono::milliseconds(3000);
            return vm;
        });
    }

    void TearDown() override
    {
        ScreenFixture::TearDown();
        Platform::setNetworkState(nullptr);
    }

    void open(QSize size = {500, 300})
    {
        ScreenFixture::open(size);
        // init runs on the next turn of the event loop.
        ASSERT_TRUE(waitUntil([this] { return vm().currentColor.has_value(); }));
        settle();
    }
};

} // namespace cuewise::test
