// Presets and digit entry.
#include "app/timer/event_timer_viewmdl.h"
#include "repo/preset_duration_query.h"
#include "repo/repo_service.h"

namespace cuewise {

int EventTimerViewMdl::pickerValue() const
{
    const auto &d = pickerDigits;
    return d[0] * 600 + d[1] * 60 + d[2] * 10 + d[3];
}

void EventTimerViewMdl::setPresetDuration(const PresetDuration &preset)
{
    presetDuration = preset;
    remainingDurations = preset.durations;
    if (preset.durations.empty() || isUpdate)
        return;
    const auto &d = preset.durations;
    currentSegment = std::vector<int>(d.begin(), d.begin() + std::min<std::size_t>(2, d.size()));
    duration = d[0];
    presetReminder = d.size() > 1 ? d[1] : -1;
    updateTime(duration);
    resetting(duration, presetReminder);
    notifyListeners();
}

QCoro::Task<std::vector<PresetDuration>> EventTimerViewMdl::_findAllPresetDurations()
{
    if (!presetRepo)
        co_return std::vector<PresetDuration>{};
    co_return presetRepo->fetchAll();
}

} // namespace cuewise
