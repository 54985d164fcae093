#include "net/network_client.h"

#include "base/json_depth.h"
#include "net/connectivity_helper.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace cuewise {

namespace {

using Json = nlohmann::ordered_json;

// Deepest nesting accepted in a body: the parser is iterative but later readers recurse.
constexpr int maxJsonDepth = 64;

bool declaresJson(const QNetworkReply &reply)
{
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    const QString mime = type.section(';', 0, 0).trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json");
}

// The body as JSON when declared so and well formed; otherwise its text; null when empty.
Json decodeBody(const QNetworkReply &reply, const QByteArray &body)
{
    if (body.isEmpty())
        return nullptr;
    if (declaresJson(reply)) {
        const std::string_view text(body.constData(), std::size_t(body.size()));
        if (!jsonNestsDeeper(text, maxJsonDepth)) {
            Json value = Json::parse(text.begin(), text.end(), nullptr, false);
            if (!value.is_discarded())
                return value;
        }
    }
    // Through QString so that invalid UTF-8 becomes replacement characters, never bad JSON text.
    return QString::fromUtf8(body).toStdString();
}

// Errors that Qt derives from the HTTP status or the redirects, as opposed to the transfer.
bool fromStatus(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::TooManyRedirectsError ||
           error == QNetworkReply::InsecureRedirectError;
}

const Json *nonNull(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string encodeQuery(const std::string &base, const std::map<std::string, std::string> &params)
{
    std::string query = base;
    for (const auto &[key, value] : params) {
        if (!query.empty())
            query += '&';
        query += QUrl::toPercentEncoding(QString::fromStdString(key)).toStdString();
        query += '=';
        query += QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
    }
    return query;
}

int clampMs(std::chrono::milliseconds ms)
{
    return int(std::clamp<long long>(ms.count(), 1, std::numeric_limits<int>::max()));
}

// The address to send to: an http or https URL with a host, the parameters added to its query.
QUrl requestAddress(const std::string &url, const std::map<std::string, std::string> &params)
{
    QUrl address(QString::fromStdString(url));
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != "http" && scheme != "https") || address.host().isEmpty())
        throw NetError(NetError::Kind::connectionError, "Invalid URL: " + url);
    if (!params.empty())
        address.setQuery(QString::fromStdString(
                             encodeQuery(address.query(QUrl::FullyEncoded).toStdString(), params)),
                         QUrl::StrictMode);
    return address;
}

RequestOptions sentOptions(const NetworkClient::BaseOptions &options, const QUrl &address,
                           std::map<std::string, std::string> queryParameters)
{
    RequestOptions sent;
    sent.method = options.method;
    sent.url = address.toString(QUrl::FullyEncoded).toStdString();
    sent.queryParameters = std::move(queryParameters);
    sent.connectTimeout = options.connectTimeout;
    sent.sendTimeout = options.sendTimeout;
    sent.receiveTimeout = options.receiveTimeout;
    return sent;
}

QNetworkRequest buildRequest(const QUrl &address, const NetworkClient::BaseOptions &options)
{
    QNetworkRequest request(address);
    // Qt has one time-out for "no progress": it covers connecting, sending and receiving.
    request.setTransferTimeout(
        clampMs(std::min({options.connectTimeout, options.sendTimeout, options.receiveTimeout})));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    return request;
}

// Frees through the event loop. A request resumes inside its reply's signals, and a time-out or an
// abort finishes the reply and then goes on using it: freeing the reply (or its manager, which
// owns it) there would pull it from under Qt.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// One request in flight and what its reply reported while running.
struct Transfer
{
    std::shared_ptr<QNetworkAccessManager> manager;
    std::unique_ptr<QNetworkReply, DeleteLater> reply;
};

// Set on the reply itself: a handler writing into the waiting coroutine's frame could outlive it.
constexpr const char *tooLargeProperty = "cuewiseTooLarge";
constexpr const char *redirectsProperty = "cuewiseRedirects";

