#pragma once

#include "app/room/socket_messages.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cuewise {

namespace sio {
class Socket;
struct ClientOptions;
} // namespace sio

// A named entry of a handler list; names are unique within a list.
struct SocketHandler
{
    std::string name;
    std::function<void(const nlohmann::ordered_json &data)> handler;
};

// The process's one connection to the room server. Wraps a Socket.IO client socket: prefixes
// event names with the namespace, fans the connection-state events out to replaceable handler
// lists, registers at most one listener per event name and turns acknowledgements into
// SocketApiResponse values.
class SocketHelper
{
public:
    using Json = nlohmann::ordered_json;
    using EventHandler = std::function<void(const Json &data)>;
    using AckFunction = std::function<void(const Json &data)>;
    using ResponseCallback = std::function<void(const SocketApiResponse &response)>;
    using DeviceUUIDSource = std::function<std::string()>;

    explicit SocketHelper(DeviceUUIDSource deviceUUIDSource);
    ~SocketHelper();
    SocketHelper(const SocketHelper &) = delete;
    SocketHelper &operator=(const SocketHelper &) = delete;

    std::optional<std::string> url;
    std::optional<std::string> nameSpace;
    std::vector<SocketHandler> onConnectHandlers;
    std::vector<SocketHandler> onErrorHandlers;
    std::vector<SocketHandler> onDisconnectHandlers;
    std::vector<SocketHandler> onConnectErrorHandlers;
    std::unique_ptr<sio::Socket> socket;
    DeviceUUIDSource deviceUUIDSource; // asked on every use, never cached

    // Seam for tests: adjusts the client's options (its back-off periods) before the socket is
    // built. Unset in the application, which keeps the client's defaults.
    std::function<void(sio::ClientOptions &)> tuneClientOptions;

    // A socket exists and is connected.
    bool connected() const;

    // Only the first call that creates a socket has any effect; later calls change nothing.
    QCoro::Task<void> initSocket(std::optional<std::string> nameSpace, EventHandler onConnect,
                                 std::optional<std::string> url);
    QCoro::Task<void> createSocket();
    void setDefaultListeners();
    // Throws "SocketHelper.connect: socket is null" when no socket exists.
    void connect();
    // The first listener registered for a name stays; later ones are dropped.
    void on(const std::string &event, EventHandler handler);

    void addHandler(std::vector<SocketHandler> &list, const std::string &name,
                    EventHandler handler);
    // Runs every entry; a throwing entry is logged at level 100 and the others still run.
    static void callHandler(const std::vector<SocketHandler> &list, const Json &data);

    // False, and nothing sent, when `data` as text is longer than `maxDataBytes`.
    bool emitWithAck(const std::string &event, const Json &data, AckFunction ack, bool log,
                     const std::string &name,
                     std::size_t maxDataBytes = std::numeric_limits<std::size_t>::max());
    // Throws "apiResponse is not Map" for a non-object, SocketMessageError for a malformed one.
    void _ackHandler(const Json &data, ResponseCallback callback, bool log,
                     const std::string &name);

    // Encoding prefixes the payload's socket event and fills its sources; both stay on `payload`.
    // The most the relay accepts in one message (JSON text, in bytes).
    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;
    // Refuses, with a notice, a message over the relay's limit.
    void notification(SocketNotificationPayload &payload);
    void notification(SocketNotificationPayload &&payload) { notification(payload); }
    void roomJoin(ResponseCallback callback, const Json &data,
                  const std::vector<std::string> &rooms);
    void roomMember(ResponseCallback callback, const std::vector<std::string> &rooms);

    // The event name as it goes on the wire: "namespace:event", or the bare name without one.
    std::string eventName(const std::string &event) const;
};

} // namespace cuewise
