/*
 * Checks that BaseView takes a fresh view-model from the locator's factory for each view and calls
 * nothing before bind. After bind, modelReady runs once however often bind is called, and each
 * notifyListeners or notifyBuild rebuilds. Destroying the view disposes its view-model, and a null
 * modelReady is refused.
 */
#include "base/base_view.h"

#include <gtest/gtest.h>

using namespace cuewise;

namespace {
struct CounterViewMdl : BaseViewMdl
{
    int value = 0;
};

class BaseViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset on both sides so each test starts with only this factory registered and leaves
        // none behind.
        locator().reset();
        locator().registerFactory<CounterViewMdl>(
            [] { return std::make_shared<CounterViewMdl>(); });
    }
    void TearDown() override { locator().reset(); }
};
} // namespace

TEST_F(BaseViewTest, ModelReadyRunsOnceAndEveryAnnouncementRebuilds)
{
    int ready = 0;
    int builds = 0;
    int lastSeen = -1;
    std::shared_ptr<CounterViewMdl> model;
    {
        BaseView<CounterViewMdl> view(
            [&](auto &, CounterViewMdl &vm) {
                ++builds;
                lastSeen = vm.value;
            },
            [&](CounterViewMdl &) { ++ready; });
        model = view.modelPtr();
        model->notifyListeners();
        EXPECT_EQ(ready, 0) << "nothing runs before the view binds";
        EXPECT_EQ(builds, 0);
        view.bind();
        // The repeated bind must not run modelReady a second time.
        view.bind();
        EXPECT_EQ(ready, 1);
        model->value = 7;
        model->notifyListeners();
        model->notifyBuild();
        EXPECT_EQ(builds, 2);
        EXPECT_EQ(lastSeen, 7);
    }
    // The view disposed its view-model when it went away.
    EXPECT_TRUE(model->isDisposed());
}

TEST_F(BaseViewTest, EachViewGetsItsOwnFactoryViewModel)
{
    BaseView<CounterViewMdl> a({}, [](CounterViewMdl &) {});
    BaseView<CounterViewMdl> b({}, [](CounterViewMdl &) {});
    EXPECT_NE(a.modelPtr(), b.modelPtr());
}

TEST_F(BaseViewTest, MissingModelReadyIsAnError)
{
    EXPECT_THROW(BaseView<CounterViewMdl>({}, nullptr), std::invalid_argument);
}
