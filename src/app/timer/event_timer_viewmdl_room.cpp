// What the timer tells the other devices of its room, and what it takes from them.
#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_health.h"
#include "app/timer/room_listeners.h"
#include "app/timer/timer_socket_helper.h"
#include "base/log.h"
#include "socketio/socket_client.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QTimer>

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
    sendOwnUpdate(envelopeOf(*this, "update", status));
}

void EventTimerViewMdl::sendOwnUpdate(SocketNotificationPayload envelope)
{
    // This state is the newest the device knows of: one received and not yet applied is older,
    // and a console asking the room after a rejoin has its answer from its operator.
    pendingUpdate.reset();
    roomSession.askingRoom = false;
    if (connected())
        roomSession.ownUpdateSent();
    const auto sentAt = RoomHealth::sendStamp(*this, true);
    PresteUpdate(shared_from_this()).emitPresteUpdate(std::move(envelope));
    RoomHealth::announceSend(*this, sentAt);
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
    sendOwnUpdate(envelopeOf(*this, "update", data.toJson()));
}

namespace {

// Numbers the turns of the event loop in which states arrive. The dispatcher says when each turn
// begins, so a state costs no posted event (a zero timer per state was a wake-up per state).
std::uint64_t eventLoopTurn()
{
    static std::uint64_t turn = 1;
    static QPointer<QAbstractEventDispatcher> counted;
    auto *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && counted != dispatcher) {
        counted = dispatcher;
        // A waiting turn says "about to block", one that only looks says "awake".
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { ++turn; });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] { ++turn; });
    }
    return turn;
}

} // namespace

void EventTimerViewMdl::receiveUpdate(SocketNotificationPayload envelope)
{
    const auto &sources = envelope.sources;
    const bool own = std::find(sources.begin(), sources.end(), deviceUUID()) != sources.end();
    if (own || sources.empty()) {
        // Ours came back: anything received before it was ordered before it.
        pendingUpdate.reset();
        logFailure(updateHandler(std::move(envelope)), "update");
        return;
    }
    // A burst keeps only its newest state; presets one of them carried are not lost with it.
    if (pendingUpdate && envelope.payload.is_object() && pendingUpdate->payload.is_object()) {
        const Json &older = pendingUpdate->payload;
        const auto presets = envelope.payload.find("presets");
        const auto olderPresets = older.find("presets");
        if ((presets == envelope.payload.end() || presets->is_null()) &&
            olderPresets != older.end() && !olderPresets->is_null())
            envelope.payload["presets"] = *olderPresets;
    }
    const std::uint64_t turn = eventLoopTurn();
    if (appliedInTurn != turn) {
        appliedInTurn = turn;
        logFailure(updateHandler(std::move(envelope)), "update");
        return;
    }
    const bool scheduled = pendingUpdate.has_value();
    pendingUpdate = std::move(envelope);
    if (scheduled)
        return;
    std::weak_ptr<EventTimerViewMdl> weak = weak_from_this();
    QTimer::singleShot(0, [weak] {
        auto vm = weak.lock();
        if (!vm || !vm->pendingUpdate)
            return;
        SocketNotificationPayload next = std::move(*vm->pendingUpdate);
        vm->pendingUpdate.reset();
        logFailure(vm->updateHandler(std::move(next)), "update");
    });
}

QCoro::Task<void> EventTimerViewMdl::updateHandler(SocketNotificationPayload envelope)
{
    const std::weak_ptr<EventTimerViewMdl> weak = weak_from_this();
    blinkStop(false);
    const std::string own = deviceUUID();
    const auto &sources = envelope.sources;
    if (sources.empty())
        co_return;
    if (std::find(sources.begin(), sources.end(), own) != sources.end()) {
        // The room's state is the one the relay ordered last: when that is ours, this device
        // answers for the room again.
        if (roomSession.ownUpdatesInFlight > 0) {
            roomSession.ownUpdateReturned();
            if (roomSession.ownUpdatesInFlight == 0)
                isStateOwner = true;
        }
        co_return;
    }
    // One of ours follows this one through the relay and replaces it everywhere.
    if (roomSession.ownUpdatePending())
        co_return;
    isStateOwner = false;
    roomSession.askingRoom = false;
    if (envelope.payload.is_null())
        co_return;
    const UpdateData data = UpdateData::fromJson(envelope.payload);
    updateVeTimer(data);
    RoomHealth::stateApplied(*this, sources);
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
    // A console that is itself asking does not know the room's state yet.
    if (!isStateOwner || roomSession.askingRoom || envelope.payload.is_null())
        return;
    const Json &route = envelope.payload;
    msgjson::requireObject(route, "update request route");
    const std::string to = msgjson::optString(route, "destinations").value_or("");
    const std::string event = msgjson::optString(route, "socketEvent").value_or("");
    // The answer comes back to this device too when it is an "update" to its own room.
    if (connected() && to == deviceName.value_or("") &&
        (event == "update" || event.ends_with(":update")))
        roomSession.ownUpdateSent();
    // A joining display asked: it learns the time-of-day line too, and when this state was sent.
    RoomHealth::sendOptions(*this);
    const auto sentAt = RoomHealth::sendStamp(*this, false);
    PresteUpdate(shared_from_this())
        .emitPresteUpdate(SocketNotificationPayload({to}, getTimerStatus(), event, {deviceUUID()},
                                                    envelope.tenantCode));
    RoomHealth::announceSend(*this, sentAt);
    // Then the message, so that a display joining late shows both.
    SpeakerMessages::answerRequest(*this, to, envelope.tenantCode);
}

void EventTimerViewMdl::blink(const SocketNotificationPayload &envelope)
{
    if (!envelope.payload.is_object())
        throw SocketMessageError("blink without a payload object");
    const UpdateData data = UpdateData::fromJson(envelope.payload);
    // Applied here and never sent on (so nothing is offered to send: the operator did not press
    // it).
    blinkStart(data.blinking, false, false);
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
    SpeakerMessages::answerRequest(*this, deviceName.value_or(""), tenantCode());
    RoomHealth::sendOptions(*this);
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
