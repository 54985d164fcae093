// What the timer tells the other devices of its room.
#include "app/config/app_config_service.h"
#include "app/timer/event_timer_viewmdl.h"

namespace cuewise {

std::string EventTimerViewMdl::tenantCode() const
{
    if (!appConfigService)
        return "";
    const auto value = appConfigService->read("tenantCode");
    return value && !value->is_null() ? value->get<std::string>() : "";
}

nlohmann::ordered_json EventTimerViewMdl::getTimerStatus(
    const std::optional<std::vector<PresetDuration>> &presetList) const
{
    nlohmann::ordered_json route;
    route["destinations"] = nlohmann::ordered_json::array(
        {deviceName ? nlohmann::ordered_json(*deviceName) : nlohmann::ordered_json()});
    route["socketEvent"] = "update:receive";
    route["tenantCode"] = tenantCode();

    nlohmann::ordered_json status;
    status["currentTime"] = clock.currentTime;
    status["reminderTime"] = clock.reminderTime;
    status["running"] = clock.isRunning();
    status["beeping"] = 0;
    status["blinking"] = nullptr;
    status["member"] = nlohmann::ordered_json::array();
    status["payload"] = route;
    if (presetList) {
        auto list = nlohmann::ordered_json::array();
        for (const auto &p : *presetList)
            list.push_back(p.toJson());
        status["presets"] = list;
    } else {
        status["presets"] = nullptr;
    }
    status["presenter"] = nullptr;
    return status;
}

void EventTimerViewMdl::emitUpdateEvent(bool connected, const nlohmann::ordered_json &)
{
    // Nothing goes to the room until a socket connection exists.
    if (!connected)
        return;
}

} // namespace cuewise

namespace cuewise {

void EventTimerViewMdl::emitBlinkEvent(bool connected, const nlohmann::ordered_json &)
{
    if (!connected)
        return;
}

} // namespace cuewise
