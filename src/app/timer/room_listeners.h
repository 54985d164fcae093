#pragma once

// The per-role listener sets of the timer room and the small classes they are made of.

#include "app/room/socket_messages.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace cuewise {

class AppConfigService;
class EventTimerViewMdl;
class SocketHelper;

class SocketListenerFactory
{
public:
    static void create(bool isConsole, const std::shared_ptr<EventTimerViewMdl> &viewMdl,
                       const std::string &deviceName);
};

class DisplaySocketListener
{
public:
    explicit DisplaySocketListener(std::shared_ptr<EventTimerViewMdl> viewMdl)
        : viewMdl(std::move(viewMdl))
    {}
    std::shared_ptr<EventTimerViewMdl> viewMdl;
    void listen();
};

class ConsoleSocketListener
{
public:
    explicit ConsoleSocketListener(std::shared_ptr<EventTimerViewMdl> viewMdl)
        : viewMdl(std::move(viewMdl))
    {}
    std::shared_ptr<EventTimerViewMdl> viewMdl;
    void listen(const std::string &deviceName);
};

// Listeners that decode the envelope before handing it on; events without data are ignored.
class UpdateEvent
{
public:
    using Handler = std::function<void(const SocketNotificationPayload &)>;
    static void listenUpdateEvent(SocketHelper &socket, Handler handler);
    static void listenUpdateRequest(SocketHelper &socket, Handler handler);
    static void listenBlink(SocketHelper &socket, Handler handler);
};

// Asks the server for a room's members and counts them on the view-model.
class GetMember
{
public:
    explicit GetMember(std::shared_ptr<EventTimerViewMdl> viewMdl)
        : viewMdl(std::move(viewMdl))
    {}
    std::shared_ptr<EventTimerViewMdl> viewMdl;
    void emitMemberEvent(const std::string &room);

    // Counts a member list ({"members": [...]}) into the view-model: consoles are the members
    // that joined with "isConsole" true, displays all the others. A list without "members"
    // changes nothing. Throws SocketMessageError on a malformed list.
    static void count(EventTimerViewMdl &viewMdl, const nlohmann::ordered_json &memberList);
};

// Sends notifications for the view-model and takes preset lists pushed to the room.
class PresteUpdate
{
public:
    explicit PresteUpdate(std::shared_ptr<EventTimerViewMdl> viewMdl);
    std::shared_ptr<AppConfigService> appConfigService;
    std::shared_ptr<EventTimerViewMdl> viewMdl;

    // Nothing is sent when the device has no socket at all.
    void emitPresteUpdate(SocketNotificationPayload payload);
    void presetUpdateListen();
    std::string deviceUUID() const;
};

// The network-loss toast. Subscribes once per view-model, however often the listener set is
// installed again.
class NetWorkDisconnection
{
public:
    static void listen(const std::shared_ptr<EventTimerViewMdl> &viewMdl);
};

} // namespace cuewise
