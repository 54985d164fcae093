#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace cuewise {

class NetResponse;

// A failure that carries a message text. Its text form (`what`) is "MessageException: " and the
// message.
class MessageException : public std::runtime_error
{
public:
    explicit MessageException(std::string message);
    const std::string &message() const { return message_; }

private:
    std::string message_;
};

// Thrown before anything is sent when the platform reports no network.
class ExceptionNoInternet : public MessageException
{
public:
    ExceptionNoInternet();
    static constexpr const char *text = "Network fail, please check your network";
};

// The HTTP client's own failures. A bad response carries the answer it came with.
class NetError : public std::runtime_error
{
public:
    enum class Kind {
        connectionError, // refused, name not found, TLS failure, reset
        timeout,         // no connection, or no progress sending or receiving, within the time-out
        badResponse,     // a status outside 200 to 299
        unknown,
    };

    NetError(Kind kind, const std::string &message,
             std::shared_ptr<const NetResponse> response = {});

    Kind kind;
    std::shared_ptr<const NetResponse> response; // set for bad responses
};

// "data" of an envelope that is not an array, a member of the wrong JSON type, a body that is
// not a JSON object: the envelope reader refuses instead of converting.
class ApiTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace cuewise
