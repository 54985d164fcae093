/*
 * Implements the room-server connection. initSocket records the url and namespace, registers the
 * caller's connect handler plus empty disconnect, error and connect-error entries, and has
 * createSocket build the Socket.IO client, whose four connection events setDefaultListeners routes
 * to those lists through callHandler. connect must come after initSocket, because every method
 * here that needs the socket throws when none exists. Outgoing events get their namespace prefix
 * from eventName and go out through emitWithAck, which runs acknowledgement callbacks inside
 * guarded. notification, roomJoin and roomMember decode those acknowledgements with _ackHandler.
 */
#include "app/room/socket_helper.h"

#include "base/json_read.h"
#include "base/log.h"
#include "base/notices.h"
#include "net/my_http_overrides.h"
#include "socketio/socket_client.h"

#include <QUrl>
#include <exception>
#include <stdexcept>

namespace cuewise {

namespace {

std::string textOf(const nlohmann::ordered_json &data)
{
    // A string is logged as its raw text. Anything else, an object or null for instance, is dumped
    // as JSON text.
    return data.is_string() ? data.get<std::string>() : data.dump();
}

// Failures inside socket callbacks end that one event's handling; they must never unwind into
// the client's event dispatch.
template<class F>
void guarded(const std::string &where, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        // Logged at level 100 and swallowed, so the client goes on dispatching later events.
        log(where + ": " + e.what(), {}, 100);
    } catch (...) {
        log(where + ": unknown error", {}, 100);
    }
}

} // namespace

SocketHelper::SocketHelper(DeviceUUIDSource deviceUUIDSource)
    : deviceUUIDSource(std::move(deviceUUIDSource))
{}

SocketHelper::~SocketHelper()
{
    // The socket's callbacks reach the fields below; close it while they still exist.
    socket.reset();
}

bool SocketHelper::connected() const
{
    // False before initSocket has built a socket, and also whenever the client reports no live
    // connection.
    return socket && socket->connected();
}

std::string SocketHelper::eventName(const std::string &event) const
{
    // An empty namespace would put ":event" on the wire, which no listener matches.
    if (!nameSpace || nameSpace->empty())
        return event;
    // For example, namespace "timer" and event "room:join" give "timer:room:join".
    return *nameSpace + ":" + event;
}

QCoro::Task<void> SocketHelper::initSocket(std::optional<std::string> nameSpace_,
                                           EventHandler onConnect, std::optional<std::string> url_)
{
    // A socket already exists: the earlier url, namespace and handler lists stay, and this
    // onConnect is dropped.
    if (socket)
        co_return;
    if (url_)
        url = url_;
    // The namespace is stored even when the url check below returns early, so eventName uses it
    // from then on.
    if (nameSpace_)
        nameSpace = nameSpace_;
    if (!url_) {
        log("try init socket, but url is null");
        co_return;
    }
    // The wrapper skips an empty onConnect instead of calling it.
    addHandler(onConnectHandlers, ".onConnect",
               [onConnect = std::move(onConnect)](const Json &data) {
                   if (onConnect)
                       onConnect(data);
               });
    addHandler(onDisconnectHandlers, ".onDisconnect", [](const Json &) {});
    addHandler(onErrorHandlers, ".onError", [](const Json &) {});
    addHandler(onConnectErrorHandlers, ".onConnectError", [](const Json &) {});
    // The socket is built and its default listeners are attached before this log line. Connecting
    // is left to the caller's connect().
    co_await createSocket();
    log("create socket: " + textOrNull(url_) + " " + textOrNull(nameSpace_));
}

QCoro::Task<void> SocketHelper::createSocket()
{
    sio::ClientOptions options;
    // Websocket only, so the client does not open with HTTP long polling first.
    options.transports = {"websocket"};
    if (tuneClientOptions)
        tuneClientOptions(options);
    // A missing url would become an empty string here; initSocket reaches this only after setting
    // url.
    socket = std::make_unique<sio::Socket>(QUrl(QString::fromStdString(url.value_or(""))),
                                           std::move(options));
    // The listeners are attached before any connect call, so the first "connect" event already
    // reaches onConnectHandlers.
    setDefaultListeners();
    co_return;
}

void SocketHelper::setDefaultListeners()
{
    socket->on("connect", [this](const Json &) {
        const std::string id = socket->id().value_or("null");
        // The connect handlers receive the session id as a JSON string, not the event's own data.
        // The literal "null" is passed when the client has no id.
        callHandler(onConnectHandlers, id);
        consoleLine("Connection established: " + id + " " + textOrNull(url));
    });
    socket->on("connect_error", [this](const Json &data) {
        callHandler(onConnectErrorHandlers, data);
        consoleLine("onConnectError " + textOf(data));
    });
    socket->on("error", [this](const Json &data) {
        callHandler(onErrorHandlers, data);
        consoleLine("onError " + textOf(data));
    });
    socket->on("disconnect", [this](const Json &data) {
        callHandler(onDisconnectHandlers, data);
        consoleLine("Connection Disconnection");
    });
}

void SocketHelper::connect()
{
    if (!socket)
        throw std::runtime_error("SocketHelper.connect: socket is null");
    // Calling connect on a socket that is already connected does nothing.
    if (!socket->connected())
        socket->connect();
}