// Sends the request and waits until its reply finishes; a body over the limit aborts it.
QCoro::Task<void> send(Transfer &transfer, const QNetworkRequest &request)
{
    transfer.reply.reset(transfer.manager->get(request));
    QNetworkReply *reply = transfer.reply.get();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &to) {
        QStringList seen = reply->property(redirectsProperty).toStringList();
        seen.push_back(to.toString(QUrl::FullyEncoded));
        reply->setProperty(redirectsProperty, seen);
    });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            if (reply->property(tooLargeProperty).toBool())
                return;
            if (received > NetworkClient::maxBodyBytes || total > NetworkClient::maxBodyBytes) {
                reply->setProperty(tooLargeProperty, true);
                // Queued: aborting here finishes the reply, and so resumes and
                // ends the waiting request, inside this very signal.
                QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        });
    co_await reply;
}

// The error of a transfer that got no answer; none when an answer came, whatever its status.
std::optional<NetError> transferError(const QNetworkReply &reply, bool tooLarge, int timeoutMs)
{
    const QNetworkReply::NetworkError error = reply.error();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (tooLarge)
        return NetError(NetError::Kind::connectionError,
                        "Connection error: the answer is too large (over " +
                            std::to_string(NetworkClient::maxBodyBytes) + " bytes)");
    if (error == QNetworkReply::NoError || (status.isValid() && fromStatus(error)))
        return std::nullopt;
    // Qt ends a transfer that made no progress within its time-out as cancelled; nothing else
    // cancels a request here.
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return NetError(NetError::Kind::timeout,
                        "Timeout: no progress within " + std::to_string(timeoutMs) + " ms");
    return NetError(NetError::Kind::connectionError,
                    "Connection error: " + reply.errorString().toStdString());
}

NetResponse decodeReply(Transfer &transfer, RequestOptions sent)
{
    QNetworkReply &reply = *transfer.reply;
    std::vector<std::string> redirects;
    for (const QString &to : reply.property(redirectsProperty).toStringList())
        redirects.push_back(to.toStdString());
    NetResponse response;
    response.data = decodeBody(reply, reply.readAll());
    for (const auto &[name, value] : reply.rawHeaderPairs())
        response.headers.emplace_back(name.toStdString(), value.toStdString());
    response.isRedirect = !redirects.empty();
    response.redirects = std::move(redirects);
    response.requestOptions = std::move(sent);
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.statusMessage =
        reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
    return response;
}

} // namespace

NetworkClient::NetworkClient()
    : NetworkClient(BaseOptions{})
{}

NetworkClient::NetworkClient(BaseOptions options)
    : options(std::move(options))
    , manager_(new QNetworkAccessManager, DeleteLater())
{}

NetworkClient::~NetworkClient() = default;

NetError NetworkClient::responseInterceptor(NetError error)
{
    if (!error.response || !error.response->data.is_object())
        return error;
    const Json &body = error.response->data;
    const Json *message = nonNull(body, "message");
    for (const char *inner : {"errors", "err"}) {
        if (message)
            break;
        const Json *object = nonNull(body, inner);
        if (object && object->is_object())
            message = nonNull(*object, "message");
    }
    if (message && message->is_string() && !message->get<std::string>().empty())
        return NetError(NetError::Kind::badResponse, message->get<std::string>(), error.response);
    return error;
}

QCoro::Task<NetResponse> NetworkClient::request(std::string url,
                                                std::map<std::string, std::string> queryParameters)
{
    if (!co_await ConnectivityHelper::hasConnectivity())
        throw ExceptionNoInternet();

    const QUrl address = requestAddress(url, queryParameters);
    RequestOptions sent = sentOptions(options, address, std::move(queryParameters));
    const QNetworkRequest request = buildRequest(address, options);

    Transfer transfer;
    // Keeps the manager alive until this request is over, whatever happens to the client.
    transfer.manager = manager_;
    co_await send(transfer, request);
    if (auto error =
            transferError(*transfer.reply, transfer.reply->property(tooLargeProperty).toBool(),
                          request.transferTimeout()))
        throw *error;

    NetResponse response = decodeReply(transfer, std::move(sent));
    if (response.statusCode >= 200 && response.statusCode <= 299)
        co_return response;
    const std::string text = "Bad response: HTTP status " + std::to_string(response.statusCode) +
                             (response.statusMessage.empty() ? "" : " " + response.statusMessage);
    throw responseInterceptor(NetError(NetError::Kind::badResponse, text,
                                       std::make_shared<const NetResponse>(std::move(response))));
}

} // namespace cuewise
