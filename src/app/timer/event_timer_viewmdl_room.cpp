// What the timer tells the other devices of its room, and what it takes from them.
#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_listeners.h"
#include "app/timer/timer_socket_helper.h"
#include "base/log.h"
#include "socketio/socket_client.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <algorithm>

namespace cuewise {

using Json = nlohmann::ordered_json;

namespace {

// The envelope every message of this device goes out in: to its room, from its identifier.
SocketNotificationPayload envelopeOf(const EventTimerViewMdl &vm, const std::string &event,
                                     Json payload)
{
    return SocketNotificationPayload({vm.deviceName.value_or("")}, std::move(payload), event,
                                     {vm.deviceUUID()}, vm.tenantCode());
}

} // namespace

std::string EventTimerViewMdl::tenantCode() const
{
    return appConfigService ? appConfigService->value(configkey::tenantCode) : "";
}

std::string EventTimerViewMdl::deviceUUID() const
{
    return appConfigService ? appConfigService->deviceUUID() : "";
}

bool EventTimerViewMdl::connected() const
{
    return socketHelper && socketHelper->connected();
}

std::string EventTimerViewMdl::message() const
{
    const std::string room = deviceName.value_or("");
    if (isConsole())
        return "room: " + room + ", console: " + std::to_string(consoleCount) +
               ", dispaly: " + std::to_string(displayCount);
    if (connected())
        return "This timer is being remote controlled by " + room + ".";
    return "Disconnected from " + room + ", please check your network.";
}

VeStatus EventTimerViewMdl::status() const
{
    return connected() ? VeStatus::NORMAL : VeStatus::ABNOMAL;
}

bool EventTimerViewMdl::showStatusBar() const
{
    return socketHelper && socketHelper->socket && deviceName && !deviceName->empty() &&
           timerView != TimerView::speakerView;
}

Json EventTimerViewMdl::getTimerStatus(
    const std::optional<std::vector<PresetDuration>> &presetList) const
{
    Json route;
    route["destinations"] = Json::array({deviceName ? Json(*deviceName) : Json(nullptr)});
    route["socketEvent"] = "update:receive";
    route["tenantCode"] = tenantCode();

    UpdateData status;
    status.currentTime = clock.currentTime;
    status.reminderTime = clock.reminderTime;
    status.running = clock.isRunning();
    status.beeping = 0;
    status.member = std::vector<std::string>{};
    status.payload = route;
    status.presets = presetList;
    return status.toJson();
}

void EventTimerViewMdl::emitUpdateEvent(bool connected_, const Json &status)
{
    // Nothing is queued for later: the next action or a sync brings the room up to date.
    if (!connected_)
        return;
    PresteUpdate(shared_from_this()).emitPresteUpdate(envelopeOf(*this, "update", status));
}

void EventTimerViewMdl::emitBlinkEvent(bool connected_, const Json &blinkData)
{
    if (!connected_)
        return;
    PresteUpdate(shared_from_this()).emitPresteUpdate(envelopeOf(*this, "blink", blinkData));
}

void EventTimerViewMdl::emitPresetList(const std::vector<PresetDuration> &list)
{
    UpdateData data;
    data.presets = list;
    PresteUpdate(shared_from_this()).emitPresteUpdate(envelopeOf(*this, "update", data.toJson()));
}

QCoro::Task<void> EventTimerViewMdl::updateHandler(SocketNotificationPayload envelope)
{
    const std::weak_ptr<EventTimerViewMdl> weak = weak_from_this();
    blinkStop(false);
    const std::string own = deviceUUID();
    const auto &sources = envelope.sources;
    if (sources.empty() || std::find(sources.begin(), sources.end(), own) != sources.end())
        co_return;
    isStateOwner = false;
    if (envelope.payload.is_null())
        co_return;
    const UpdateData data = UpdateData::fromJson(envelope.payload);
    updateVeTimer(data);
    co_await updatePresetList(data.presets);
    if (weak.expired() || !data.payload || !data.payload->is_object())
        co_return;
    // The receipt goes back along the route the sender gave.
    const Json &route = *data.payload;
    Json receipt;
    receipt["member"] = own;
    PresteUpdate(shared_from_this())
        .emitPresteUpdate(SocketNotificationPayload(
            msgjson::optStringList(route, "destinations").value_or(std::vector<std::string>{}),
            receipt, msgjson::optString(route, "socketEvent").value_or(""), {own}, tenantCode()));
}

void EventTimerViewMdl::updateRequestHandler(const SocketNotificationPayload &envelope)
{
    if (!isStateOwner || envelope.payload.is_null())
        return;
    const Json &route = envelope.payload;
    msgjson::requireObject(route, "update request route");
    PresteUpdate(shared_from_this())
        .emitPresteUpdate(SocketNotificationPayload(
            {msgjson::optString(route, "destinations").value_or("")}, getTimerStatus(),
            msgjson::optString(route, "socketEvent").value_or(""), {deviceUUID()},
            envelope.tenantCode));
}

void EventTimerViewMdl::blink(const SocketNotificationPayload &envelope)
{
    if (!envelope.payload.is_object())
        throw SocketMessageError("blink without a payload object");
    const UpdateData data = UpdateData::fromJson(envelope.payload);
    // Applied here and never sent on.
    blinkStart(data.blinking, isStateOwner, false);
}

void EventTimerViewMdl::updateCount(int consoles, int displays)
{
    consoleCount = consoles;
    displayCount = displays;
    if (statusBarHelper)
        statusBarHelper->changeStatus(message());
    notifyListeners();
}

QCoro::Task<void> EventTimerViewMdl::sync()
{
    const std::weak_ptr<EventTimerViewMdl> weak = weak_from_this();
    const auto list = co_await _findAllPresetDurations();
    if (weak.expired())
        co_return;
    // Sent whatever the connection: the client queues it until the next connect.
    emitUpdateEvent(true, getTimerStatus(list));
    GetMember(shared_from_this()).emitMemberEvent(deviceName.value_or(""));
}

QCoro::Task<void> EventTimerViewMdl::startRoom()
{
    auto self = shared_from_this();
    const std::string name = deviceName.value_or("");
    // Set up again under another name or role while in a room: a fresh connection leaves the
    // old room, and the connect handler joins with the present name and role.
    const bool leave =
        !roomSession.joinedRoom.empty() &&
        (roomSession.joinedRoom != name || roomSession.joinedAsConsole != isConsole());
    co_await TimerSocketHelper(self, name).initSocket();
    if (leave && roomSession.leave(*socketHelper))
        co_return;
    TimerSocketHelper(self, name).joinRoom(isConsole());
}

} // namespace cuewise
