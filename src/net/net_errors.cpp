/*
 * Constructs the network error types: MessageException prefixes its what text while keeping the
 * bare message, ExceptionNoInternet carries its fixed text, and NetError keeps its kind and
 * answer.
 */
#include "net/net_errors.h"

#include "net/net_response.h"

namespace cuewise {

MessageException::MessageException(std::string message)
    : std::runtime_error("MessageException: " + message)
    , message_(std::move(message))
{}

ExceptionNoInternet::ExceptionNoInternet()
    : MessageException(text)
{}

NetError::NetError(Kind kind, const std::string &message,
                   std::shared_ptr<const NetResponse> response)
    : std::runtime_error(message)
    , kind(kind)
    , response(std::move(response))
{}

} // namespace cuewise
