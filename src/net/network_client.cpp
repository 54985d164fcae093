#include "net/network_client.h"

#include "base/json_depth.h"
#include "base/network_module.h"
#include "net/connectivity_helper.h"

#include <QUrl>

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

bool declaresJson(const HttpAnswer &answer)
{
    const QString mime = answer.contentType.section(';', 0, 0).trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json");
}

// The body as JSON when declared so and well formed; otherwise its text; null when empty.
Json decodeBody(const HttpAnswer &answer)
{
    const QByteArray &body = answer.body;
    if (body.isEmpty())
        return nullptr;
    if (declaresJson(answer)) {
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

HttpGet buildRequest(const QUrl &address, const NetworkClient::BaseOptions &options)
{
    HttpGet request;
    request.url = address;
    // Qt has one time-out for "no progress": it covers connecting, sending and receiving.
    request.transferTimeoutMs =
        clampMs(std::min({options.connectTimeout, options.sendTimeout, options.receiveTimeout}));
    request.onlySafeRedirects = true;
    request.headers.emplace_back("Accept", "application/json");
    request.maxBodyBytes = NetworkClient::maxBodyBytes;
    return request;
}

// The error of a transfer that got no answer; none when an answer came, whatever its status.
std::optional<NetError> transferError(const HttpAnswer &answer, int timeoutMs)
{
    if (answer.tooLarge)
        return NetError(NetError::Kind::connectionError,
                        "Connection error: the answer is too large (over " +
                            std::to_string(NetworkClient::maxBodyBytes) + " bytes)");
    if (answer.failure == HttpAnswer::Failure::none ||
        (answer.status && answer.failure == HttpAnswer::Failure::fromStatus))
        return std::nullopt;
    // Qt ends a transfer that made no progress within its time-out as cancelled; nothing else
    // cancels a request here.
    if (answer.failure == HttpAnswer::Failure::cancelled)
        return NetError(NetError::Kind::timeout,
                        "Timeout: no progress within " + std::to_string(timeoutMs) + " ms");
    return NetError(NetError::Kind::connectionError,
                    "Connection error: " + answer.errorString.toStdString());
}

NetResponse decodeReply(const HttpAnswer &answer, RequestOptions sent)
{
    std::vector<std::string> redirects;
    for (const QString &to : answer.redirects)
        redirects.push_back(to.toStdString());
    NetResponse response;
    response.data = decodeBody(answer);
    for (const auto &[name, value] : answer.headers)
        response.headers.emplace_back(name.toStdString(), value.toStdString());
    response.isRedirect = !redirects.empty();
    response.redirects = std::move(redirects);
    response.requestOptions = std::move(sent);
    response.statusCode = answer.status.value_or(0);
    response.statusMessage = answer.reason.toStdString();
    return response;
}

} // namespace

NetworkClient::NetworkClient()
    : NetworkClient(BaseOptions{})
{}

NetworkClient::NetworkClient(BaseOptions options)
    : options(std::move(options))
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
    const HttpGet request = buildRequest(address, options);
    // Made on the first request, so a client that never sends loads no network. It stays alive
    // until this request is over, whatever happens to this object.
    if (!client_)
        client_ = networkModule().httpClient();
    const std::shared_ptr<HttpClient> client = client_;
    const HttpAnswer answer = co_await client->get(request);
    if (auto error = transferError(answer, request.transferTimeoutMs))
        throw *error;

    NetResponse response = decodeReply(answer, std::move(sent));
    if (response.statusCode >= 200 && response.statusCode <= 299)
        co_return response;
    const std::string text = "Bad response: HTTP status " + std::to_string(response.statusCode) +
                             (response.statusMessage.empty() ? "" : " " + response.statusMessage);
    throw responseInterceptor(NetError(NetError::Kind::badResponse, text,
                                       std::make_shared<const NetResponse>(std::move(response))));
}

} // namespace cuewise
