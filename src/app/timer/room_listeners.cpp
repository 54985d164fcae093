/*
 * Installs the socket listeners of the timer room for each role and holds the small helpers they
 * use. SocketListenerFactory::create picks the console or display set, then adds speaker messages
 * and room health for both. Every handler holds the view-model only through a weak_ptr, so the
 * listeners never keep it alive and ignore events once it is gone. Decoded events ("update",
 * "update:request", "blink") go through listenDecoded. Member lists from the server are counted
 * into the view-model and handed on to RoomHealth::members.
 */
#include "app/timer/room_listeners.h"

#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_health.h"
#include "app/timer/show_control.h"
#include "app/timer/speaker_message.h"
#include "app/timer/timer_socket_helper.h"
#include "app/timer/update_data.h"
#include "base/log.h"
#include "base/notices.h"
#include "base/platform.h"

#include <algorithm>

namespace cuewise {

using Json = nlohmann::ordered_json;

namespace {

// Drops events whose data is null before any decoding, so handlers only ever see a decoded
// payload.
void listenDecoded(SocketHelper &socket, const std::string &event, UpdateEvent::Handler handler)
{
    socket.on(event, [handler = std::move(handler)](const Json &data) {
        if (data.is_null())
            return;
        handler(SocketNotificationPayload::fromJson(data));
    });
}

} // namespace

// The role is chosen once, when the set is installed; of these handlers only "update:request"
// looks at the role again when an event comes.
void SocketListenerFactory::create(bool isConsole, const std::shared_ptr<EventTimerViewMdl> &vm,
                                   const std::string &deviceName)
{
    if (isConsole)
        ConsoleSocketListener(vm).listen(deviceName);
    else
        DisplaySocketListener(vm).listen();
    // Every role: displays show and answer the message, consoles follow it and count receipts.
    SpeakerMessages::listen(vm);
    RoomHealth::listen(vm);
}

namespace {

// Every role's "update" and "blink".
void listenCommon(const std::shared_ptr<EventTimerViewMdl> &vm)
{
    // The weak capture means a listener that outlives its view-model just finds lock() empty and
    // does nothing.
    std::weak_ptr<EventTimerViewMdl> weak = vm;
    UpdateEvent::listenUpdateEvent(*vm->socketHelper, [weak](const SocketNotificationPayload &p) {
        if (auto vm = weak.lock())
            vm->receiveUpdate(p);
    });
    UpdateEvent::listenBlink(*vm->socketHelper, [weak](const SocketNotificationPayload &p) {
        if (auto vm = weak.lock())
            vm->blink(p);
    });
}

} // namespace

void DisplaySocketListener::listen()
{
    listenCommon(viewMdl);
}

// Repeats the common "update" and "blink" listeners instead of calling listenCommon, then adds the
// console-only ones: answering update requests, join success, preset pushes, the network toast and
// show control.
void ConsoleSocketListener::listen(const std::string &deviceName)
{
    std::weak_ptr<EventTimerViewMdl> weak = viewMdl;
    UpdateEvent::listenUpdateEvent(*viewMdl->socketHelper,
                                   [weak](const SocketNotificationPayload &p) {
                                       if (auto vm = weak.lock())
                                           vm->receiveUpdate(p);
                                   });
    UpdateEvent::listenUpdateRequest(*viewMdl->socketHelper,
                                     [weak](const SocketNotificationPayload &p) {
                                         // Listeners outlive a change of role; only a console
                                         // answers.
                                         if (auto vm = weak.lock(); vm && vm->isConsole())
                                             vm->updateRequestHandler(p);
                                     });
    UpdateEvent::listenBlink(*viewMdl->socketHelper, [weak](const SocketNotificationPayload &p) {
        if (auto vm = weak.lock())
            vm->blink(p);
    });
    TimerSocketHelper(viewMdl, deviceName).joinSuccessListen();
    PresteUpdate(viewMdl).presetUpdateListen();
    NetWorkDisconnection::listen(viewMdl);
    ShowControl::listen(viewMdl);
}

void UpdateEvent::listenUpdateEvent(SocketHelper &socket, Handler handler)
{
    listenDecoded(socket, "update", std::move(handler));
}

void UpdateEvent::listenUpdateRequest(SocketHelper &socket, Handler handler)
{
    listenDecoded(socket, "update:request", std::move(handler));
}

void UpdateEvent::listenBlink(SocketHelper &socket, Handler handler)
{
    listenDecoded(socket, "blink", std::move(handler));
}

void GetMember::emitMemberEvent(const std::string &room)
{
    // Copied into a local shared_ptr so the socket stays alive for the checks and the call below.
    auto socket = viewMdl->socketHelper;
    if (!socket || !socket->socket) {
        log("room:member: no socket");
        return;
    }
    std::weak_ptr<EventTimerViewMdl> weak = viewMdl;
    // A failed request is dropped without logging; of a successful reply only the first data
    // element is counted.
    socket->roomMember(
        [weak](const SocketApiResponse &response) {
            auto vm = weak.lock();
            if (!vm || response.err)
                return;
            log("get member success!");
            if (response.data.empty())
                return;
            count(*vm, response.data.front());
        },
        {room});
}

// Worked example: three members, one with data.isConsole true, one with isConsole false, one
// without "data", gives updateCount(1, 2), because anything not marked a console counts as a
// display.
void GetMember::count(EventTimerViewMdl &vm, const Json &memberList)
{
    msgjson::requireObject(memberList, "member list");
    const auto members = msgjson::optArray(memberList, "members");
    if (!members)
        return;
    int consoles = 0;
    for (const Json &member : *members) {
        msgjson::requireObject(member, "member");
        const auto data = msgjson::optObject(member, "data");
        if (data && msgjson::optBool(*data, "isConsole").value_or(false))
            ++consoles;
    }
    vm.updateCount(consoles, int(members->size()) - consoles);
    // Gets the same list after the counts, so displays that left are marked and new ones get a
    // row.
    RoomHealth::members(vm, memberList);
}

// appConfigService is declared before viewMdl, so it is initialised first and still reads viewMdl_
// before that pointer is moved away.
PresteUpdate::PresteUpdate(std::shared_ptr<EventTimerViewMdl> viewMdl_)
    : appConfigService(viewMdl_ ? viewMdl_->appConfigService : nullptr)
    , viewMdl(std::move(viewMdl_))
{}

std::string PresteUpdate::deviceUUID() const
{
    return appConfigService ? appConfigService->deviceUUID() : "";
}

void PresteUpdate::emitPresteUpdate(SocketNotificationPayload payload)
{
    auto socket = viewMdl->socketHelper;
    if (!socket || !socket->socket) {
        // A device that was never set up has nowhere to send to.
        log("notification: no socket");
        return;
    }
    socket->notification(payload);
}

void PresteUpdate::presetUpdateListen()
{
    std::weak_ptr<EventTimerViewMdl> weak = viewMdl;
    viewMdl->socketHelper->on("preset:update", [weak](const Json &data) {
        auto vm = weak.lock();
        // Only a console takes preset lists; a display ignores the event.
        if (!vm || data.is_null() || !vm->isConsole())
            return;
        msgjson::requireObject(data, "preset:update");
        const auto sources = msgjson::optStringList(data, "sources");
        if (!sources)
            return;
        // A push whose sources include this device is its own echo and is skipped.
        if (std::find(sources->begin(), sources->end(), vm->deviceUUID()) != sources->end())
            return;
        const auto payload = msgjson::optObject(data, "payload");
        // A missing "sources" is ignored quietly, but a payload-less push with sources is an
        // error.
        if (!payload)
            throw SocketMessageError("preset:update without a payload");
        // The preset update runs without being awaited; logFailure logs its failure, since there
        // is no caller to report it to.
        logFailure(vm->updatePresetList(UpdateData::fromJson(*payload).presets), "preset:update");
    });
}

void NetWorkDisconnection::listen(const std::shared_ptr<EventTimerViewMdl> &vm)
{
    // The listener set is installed again on every reconnect; the session subscribes once.
    std::weak_ptr<EventTimerViewMdl> weak = vm;
    vm->roomSession.subscribeNetwork([weak](const std::vector<ConnectionKind> &kinds) {
        // Only reacts while the view-model still exists and every reported connection kind means
        // no network.
        if (!weak.expired() && hasNoNetwork(kinds))
            showNotice(Notice{NoticeKind::networkLost, {}});
    });
}

} // namespace cuewise
