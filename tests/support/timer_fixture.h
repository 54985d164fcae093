#pragma once

#include "app/timer/event_timer_viewmdl.h"
#include "base/platform.h"
#include "base/service_registry.h"
#include "base/wait_for.h"
#include "support/fake_window_manager.h"

#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace cuewise::test {

// A fresh registry with what the timer view-model looks up, a recording window manager, and a
// view-model whose clock ticks every few milliseconds instead of every second.
class TimerFixture : public ::testing::Test
{
protected:
    std::shared_ptr<FakeWindowManager> windowManager = std::make_shared<FakeWindowManager>();

    void SetUp() override
    {
        locator().reset();
        Platform::setWindowManager(windowManager);
    }

    void TearDown() override
    {
        locator().reset();
        Platform::setWindowManager(nullptr);
    }

    std::shared_ptr<EventTimerViewMdl>
    makeViewModel(std::chrono::milliseconds period = std::chrono::milliseconds(2))
    {
        auto vm = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
        waitForTask(vm->init());
        vm->clock.period = period;
        return vm;
    }

    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }
};

} // namespace cuewise::test
