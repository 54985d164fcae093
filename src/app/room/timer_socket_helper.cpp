#include "app/room/timer_socket_helper.h"

#include "app/config/app_config_service.h"
#include "app/room/room_listeners.h"
#include "app/room/socket_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "base/log.h"
#include "socketio/socket_client.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <stdexcept>

namespace cuewise {

namespace {

std::optional<std::string> configText(const AppConfigService *config, const char *key)
{
    if (!config)
        return std::nullopt;
    const auto value = config->read(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// The view-model's name or role changed after this join was sent (a second set-up): the room it
// joined is not the device's any more. A fresh connection leaves every room on the server, and the
// connect handler joins the present one.
void leaveStaleRoom(EventTimerViewMdl &vm)
{
    if (vm.socketHelper && vm.socketHelper->connected()) {
        log("left a room joined under an earlier set-up");
        vm.joinedRoom.clear();
        vm.socketHelper->socket->disconnect();
        vm.socketHelper->connect();
    }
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
    vm->joinedRoom = room;
    vm->joinedAsConsole = isConsole;
    log("join room :" + room + " success!");
    if (vm->statusBarHelper)
        vm->statusBarHelper->changeStatus(vm->message());
    TimerView view;
    if (isConsole) {
        GetMember(vm).emitMemberEvent(room);
        view = TimerView::consoleView;
    } else {
        helper.updateRequest();
        view = TimerView::dispalyView;
    }
    vm.reset();
    helper.viewMdl.reset();
    if (auto alive = weak.lock())
        co_await alive->setView(view);
    if (auto alive = weak.lock())
        alive->notifyListeners();
}

QCoro::Task<void> logFailure(QCoro::Task<void> task, std::string what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        log(what + ": " + e.what(), {}, 100);
    }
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
    const auto url = configText(appConfigService.get(), "socketUrl");
    const auto nameSpace = configText(appConfigService.get(), "nameSpace");
    auto socket = viewMdl->socketHelper;
    if (!socket)
        throw std::runtime_error("SocketHelper.connect: socket is null");
    std::weak_ptr<EventTimerViewMdl> weak = viewMdl;
    // Named, not written inside the co_await expression: GCC 12 destroys a capturing lambda
    // there twice, and the view-model's block went while this handler still referred to it.
    SocketHelper::EventHandler connected = [weak](const nlohmann::ordered_json &) {
        onConnect(weak);
    };
    co_await socket->initSocket(nameSpace, std::move(connected), url);
    socket->connect();
}

void TimerSocketHelper::onConnect(const std::weak_ptr<EventTimerViewMdl> &weak)
{
    auto vm = weak.lock();
    if (!vm)
        return;
    // A new connection is in no room yet.
    vm->joinedRoom.clear();
    const std::string name = vm->deviceName.value_or("");
    SocketListenerFactory::create(vm->isConsole(), vm, name);
    if (!name.empty())
        TimerSocketHelper(vm, name).joinRoom(vm->isConsole());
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
            if (response.err)
                return;
            logFailure(joined(weak, room, isConsole), "room:join");
        },
        data, {deviceName});
}

QCoro::Task<void> TimerSocketHelper::updateJoinedRoom()
{
    if (appConfigService)
        appConfigService->write("deviceName", deviceName);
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
