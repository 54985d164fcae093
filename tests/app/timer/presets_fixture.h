/*
 * Builds a gtest fixture on top of TimerFixture that registers, in the locator, everything the
 * timer view-model needs for preset work. That is a preset store set up in a temporary directory,
 * a configuration service with alwaysOnTop written, the status-bar helper and view-model,
 * navigation, the root view-models, and an EventTimerViewMdl factory with short blink timings. The
 * helpers change the preset limit, empty the store or seed it. They reach the store through the
 * presetRepo of a newly constructed view-model, so they only work after SetUp has run.
 */
#pragma once

#include "app/config/app_config_service.h"
#include "app/startup/navigation_service.h"
#include "app/timer/preset_duration.h"
#include "app/timer/preset_duration_query.h"
#include "repo/repo_service.h"
#include "support/timer_fixture.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QTemporaryDir>
#include <optional>

namespace cuewise::test {

// The timer fixture plus what preset work needs: a preset store in a temporary directory, an
// in-memory configuration, the status-bar helper and the screens' view-models.
class PresetsFixture : public TimerFixture
{
protected:
    // The directory lives as long as the fixture, and QTemporaryDir removes it on destruction, so
    // each test starts from a fresh store.
    QTemporaryDir dir;
    std::shared_ptr<AppConfigService> config;

    void SetUp() override
    {
        TimerFixture::SetUp();
        // If the directory could not be made, this assertion ends SetUp before any store or
        // service is registered against it.
        ASSERT_TRUE(dir.isValid());
        // setupPresetDuration is a coroutine; waitFor blocks until the store is ready, before any
        // view-model can read it.
        QCoro::waitFor(setupPresetDuration(dir.path().toStdString()));
        config = std::make_shared<AppConfigService>();
        config->write("alwaysOnTop", true);
        locator().registerSingleton<AppConfigService>(config);
        locator().registerSingleton<VeStatusBarHelper>(std::make_shared<VeStatusBarHelper>());
        locator().registerFactory<VeStatusBarViewmdl>(
            [] { return std::make_shared<VeStatusBarViewmdl>(); });
        locator().registerSingleton<NavigationService>(std::make_shared<NavigationService>());
        locator().registerLazySingleton<RootViewMdl>(
            [] { return std::make_shared<RootViewMdl>(); });
        locator().registerFactory<RootLayoutViewMdl>(
            [] { return std::make_shared<RootLayoutViewMdl>(); });
        // Every EventTimerViewMdl resolved from the locator blinks with a 20 ms period and an 8 ms
        // flash, so tests that wait on blinking finish quickly.
        locator().registerFactory<EventTimerViewMdl>([] {
            auto vm = std::make_shared<EventTimerViewMdl>();
            vm->blinkPeriod = std::chrono::milliseconds(20);
            vm->blinkFlash = std::chrono::milliseconds(8);
            return vm;
        });
    }

    void setLimit(std::optional<int> limit)
    {
        // With nullopt the key is erased instead of written, so the view-model sees no limit
        // setting at all, which is the "absent" case of the limit test.
        if (limit)
            config->write("limitPresetQty", *limit);
        else
            config->appConfigMap().erase("limitPresetQty");
    }

    void clearStore()
    {
        std::make_shared<EventTimerViewMdl>()->presetRepo->remove(PresetDurationQuery());
    }

    // Stores presets straight through the store, as an earlier run would have left them.
    void storePresets(const std::vector<std::vector<int>> &list)
    {
        auto vm = std::make_shared<EventTimerViewMdl>();
        // Ids are consecutive numeric strings from this start: three presets get 1700000000000,
        // 1700000000001 and 1700000000002.
        long long id = 1700000000000;
        for (const auto &durations : list)
            vm->presetRepo->saveOne(PresetDuration(durations, std::to_string(id++)));
    }
};

} // namespace cuewise::test