void SocketHelper::on(const std::string &event, EventHandler handler)
{
    const std::string name = eventName(event);
    if (!socket)
        throw std::runtime_error("SocketHelper: socket is null");
    // Checked by wire name. Any existing listener blocks the new one, including a default
    // listener: with no namespace, on("connect") is dropped because setDefaultListeners already
    // holds "connect".
    if (socket->hasListeners(name))
        return;
    socket->on(name, [name, handler = std::move(handler)](const Json &data) {
        // The handler runs inside guarded, so a throw is logged under the event's wire name and
        // the client's dispatch carries on.
        guarded(name, [&] { handler(data); });
    });
}

void SocketHelper::addHandler(std::vector<SocketHandler> &list, const std::string &name,
                              EventHandler handler)
{
    // Every entry with this name is replaced, not only the first; found stops a second entry from
    // being appended.
    bool found = false;
    for (SocketHandler &entry : list) {
        if (entry.name == name) {
            entry.handler = handler;
            found = true;
        }
    }
    if (found)
        return;
    // The HTTP settings must be in force before the first connection is made.
    MyHttpOverrides::install();
    list.push_back({name, std::move(handler)});
}

void SocketHelper::callHandler(const std::vector<SocketHandler> &list, const Json &data)
{
    // A copy: a handler may add to or replace entries of the list it runs from.
    const std::vector<SocketHandler> entries = list;
    for (const SocketHandler &entry : entries) {
        try {
            // An entry whose handler is empty is skipped.
            if (entry.handler)
                entry.handler(data);
        } catch (const std::exception &e) {
            // Unlike the unknown-error case below, this log line carries only the exception text,
            // not the entry's name.
            log(e.what(), {}, 100);
        } catch (...) {
            log("unknown error in handler " + entry.name, {}, 100);
        }
    }
}

bool SocketHelper::emitWithAck(const std::string &event, const Json &data, AckFunction ack,
                               bool log_, const std::string &name, std::size_t maxDataBytes)
{
    const std::string wireName = eventName(event);
    if (!socket)
        throw std::runtime_error("SocketHelper.emitWithAck: socket is null");
    // The device identifier is requested fresh for each log line; with no source it is empty.
    if (log_) {
        log("deviceUUID:" + (deviceUUIDSource ? deviceUUIDSource() : std::string()) + "\n" +
                "socketUrl:" + textOrNull(url) + "\n" +
                "connect:" + (socket->connected() ? "true" : "false") + "\n" +
                "toServerEvent:" + wireName + "\n" + "payload:" + data.dump(),
            name);
    }
    // The client's emit applies the size limit, and its result is returned unchanged. The
    // acknowledgement receives only the reply's first argument.
    return socket->emit(
        wireName, data,
        [wireName, ack = std::move(ack)](const Json &first) {
            // With an empty ack the event is still sent, and the server's reply is ignored.
            if (ack)
                guarded(wireName, [&] { ack(first); });
        },
        maxDataBytes);
}

void SocketHelper::_ackHandler(const Json &data, ResponseCallback callback, bool log_,
                               const std::string &name)
{
    // Checked before logging, so a non-object reply is neither logged nor decoded. For the callers
    // below, this throw happens inside the ack wrapper's guarded and is logged there.
    if (!data.is_object())
        throw std::runtime_error("apiResponse is not Map");
    if (log_)
        log("apiResponse: " + data.dump(), name);
    const SocketApiResponse response = SocketApiResponse::fromJson(data);
    // A response carrying err still reaches the callback; acting on it is up to the callback.
    if (callback)
        callback(response);
}

void SocketHelper::notification(SocketNotificationPayload &payload)
{
    const Json data = payload.toJson(nameSpace, deviceUUIDSource ? deviceUUIDSource() : "");
    // The relay refuses a larger message and closes a connection on a much larger frame.
    if (!emitWithAck(
            "notification", data,
            [this](const Json &ack) { _ackHandler(ack, {}, false, "notification"); }, false,
            "notification", kMaxMessageBytes)) {
        // A false result means the message was not sent, so no acknowledgement will come for it.
        log("notification " + payload.socketEvent + " not sent: over the server's limit of " +
                std::to_string(kMaxMessageBytes) + " bytes",
            "notification", 100);
        showNotice("Not sent: the message is larger than the server accepts.");
    }
}

void SocketHelper::roomJoin(ResponseCallback callback, const Json &data,
                            const std::vector<std::string> &rooms)
{
    Json request = Json::object();
    request["rooms"] = rooms;
    request["data"] = data;
    // This device is the request's only source; with no identifier source it is an empty string.
    request["sources"] = Json::array({deviceUUIDSource ? deviceUUIDSource() : ""});
    // Both the request and its acknowledgement are logged. The default size limit applies, and the
    // send result is not checked.
    emitWithAck(
        "room:join", request,
        [this, callback = std::move(callback)](const Json &ack) {
            _ackHandler(ack, callback, true, "room:join");
        },
        true, "room:join");
}

void SocketHelper::roomMember(ResponseCallback callback, const std::vector<std::string> &rooms)
{
    Json request = Json::object();
    request["rooms"] = rooms;
    request["sources"] = Json::array({deviceUUIDSource ? deviceUUIDSource() : ""});
    // Same request shape as roomJoin but without data; neither the request nor its acknowledgement
    // is logged.
    emitWithAck(
        "room:member", request,
        [this, callback = std::move(callback)](const Json &ack) {
            _ackHandler(ack, callback, false, "room:member");
        },
        false, "room:member");
}

} // namespace cuewise
