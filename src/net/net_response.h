#pragma once

#include "net/api_response.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cuewise {

// What was sent: the method, the address with its query, and the client's time-outs.
struct RequestOptions
{
    std::string method = "GET";
    std::string url; // as sent, query parameters included
    std::map<std::string, std::string> queryParameters;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
};

// One answered request, as the HTTP client hands it to its caller.
class NetResponse
{
public:
    using Json = nlohmann::ordered_json;

    // The decoded body when the server declared JSON content; otherwise the body as text, or
    // null when there was none.
    Json data;
    std::vector<std::pair<std::string, std::string>> headers; // as received, in order
    bool isRedirect = false;
    std::vector<std::string> redirects; // the addresses redirected to, in order
    RequestOptions requestOptions;
    int statusCode = 0;
    std::string statusMessage;

    // Reads the body as the API's envelope of records made by `builder`. The body must be a
    // JSON object; wrong types throw ApiTypeError.
    template<class T>
    ApiResponse<T> getApiresponse(typename ApiResponse<T>::Builder builder) const
    {
        ApiResponse<T> response(std::move(builder));
        if (!data.is_object())
            throw ApiTypeError("The response body is not a JSON object");
        response.fromJson(data);
        return response;
    }
};

} // namespace cuewise
