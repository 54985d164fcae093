#include "base/network_module.h"

#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <QtNetwork/qtnetworkglobal.h>
#include <qcoro/qcoronetworkreply.h>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslSocket>
#endif

#include <map>

namespace cuewise {

namespace {

// Freed on the event loop. A request resumes inside its reply's signals, and a time-out or an
// abort finishes the reply and then goes on using it: freeing the reply (or its manager, which
// owns it) there would pull it from under Qt.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

constexpr const char *tooLargeProperty = "cuewiseTooLarge";
constexpr const char *overDeadlineProperty = "cuewiseOverDeadline";
constexpr const char *redirectsProperty = "cuewiseRedirects";

// Errors that Qt derives from the HTTP status or the redirects, as opposed to the transfer.
bool fromStatus(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::TooManyRedirectsError ||
           error == QNetworkReply::InsecureRedirectError;
}

class QtHttpClient final : public HttpClient
{
public:
    QtHttpClient()
        : manager_(new QNetworkAccessManager, DeleteLater())
    {}

    QCoro::Task<HttpAnswer> get(HttpGet request) override
    {
        // Keeps the manager alive until this request is over, whatever happens to the client.
        const std::shared_ptr<QNetworkAccessManager> manager = manager_;
        QNetworkRequest sent(request.url);
        if (request.transferTimeoutMs > 0)
            sent.setTransferTimeout(request.transferTimeoutMs);
        if (request.onlySafeRedirects)
            sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                              QNetworkRequest::NoLessSafeRedirectPolicy);
        for (const auto &[name, value] : request.headers)
            sent.setRawHeader(name, value);
        const std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->get(sent));
        QNetworkReply *raw = reply.get();
        // Handlers keep their state on the reply: one writing into this frame could outlive it.
        QObject::connect(raw, &QNetworkReply::redirected, raw, [raw](const QUrl &to) {
            QStringList seen = raw->property(redirectsProperty).toStringList();
            seen.push_back(to.toString(QUrl::FullyEncoded));
            raw->setProperty(redirectsProperty, seen);
        });
        if (request.maxBodyBytes >= 0)
            QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                             [raw, max = request.maxBodyBytes](qint64 received, qint64 total) {
                                 if (raw->property(tooLargeProperty).toBool())
                                     return;
                                 if (received > max || total > max) {
                                     raw->setProperty(tooLargeProperty, true);
                                     // Queued: aborting here would finish the reply inside its
                                     // own signal.
                                     QMetaObject::invokeMethod(raw, &QNetworkReply::abort,
                                                               Qt::QueuedConnection);
                                 }
                             });
        if (request.deadlineMs > 0) {
            auto *deadline = new QTimer(raw);
            deadline->setSingleShot(true);
            QObject::connect(deadline, &QTimer::timeout, raw, [raw] {
                raw->setProperty(overDeadlineProperty, true);
                raw->abort();
            });
            deadline->start(request.deadlineMs);
        }
        co_await raw;

        HttpAnswer answer;
        const QNetworkReply::NetworkError error = raw->error();
        if (error == QNetworkReply::NoError)
            answer.failure = HttpAnswer::Failure::none;
        else if (fromStatus(error))
            answer.failure = HttpAnswer::Failure::fromStatus;
        else if (error == QNetworkReply::OperationCanceledError ||
                 error == QNetworkReply::TimeoutError)
            answer.failure = HttpAnswer::Failure::cancelled;
        else
            answer.failure = HttpAnswer::Failure::other;
        answer.errorString = raw->errorString();
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            answer.status = status.toInt();
        answer.reason = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        answer.contentType = raw->header(QNetworkRequest::ContentTypeHeader).toString();
        for (const auto &[name, value] : raw->rawHeaderPairs())
            answer.headers.emplace_back(name, value);
        answer.body = raw->readAll();
        answer.redirects = raw->property(redirectsProperty).toStringList();
        answer.tooLarge = raw->property(tooLargeProperty).toBool();
        answer.overDeadline = raw->property(overDeadlineProperty).toBool();
        co_return answer;
    }

