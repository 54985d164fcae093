#pragma once

#include "net/net_errors.h"
#include "net/net_response.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace cuewise {

class HttpClient;

// The shared HTTP client of the cloud services: plain GET requests answering JSON. Nothing is
// retried and nothing is shown to the user; callers decide.
class NetworkClient
{
public:
    // Connection, send and receive time-out of every request.
    static constexpr std::chrono::milliseconds timeout{10000};

    struct BaseOptions
    {
        std::chrono::milliseconds connectTimeout = NetworkClient::timeout;
        std::chrono::milliseconds sendTimeout = NetworkClient::timeout;
        std::chrono::milliseconds receiveTimeout = NetworkClient::timeout;
        std::string method = "GET";
    };

    // Largest body accepted; a longer answer fails as a connection error.
    static constexpr long long maxBodyBytes = 16ll * 1024 * 1024;

    NetworkClient();
    // Tests shorten the time-outs.
    explicit NetworkClient(BaseOptions options);
    ~NetworkClient();
    NetworkClient(const NetworkClient &) = delete;
    NetworkClient &operator=(const NetworkClient &) = delete;

    const BaseOptions options;

    // Checks connectivity first (ExceptionNoInternet, nothing sent), then sends a GET with the
    // query parameters added to the address's query. A status of 200 to 299 answers; anything
    // else throws NetError (see responseInterceptor for the message of a bad response).
    QCoro::Task<NetResponse> request(std::string url,
                                     std::map<std::string, std::string> queryParameters = {});

    // The error a failed request ends in: when the failure carries an answer whose body is a
    // JSON object with a non-empty message ("message", else "errors"."message", else
    // "err"."message", each looked at only while none was found), a bad-response error with that
    // message and the answer; otherwise the error as it came.
    static NetError responseInterceptor(NetError error);

private:
    // Keeps its connections between requests; shared with every request in flight.
    std::shared_ptr<HttpClient> client_;
};

} // namespace cuewise
