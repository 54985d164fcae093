#include "app/timer/timer_socket_helper.h"

#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_health.h"
#include "app/timer/room_listeners.h"
#include "base/log.h"
#include "socketio/socket_client.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QTimer>

#include <stdexcept>

namespace cuewise {

namespace {

// The view-model's name or role changed after this join was sent (a second set-up): the room it
// joined is not the device's any more. A fresh connection leaves every room on the server, and the
// connect handler joins the present one.
void leaveStaleRoom(EventTimerViewMdl &vm)
{
    if (vm.socketHelper && vm.roomSession.leave(*vm.socketHelper))
        log("left a room joined under an earlier set-up");
}

// How long a returning console waits for another console's answer: a few round trips.
constexpr int kAskRoomMs = 700;

void askRoomThenTell(const std::shared_ptr<EventTimerViewMdl> &vm, TimerSocketHelper &helper)
{
    vm->roomSession.askingRoom = true;
    const int generation = ++vm->roomSession.askGeneration;
    helper.updateRequest();
    std::weak_ptr<EventTimerViewMdl> weak = vm;
    QTimer::singleShot(kAskRoomMs, [weak, generation] {
        auto vm = weak.lock();
        if (!vm || !vm->roomSession.askingRoom || vm->roomSession.askGeneration != generation)
            return;
        vm->roomSession.askingRoom = false;
        if (vm->isStateOwner)
            vm->emitUpdateEvent(vm->connected(), vm->getTimerStatus());
    });
}

// What follows an acknowledged join. A free function: the view-model may go while it waits.
QCoro::Task<void> joined(std::weak_ptr<EventTimerViewMdl> weak, std::string room, bool isConsole)
{
    auto vm = weak.lock();
    if (!vm)
        co_return;
    if (vm->deviceName.value_or("") != room || vm->isConsole() != isConsole) {
        leaveStaleRoom(*vm);
        co_return;
    }
    TimerSocketHelper helper(vm, room);
    co_await helper.updateJoinedRoom();
    const std::string connection = vm->socketHelper && vm->socketHelper->socket
                                       ? vm->socketHelper->socket->id().value_or("")
                                       : "";
    const bool rejoin = vm->roomSession.recordJoin(room, isConsole, connection);
    log("join room :" + room + " success!");
    RoomHealth::joined(vm);
    if (vm->statusBarHelper)
        vm->statusBarHelper->changeStatus(vm->message());
    TimerView view;
    if (isConsole) {
        GetMember(vm).emitMemberEvent(room);
        // Back after a lost connection: after a server restart the displays that rejoined first
        // found no console to answer them, but if only this console was cut off, another may
        // have driven the room meanwhile. Ask first; tell only when nobody answers.
        if (rejoin)
            askRoomThenTell(vm, helper);
        view = TimerView::consoleView;
    } else {
        helper.updateRequest();
        view = TimerView::dispalyView;
    }
    // Only a view of the wrong role is changed: a display's speaker view, and the window size
    // chosen for it, survive a rejoin.
    const bool keep = isConsole ? vm->timerView == TimerView::consoleView
                                : vm->timerView != TimerView::consoleView;
    vm.reset();
    helper.viewMdl.reset();
    if (auto alive = weak.lock(); alive && !keep)
        co_await alive->setView(view);
    if (auto alive = weak.lock())
        alive->notifyListeners();
}

} // namespace

TimerSocketHelper::TimerSocketHelper(std::shared_ptr<EventTimerViewMdl> viewMdl_,
                                     std::string deviceName_)
    : appConfigService(viewMdl_ ? viewMdl_->appConfigService : nullptr)
    , statusBarHelper(viewMdl_ ? viewMdl_->statusBarHelper : nullptr)
    , viewMdl(std::move(viewMdl_))
    , deviceName(std::move(deviceName_))
{}

bool TimerSocketHelper::isConsole() const
{
    return viewMdl->isConsole();
}

std::string TimerSocketHelper::deviceUUID() const
{
    return viewMdl->deviceUUID();
}

QCoro::Task<void> TimerSocketHelper::initSocket()
{
    const auto url = appConfigService ? appConfigService->get(configkey::socketUrl) : std::nullopt;
    const auto nameSpace =
        appConfigService ? appConfigService->get(configkey::nameSpace) : std::nullopt;
    auto socket = viewMdl->socketHelper;
    if (!socket)
        throw std::runtime_error("SocketHelper.connect: socket is null");
    std::weak_ptr<EventTimerViewMdl> weak = viewMdl;
    // The task is made in a statement of its own: GCC 12 destroys the temporaries of a co_await
    // expression twice, and the handler's copy of `weak` among them released the view-model's
    // control block once too often.
    auto init = socket->initSocket(
        nameSpace, [weak](const nlohmann::ordered_json &) { onConnect(weak); }, url);
    co_await std::move(init);
    socket->connect();
}

void TimerSocketHelper::onConnect(const std::weak_ptr<EventTimerViewMdl> &weak)
{
    auto vm = weak.lock();
    if (!vm)
        return;
    vm->roomSession.connectionOpened();
    // A lost connection shows on the status bar at once, in red: the band would otherwise keep
    // the green message of the last join while nothing reaches the device.
    if (vm->socketHelper)
        vm->socketHelper->addHandler(
            vm->socketHelper->onDisconnectHandlers, ".roomStatus",
            [weak](const nlohmann::ordered_json &) { onDisconnect(weak); });
    const std::string name = vm->deviceName.value_or("");
    SocketListenerFactory::create(vm->isConsole(), vm, name);
    if (!name.empty())
        TimerSocketHelper(vm, name).joinRoom(vm->isConsole());
}

void TimerSocketHelper::onDisconnect(const std::weak_ptr<EventTimerViewMdl> &weak)
{
    auto vm = weak.lock();
    if (!vm || !vm->statusBarHelper || vm->deviceName.value_or("").empty())
        return;
    vm->statusBarHelper->changeStatus(vm->message(), vm->status());
    vm->notifyListeners();
}

void TimerSocketHelper::joinRoom(bool isConsole)
{
    nlohmann::ordered_json data;
    data["isConsole"] = isConsole;
    data["deviceUUID"] = deviceUUID();
    data["system"] = "windows";
    std::weak_ptr<EventTimerViewMdl> weak = viewMdl;
    viewMdl->socketHelper->roomJoin(
        [weak, room = deviceName, isConsole](const SocketApiResponse &response) {
            if (response.err) {
                // A refused join must not look like a quiet room.
                auto vm = weak.lock();
                if (vm && vm->statusBarHelper)
                    vm->statusBarHelper->changeStatus(
                        "Room " + room + " refused: " + response.err->message, VeStatus::ABNOMAL);
                return;
            }
            logFailure(joined(weak, room, isConsole), "room:join");
        },
        data, {deviceName});
}

QCoro::Task<void> TimerSocketHelper::updateJoinedRoom()
{
    if (appConfigService)
        appConfigService->write(configkey::deviceName, deviceName);
    co_return;
}

void TimerSocketHelper::updateRequest()
{
    nlohmann::ordered_json route;
    route["destinations"] = deviceName;
    route["socketEvent"] = "com.larkspire.timer:update";
    route["tenantCode"] = viewMdl->tenantCode();
    PresteUpdate(viewMdl).emitPresteUpdate(
        SocketNotificationPayload({deviceName}, route, "com.larkspire.timer:update:request",
                                  {deviceUUID()}, viewMdl->tenantCode()));
}

void TimerSocketHelper::joinSuccessListen()
{
    std::weak_ptr<EventTimerViewMdl> weak = viewMdl;
    viewMdl->socketHelper->on("room:join:success", [weak](const nlohmann::ordered_json &data) {
        auto vm = weak.lock();
        // Listeners stay for the socket's life; a device set up again as a display stops counting.
        if (!vm || data.is_null() || !vm->isConsole())
            return;
        msgjson::requireObject(data, "room:join:success");
        const auto lists = msgjson::optObjectList(data, "data");
        if (!lists || lists->empty())
            return;
        GetMember::count(*vm, lists->front());
    });
}

} // namespace cuewise
