// The cloud API's envelope: records built in order, nulls skipped, "total" kept, wrong types
// refused rather than converted; the error object and the exceptions' texts.
#include "net/api_response.h"
#include "net/net_response.h"

#include <gtest/gtest.h>

namespace cuewise {
namespace {

using Json = nlohmann::ordered_json;

// Builds one record; at() throws nlohmann out_of_range when "name" is absent, which
// BuilderFailuresPassOn expects to pass through unchanged.
std::string nameOf(const Json &json)
{
    return json.at("name").get<std::string>();
}

// Wraps the parsed body in a NetResponse and reads the envelope with nameOf as the record builder.
ApiResponse<std::string> read(const char *text)
{
    NetResponse response;
    response.data = Json::parse(text);
    return response.getApiresponse<std::string>(&nameOf);
}

TEST(ApiResponseTest, RecordsTotalAndDefaults)
{
    struct Case
    {
        const char *body;
        std::vector<std::string> names;
        std::int64_t total;
    };
    // Null entries in data are skipped while order is kept: [null,b,null,a] yields {"b","a"}; an
    // all-null envelope gives an empty list and total 0.
    const Case cases[] = {
        {R"({})", {}, 0},
        {R"({"data":null,"total":null,"isNew":null,"message":null,"version":null,"err":null})",
         {},
         0},
        {R"({"data":[null,{"name":"b"},null,{"name":"a"}],"total":2})", {"b", "a"}, 2},
        // "total" is what the server says, not a count.
        {R"({"total":7,"data":[{"name":"x"}],"isNew":true,"message":"ok","version":"1",
            "err":{"hasError":false,"message":""}})",
         {"x"},
         7},
    };
    for (const Case &c : cases) {
        const ApiResponse<std::string> envelope = read(c.body);
        EXPECT_EQ(envelope.data, c.names) << c.body;
        EXPECT_EQ(envelope.total, c.total) << c.body;
    }
}

TEST(ApiResponseTest, WrongTypesAreRefused)
{
    // Each body has a field of the wrong JSON type, or is not an object at all; each one must
    // raise ApiTypeError, for example "2" as a string or 2.0 as a float for total.
    for (const char *body : {
             R"({"data":{}})",
             R"({"data":[1]})",
             R"({"data":[[]]})",
             R"({"total":"2"})",
             R"({"total":2.0})",
             R"({"isNew":0})",
             R"({"message":5})",
             R"({"version":1})",
             R"({"err":"bad"})",
             R"({"err":{"hasError":"yes"}})",
             R"({"err":{"message":false}})",
             R"([])",
             R"("text")",
             R"(null)",
         }) {
        EXPECT_THROW(read(body), ApiTypeError) << body;
    }
}

TEST(ApiResponseTest, BuilderFailuresPassOn)
{
    EXPECT_THROW(read(R"({"data":[{"other":1}]})"), nlohmann::json::out_of_range);
}

TEST(ApiResponseTest, ApiErrorDefaultsAndRoundTrip)
{
    ApiError error;
    // An empty object leaves hasError true and message empty.
    error.fromJson(Json::object());
    EXPECT_TRUE(error.hasError);
    EXPECT_EQ(error.message, "");
    error.fromJson(Json{{"hasError", false}, {"message", "m"}});
    // toJson writes hasError before message, and reading that back restores both fields.
    EXPECT_EQ(error.toJson().dump(), R"({"hasError":false,"message":"m"})");
    ApiError copy;
    copy.fromJson(error.toJson());
    EXPECT_FALSE(copy.hasError);
    EXPECT_EQ(copy.message, "m");
}

TEST(ApiResponseTest, ExceptionTexts)
{
    const MessageException plain("boom");
    // what() adds the "MessageException: " prefix, while message() returns the bare text.
    EXPECT_STREQ(plain.what(), "MessageException: boom");
    EXPECT_EQ(plain.message(), "boom");
    const ExceptionNoInternet none;
    EXPECT_STREQ(none.what(), "MessageException: Network fail, please check your network");
    // Through a base reference, message() still gives the derived class's text.
    const MessageException &asBase = none;
    EXPECT_EQ(asBase.message(), "Network fail, please check your network");
}

} // namespace
} // namespace cuewise
