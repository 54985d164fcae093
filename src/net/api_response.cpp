/*
 * Checks the cloud API's envelope member by member without converting anything: ApiError reads the
 * "err" object, checkEnvelope checks members that are not kept and returns "total", and dataArray
 * hands "data" to ApiResponse for its records. A null member is treated as absent throughout, and
 * any type mismatch is thrown as ApiTypeError naming the member.
 */
#include "net/api_response.h"

namespace cuewise {

namespace {

using Json = nlohmann::ordered_json;

// Null counts as absent, so {"total": null} gives 0 just like a missing total.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw ApiTypeError(std::string("The API response's \"") + key + "\" is not " + expected);
}

} // namespace

Json ApiError::toJson() const
{
    Json json;
    json["hasError"] = hasError;
    json["message"] = message;
    return json;
}

void ApiError::fromJson(const Json &json)
{
    if (!json.is_object())
        throw ApiTypeError("The API error is not a JSON object");
    // Defaults are restored first so a reused object keeps nothing from an earlier read.
    hasError = true;
    message.clear();
    if (const Json *value = member(json, "hasError")) {
        if (!value->is_boolean())
            wrongType("err.hasError", "a boolean");
        hasError = value->get<bool>();
    }
    if (const Json *value = member(json, "message")) {
        if (!value->is_string())
            wrongType("err.message", "text");
        message = value->get<std::string>();
    }
}

namespace apijson {

std::int64_t checkEnvelope(const Json &json)
{
    if (const Json *value = member(json, "isNew"); value && !value->is_boolean())
        wrongType("isNew", "a boolean");
    for (const char *key : {"message", "version"})
        if (const Json *value = member(json, key); value && !value->is_string())
            wrongType(key, "text");
    if (const Json *value = member(json, "err")) {
        // Read only to check its types; an error whose hasError is true is not thrown here.
        ApiError error;
        error.fromJson(*value);
    }
    const Json *total = member(json, "total");
    if (!total)
        return 0;
    if (!total->is_number_integer())
        wrongType("total", "an integer");
    return total->get<std::int64_t>();
}

const Json *dataArray(const Json &json)
{
    const Json *value = member(json, "data");
    if (value && !value->is_array())
        wrongType("data", "an array");
    return value;
}

} // namespace apijson

} // namespace cuewise
