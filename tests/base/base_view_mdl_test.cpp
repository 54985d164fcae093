/*
 * Checks how BaseViewMdl announces changes: notifyListeners calls the added listeners in order and
 * then the onNotifyFunctions in order, while notifyBuild calls only the listeners. A throwing
 * listener is logged and the rest still run, but a failing, null or list-growing onNotify function
 * reaches the caller. dispose disposes children, drops listeners and silences later announcements.
 */
#include "base/base_view_mdl.h"
#include "base/log.h"

#include <gtest/gtest.h>

using namespace cuewise;

TEST(BaseViewMdl, NotifyRunsSubscribersThenOnNotifyFunctionsInOrder)
{
    BaseViewMdl vm;
    std::vector<std::string> calls;
    vm.addListener([&] { calls.push_back("listener1"); });
    vm.addListener([&] { calls.push_back("listener2"); });
    vm.onNotifyFunctions.push_back([&](BaseViewMdl &) { calls.push_back("onNotify1"); });
    vm.onNotifyFunctions.push_back([&](BaseViewMdl &) { calls.push_back("onNotify2"); });

    vm.notifyListeners();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"listener1", "listener2", "onNotify1", "onNotify2"}));

    calls.clear();
    vm.notifyBuild();
    // notifyBuild stops after the listeners, so neither onNotify function is called.
    EXPECT_EQ(calls, (std::vector<std::string>{"listener1", "listener2"}));
}

TEST(BaseViewMdl, ThrowingSubscriberIsLoggedAndTheOthersStillRun)
{
    LogCapture capture;
    BaseViewMdl vm;
    int after = 0;
    bool onNotifyRan = false;
    // The exception is caught per listener: the second listener and the onNotify function still
    // run, and the message reaches the log LogCapture collects.
    vm.addListener([] { throw std::runtime_error("boom"); });
    vm.addListener([&] { ++after; });
    vm.onNotifyFunctions.push_back([&](BaseViewMdl &) { onNotifyRan = true; });

    EXPECT_NO_THROW(vm.notifyListeners());
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(onNotifyRan);
    EXPECT_TRUE(capture.contains("boom"));
}

TEST(BaseViewMdl, OnNotifyFailuresReachTheCaller)
{
    {
        BaseViewMdl vm;
        vm.onNotifyFunctions.push_back([](BaseViewMdl &) { throw std::runtime_error("fn"); });
        EXPECT_THROW(vm.notifyListeners(), std::runtime_error);
    }
    {
        BaseViewMdl vm;
        vm.onNotifyFunctions.push_back(nullptr);
        EXPECT_THROW(vm.notifyListeners(), std::invalid_argument);
    }
    {
        BaseViewMdl vm;
        vm.onNotifyFunctions.push_back(
            [](BaseViewMdl &self) { self.onNotifyFunctions.push_back([](BaseViewMdl &) {}); });
        EXPECT_THROW(vm.notifyListeners(), std::logic_error);
    }
}

TEST(BaseViewMdl, OnNotifyFunctionThatAddsAnotherKeepsItsOwnState)
{
    // The adding function reads its captures after the list has grown (and moved its storage).
    // Two pointers: small enough to live inside the list's own storage.
    BaseViewMdl vm;
    std::string seen;
    std::string *out = &seen;
    const char *word = "still here";
    vm.onNotifyFunctions.push_back([out, word](BaseViewMdl &self) {
        for (int i = 0; i < 8; ++i)
            self.onNotifyFunctions.push_back([](BaseViewMdl &) {});
        *out = word;
    });
    // The logic_error is raised only after the function returns, so seen was already written
    // through captures that had to survive the list moving its storage.
    EXPECT_THROW(vm.notifyListeners(), std::logic_error);
    EXPECT_EQ(seen, "still here");
}

TEST(BaseViewMdl, NoSubscribersAndUnsubscribingWhileNotifying)
{
    BaseViewMdl vm;
    EXPECT_NO_THROW(vm.notifyListeners());

    int second = 0;
    int secondId = 0;
    // secondId is captured by reference and set once the second addListener returns; removing it
    // from the first listener keeps it from running in the same pass.
    vm.addListener([&] { vm.removeListener(secondId); });
    secondId = vm.addListener([&] { ++second; });
    vm.notifyListeners();
    EXPECT_EQ(second, 0);
}

TEST(BaseViewMdl, DisposeDisposesChildrenAndSilencesAnnouncements)
{
    auto vm = std::make_shared<BaseViewMdl>();
    auto child = std::make_shared<BaseViewMdl>();
    vm->childViewMdls.push_back(child);
    int heard = 0;
    vm->addListener([&] { ++heard; });

    vm->dispose();
    EXPECT_TRUE(child->isDisposed());
    EXPECT_FALSE(vm->hasListeners());
    vm->notifyListeners(); // a late reply after disposal is dropped
    EXPECT_EQ(heard, 0);
}
