#pragma once

#include "base/platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The network as the application uses it: HTTP GETs, WebSockets, the platform's network state
// and its TLS settings. They live in a module of their own (netio, beside this library) loaded
// on first use, so a device that has not joined a room yet never loads Qt's network libraries.

namespace cuewise {

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// One GET as the application's HTTP clients send it.
struct HttpGet
{
    QUrl url;
    HeaderList headers;
    int transferTimeoutMs = 0;      // no progress for this long ends it as timed out; 0: none
    bool onlySafeRedirects = false; // follows redirects, never to a less safe scheme
    qint64 maxBodyBytes = -1;       // a body growing past it is cut off (tooLarge); -1: none
    int deadlineMs = 0;             // the whole transfer ends by then (overDeadline); 0: none
};

// What came of a GET. Nothing of Qt's reply is kept: the reply is freed on the event loop.
struct HttpAnswer
{
    enum class Failure {
        none,       // the transfer went through, whatever the status
        fromStatus, // an error Qt derives from the status or the redirects; an answer came
        cancelled,  // cut off: the transfer time-out, the body bound or the deadline
        other,      // the transfer failed (refused, unknown host, TLS, ...)
    };
    Failure failure = Failure::none;
    QString errorString;
    std::optional<int> status; // when an answer came
    QString reason;
    QString contentType;
    HeaderList headers;
    QByteArray body;
    QStringList redirects; // each followed redirect's target, in order
    bool tooLarge = false;
    bool overDeadline = false;
};

// A client keeps its connections between requests; every request keeps the client alive.
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual QCoro::Task<HttpAnswer> get(HttpGet request) = 0;
};

// A WebSocket of text frames. Handlers are called on the event loop until `drop`.
class WebSocketLink
{
public:
    struct Handlers
    {
        std::function<void(const QString &)> text;
        std::function<void(qint64 bytes)> binary;
        std::function<void(const QString &reason)> error;
        std::function<void()> disconnected;
    };
    virtual void open(const QUrl &url, const HeaderList &headers) = 0;
    virtual void send(const QString &text) = 0;
    // Ends the link (graceful: what was sent goes out before the close frame) and frees it on
    // the event loop; no handler is called any more and the pointer is no longer valid.
    virtual void drop(bool graceful) = 0;

protected:
    virtual ~WebSocketLink() = default;
};

class NetworkModule
{
public:
    virtual ~NetworkModule() = default;
    virtual std::shared_ptr<HttpClient> httpClient() = 0;
    virtual WebSocketLink *webSocket(qint64 maxMessageBytes, WebSocketLink::Handlers handlers) = 0;
    // Peer certificates are always checked against the system's authorities (idempotent).
    virtual void insistOnVerifiedPeers() = 0;
};

// The module, loaded on the first call. Where it cannot be loaded, every request fails with
// the reason and nothing else changes.
NetworkModule &networkModule();
// Whether it has been loaded (for tests and the footprint bench).
bool networkModuleLoaded();

// The module's file name in a directory (data/ beside the program, or beside this library).
QString networkModuleName();

// What the module exports: the module and the platform's network state.
using NetworkModuleEntry = NetworkModule *(*)();
using NetworkStateEntry = NetworkState *(*)();
inline constexpr const char *networkModuleEntryName = "cuewise_network_module";
inline constexpr const char *networkStateEntryName = "cuewise_network_state";

} // namespace cuewise