private:
    // Shared with every request in flight, so a reply never outlives its manager.
    std::shared_ptr<QNetworkAccessManager> manager_;
};

class QtWebSocketLink final : public QObject, public WebSocketLink
{
public:
    QtWebSocketLink(qint64 maxMessageBytes, Handlers handlers)
        : handlers_(std::move(handlers))
    {
        ws_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        ws_->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
        ws_->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
        connect(ws_, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            if (handlers_.text)
                handlers_.text(text);
        });
        connect(ws_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &b) {
            if (handlers_.binary)
                handlers_.binary(b.size());
        });
        connect(ws_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) {
                    if (handlers_.error)
                        handlers_.error(ws_->errorString());
                });
        connect(ws_, &QWebSocket::disconnected, this, [this] {
            if (handlers_.disconnected)
                handlers_.disconnected();
        });
    }

    void open(const QUrl &url, const HeaderList &headers) override
    {
        QNetworkRequest request(url);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        ws_->open(request);
    }

    void send(const QString &text) override { ws_->sendTextMessage(text); }

    void drop(bool graceful) override
    {
        // The handlers stay until this object goes: one of them may be running this very call.
        QObject::disconnect(ws_, nullptr, this, nullptr);
        if (graceful && ws_->state() == QAbstractSocket::ConnectedState) {
            connect(ws_, &QWebSocket::disconnected, this, &QObject::deleteLater);
            QTimer::singleShot(2000, this, [this] {
                ws_->abort();
                deleteLater();
            });
            ws_->close();
        } else {
            ws_->abort();
            deleteLater();
        }
    }

private:
    Handlers handlers_;
    QWebSocket *ws_;
};

// The network-state service over QNetworkInformation. Where no backend loads (a machine without
// NetworkManager), it reports a connection of unknown kind and never changes, so the
// application never believes it is offline because the platform cannot tell.
class QtNetworkState final : public QObject, public NetworkState
{
public:
    QtNetworkState()
    {
        if (!QNetworkInformation::loadDefaultBackend())
            return;
        auto *info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { notify(); });
        connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { notify(); });
    }

    std::vector<ConnectionKind> connectionKinds() override
    {
        auto *info = QNetworkInformation::instance();
        if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown)
            return {ConnectionKind::other};
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
            return {ConnectionKind::none};
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectionKind::ethernet};
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectionKind::wifi};
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectionKind::mobile};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectionKind::bluetooth};
        default:
            return {ConnectionKind::other};
        }
    }

    int subscribe(Listener listener) override
    {
        listeners_.emplace(++lastHandle_, std::move(listener));
        return lastHandle_;
    }

    void unsubscribe(int handle) override { listeners_.erase(handle); }

private:
    void notify()
    {
        const auto kinds = connectionKinds();
        auto copy = listeners_;
        for (auto &[handle, listener] : copy)
            if (listeners_.count(handle))
                listener(kinds);
    }

    std::map<int, Listener> listeners_;
    int lastHandle_ = 0;
};

class QtNetworkModule final : public NetworkModule
{
public:
    std::shared_ptr<HttpClient> httpClient() override { return std::make_shared<QtHttpClient>(); }

    WebSocketLink *webSocket(qint64 maxMessageBytes, WebSocketLink::Handlers handlers) override
    {
        return new QtWebSocketLink(maxMessageBytes, std::move(handlers));
    }

    void insistOnVerifiedPeers() override
    {
#if QT_CONFIG(ssl)
        // Start from the platform defaults and insist on peer verification, so that an earlier
        // change to the default configuration cannot leave verification switched off. The
        // trusted authorities stay the platform's own.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QSslConfiguration::setDefaultConfiguration(config);
#endif
    }
};

} // namespace

} // namespace cuewise

extern "C" Q_DECL_EXPORT cuewise::NetworkModule *cuewise_network_module()
{
    return new cuewise::QtNetworkModule;
}

extern "C" Q_DECL_EXPORT cuewise::NetworkState *cuewise_network_state()
{
    return new cuewise::QtNetworkState;
}
