#pragma once

#include "app/timer/preset_duration.h"
#include "repo/repo_service.h"
#include "support/screen_services.h"
#include "support/timer_fixture.h"

#include <QTemporaryDir>
#include <optional>

namespace cuewise::test {

// The timer fixture plus what preset work needs: a preset store in a temporary directory, an
// in-memory configuration, the status-bar helper and the screens' view-models.
class PresetsFixture : public TimerFixture
{
protected:
    QTemporaryDir dir;
    std::shared_ptr<AppConfigService> config;

    void SetUp() override
    {
        TimerFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        config = std::make_shared<AppConfigService>();
        config->write("alwaysOnTop", true);
        registerScreenServices(dir.path().toStdString(), config);
        locator().registerFactory<EventTimerViewMdl>([] {
            auto vm = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
            vm->blinkPeriod = std::chrono::milliseconds(20);
            vm->blinkFlash = std::chrono::milliseconds(8);
            return vm;
        });
    }

    void setLimit(std::optional<int> limit)
    {
        if (limit)
            config->write("limitPresetQty", *limit);
        else
            config->appConfigMap().erase("limitPresetQty");
    }

    void clearStore()
    {
        std::make_shared<EventTimerViewMdl>(TimerServices::registered())
            ->presetRepo->remove(PresetDurationQuery());
    }

    // Stores presets straight through the store, as an earlier run would have left them.
    void storePresets(const std::vector<std::vector<int>> &list)
    {
        auto vm = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
        long long id = 1700000000000;
        for (const auto &durations : list)
            vm->presetRepo->saveOne(PresetDuration(durations, std::to_string(id++)));
    }
};

} // namespace cuewise::test
