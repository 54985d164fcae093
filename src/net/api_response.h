#pragma once

#include "net/net_errors.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cuewise {

// The "err" member of the cloud API's envelope.
class ApiError
{
public:
    using Json = nlohmann::ordered_json;

    bool hasError = true;
    std::string message;

    // {"hasError", "message"}.
    Json toJson() const;
    // Absent or null members keep their defaults (true, ""); any other type throws ApiTypeError.
    void fromJson(const Json &json);
};

namespace apijson {
// Checks the members an envelope must type correctly even though they are not kept ("isNew",
// "message", "version", "err"), and returns "total" (0 when absent). Throws ApiTypeError.
std::int64_t checkEnvelope(const nlohmann::ordered_json &json);
// "data" when it is an array, nullptr when absent or null; throws ApiTypeError otherwise.
const nlohmann::ordered_json *dataArray(const nlohmann::ordered_json &json);
} // namespace apijson

// The envelope in which the cloud API wraps a list of records: the records, built one by one by
// the caller's builder, and the "total" the server reports.
template<class T>
class ApiResponse
{
public:
    using Json = nlohmann::ordered_json;
    using Builder = std::function<T(const Json &)>;

    explicit ApiResponse(Builder builder)
        : builder(std::move(builder))
    {}

    std::vector<T> data;
    std::int64_t total = 0;
    Builder builder;

    // Fills total and the records from an envelope object. Null elements of "data" are skipped;
    // any other element must be an object. A wrong type anywhere throws ApiTypeError (the
    // builder's own failures pass on as they come).
    void fromJson(const Json &json)
    {
        if (!json.is_object())
            throw ApiTypeError("The API response is not a JSON object");
        total = apijson::checkEnvelope(json);
        const Json *list = apijson::dataArray(json);
        if (!list)
            return;
        for (const Json &element : *list) {
            if (element.is_null())
                continue;
            if (!element.is_object())
                throw ApiTypeError("An element of the API response's \"data\" is not an object");
            data.push_back(builder(element));
        }
    }
};

} // namespace cuewise
