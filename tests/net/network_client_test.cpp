// The shared HTTP client against a scripted responder: answers, every failure a caller can meet,
// and the connectivity check before anything is sent.
#include "net/connectivity_helper.h"
#include "net/network_client.h"

#include "base/wait_for.h"
#include "support/fake_network_state.h"
#include "support/scripted_http_server.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace cuewise {
namespace {

using test::ScriptedHttpServer;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

class NetworkClientTest : public ::testing::Test
{
protected:
    // Handed to the platform in SetUp, so each test steers what connectivity checks report by
    // setting its kinds.
    std::shared_ptr<test::FakeNetworkState> network = std::make_shared<test::FakeNetworkState>();
    ScriptedHttpServer server;

    void SetUp() override { Platform::setNetworkState(network); }
    // Clears the fake so later suites do not see this fixture's network state.
    void TearDown() override { Platform::setNetworkState(nullptr); }

    static NetworkClient::BaseOptions shortTimeouts(std::chrono::milliseconds t)
    {
        NetworkClient::BaseOptions options;
        // One value for all three phases, so whichever phase stalls ends at the same bound.
        options.connectTimeout = options.sendTimeout = options.receiveTimeout = t;
        return options;
    }

    // The failure of a request that must fail.
    NetError failure(NetworkClient &client, const std::string &path)
    {
        // Returns the NetError that the request throws; if the request succeeds, records a test
        // failure and returns a placeholder of kind unknown so the caller's checks still run.
        try {
            waitForTask(client.request(server.url(path)));
        } catch (const NetError &e) {
            return e;
        }
        ADD_FAILURE() << path << " did not fail";
        return NetError(NetError::Kind::unknown, "none");
    }
};

TEST_F(NetworkClientTest, DefaultTimeoutsAreTenSecondsEach)
{
    NetworkClient client;
    EXPECT_EQ(NetworkClient::timeout, 10s);
    EXPECT_EQ(client.options.connectTimeout, 10s);
    EXPECT_EQ(client.options.sendTimeout, 10s);
    EXPECT_EQ(client.options.receiveTimeout, 10s);
    EXPECT_EQ(client.options.method, "GET");
}

TEST_F(NetworkClientTest, AnsweredRequestCarriesEverything)
{
    server.on("/presenter", {200, R"({"data":[{"id":"p"}],"total":1})"});
    NetworkClient client;
    // Parameters are encoded, added to the address's own query, and never reinterpreted.
    const NetResponse response = waitForTask(
        client.request(server.url("/presenter?x=1"), {{"eventShortCode", "C&D =1"}, {"b", "ä"}}));
    ASSERT_EQ(server.requests.size(), 1u);
    // Added parameters follow the address's existing x=1 and come out ordered by name, so b
    // precedes eventShortCode although it was given second; ä becomes its UTF-8 bytes, and &,
    // space and = are percent-encoded.
    EXPECT_EQ(server.requests[0], "/presenter?x=1&b=%C3%A4&eventShortCode=C%26D%20%3D1");
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.statusMessage, "OK");
    EXPECT_EQ(response.data, Json::parse(R"({"data":[{"id":"p"}],"total":1})"));
    EXPECT_FALSE(response.isRedirect);
    EXPECT_TRUE(response.redirects.empty());
    EXPECT_EQ(response.requestOptions.method, "GET");
    EXPECT_EQ(response.requestOptions.url,
              server.url("/presenter?x=1&b=%C3%A4&eventShortCode=C%26D%20%3D1"));
    // The options echoed in the response keep the raw parameter values, while their url holds the
    // encoded form.
    EXPECT_EQ(response.requestOptions.queryParameters.at("eventShortCode"), "C&D =1");
    EXPECT_EQ(response.requestOptions.receiveTimeout, 10s);
    // Headers come back as a sequence of name and value pairs, so the check scans for the exact
    // pair.
    bool hasType = false;
    for (const auto &[name, value] : response.headers)
        hasType |= name == "Content-Type" && value == "application/json";
    EXPECT_TRUE(hasType);
}

TEST_F(NetworkClientTest, BodiesAreJsonOnlyWhenDeclaredSo)
{
    server.on("/text", {200, R"({"a":1})", "text/plain"});
    server.on("/charset", {200, R"({"a":1})", "application/json; charset=utf-8"});
    server.on("/broken", {200, R"({"a":)"});
    // A hundred nested arrays, which the client does not decode, so the body stays text.
    server.on("/deep", {200, QByteArray(100, '[') + QByteArray(100, ']')});
    server.on("/empty", {204, {}});
    NetworkClient client;
    // A text/plain body stays a JSON string even though its text is valid JSON, while a charset
    // parameter after application/json still counts as JSON.
    EXPECT_EQ(waitForTask(client.request(server.url("/text"))).data, Json(R"({"a":1})"));
    EXPECT_EQ(waitForTask(client.request(server.url("/charset"))).data, (Json{{"a", 1}}));
    // Undecodable or too deeply nested JSON stays text; the envelope reader then refuses it.
    const NetResponse broken = waitForTask(client.request(server.url("/broken")));
    EXPECT_TRUE(broken.data.is_string());
    EXPECT_THROW(broken.getApiresponse<int>([](const Json &) { return 0; }), ApiTypeError);
    EXPECT_TRUE(waitForTask(client.request(server.url("/deep"))).data.is_string());
    const NetResponse empty = waitForTask(client.request(server.url("/empty")));
    EXPECT_EQ(empty.statusCode, 204);
    // An empty 204 body decodes to JSON null, not to an empty string.
    EXPECT_TRUE(empty.data.is_null());
}

TEST_F(NetworkClientTest, FollowedRedirectsAreReported)
{
    ScriptedHttpServer::Reply moved{302, {}};
    moved.location = QByteArray::fromStdString(server.url("/b"));
    server.on("/a", moved);
    server.on("/b", {200, R"({"ok":true})"});
    NetworkClient client;
    const NetResponse response = waitForTask(client.request(server.url("/a")));
    EXPECT_EQ(response.data, (Json{{"ok", true}}));
    EXPECT_TRUE(response.isRedirect);
    // The redirect list holds each followed target, here the one hop to /b, and data comes from
    // the final answer.
    EXPECT_EQ(response.redirects, std::vector<std::string>{server.url("/b")});
}

// Statuses outside 200 to 299: the server's own message wins when there is one.
TEST_F(NetworkClientTest, BadResponsesUseTheServersMessageInOrder)
{
    struct Case
    {
        const char *path;
        int status;
        QByteArray body;
        QByteArray type;
        std::string message; // empty: the client's own bad-response text
    };
    // Traced order: a non-null message decides alone, so an empty one gives the default text
    // instead of falling through; a null one passes to errors.message, then to err.message. A
    // non-string message, an errors list, a top-level array, a body not declared as JSON and a
    // missing body all give the default.
    const Case cases[] = {
        {"/message", 404, R"({"message":"Event not found"})", "application/json",
         "Event not found"},
        {"/errors", 404, R"({"errors":{"message":"inner"}})", "application/json", "inner"},
        {"/null-message", 404, R"({"message":null,"errors":{"message":"inner"}})",
         "application/json", "inner"},
        {"/empty-message", 404, R"({"message":"","errors":{"message":"inner"}})",
         "application/json", ""},
        {"/err", 400, R"({"errors":{"message":null},"err":{"message":"from err"}})",
         "application/json", "from err"},
        {"/errors-first", 400, R"({"errors":{"message":"first"},"err":{"message":"second"}})",
         "application/json", "first"},
        {"/number", 403, R"({"message":5})", "application/json", ""},
        {"/errors-list", 403, R"({"errors":[{"message":"x"}]})", "application/json", ""},
        {"/array", 404, R"(["message"])", "application/json", ""},
        {"/plain", 404, R"({"message":"as text"})", "text/plain", ""},
        {"/no-body", 500, "", "", ""},
    };
    for (const Case &c : cases)
        server.on(c.path, {c.status, c.body, c.type});
    NetworkClient client;
    for (const Case &c : cases) {
        // Each case must fail as badResponse with the response still attached and its status
        // matching.
        const NetError error = failure(client, c.path);
        EXPECT_EQ(error.kind, NetError::Kind::badResponse) << c.path;
        ASSERT_TRUE(error.response) << c.path;
        EXPECT_EQ(error.response->statusCode, c.status) << c.path;
        // The default text is "Bad response: HTTP status", then the code and the reason phrase the
        // scripted server sends for it.
        if (c.message.empty())
            EXPECT_EQ(error.what(), "Bad response: HTTP status " + std::to_string(c.status) + " " +
                                        ScriptedHttpServer::reason(c.status).toStdString())
                << c.path;
        else
            EXPECT_EQ(error.what(), c.message) << c.path;
    }
}

TEST_F(NetworkClientTest, NoNetworkFailsBeforeSendingAnything)
{
    server.on("/a", {200, "{}"});
    // With none listed beside wifi the check reports no connectivity, and the request is refused
    // before any connection is opened, as the empty request log below shows.
    network->kinds = {ConnectionKind::wifi, ConnectionKind::none};
    NetworkClient client;
    EXPECT_FALSE(waitForTask(ConnectivityHelper::hasConnectivity()));
    try {
        waitForTask(client.request(server.url("/a")));
        ADD_FAILURE() << "no ExceptionNoInternet";
    } catch (const ExceptionNoInternet &e) {
        // what() prefixes the text with "MessageException: ", while message() holds it bare.
        EXPECT_STREQ(e.what(), "MessageException: Network fail, please check your network");
        EXPECT_EQ(e.message(), "Network fail, please check your network");
    }
    EXPECT_TRUE(server.requests.empty());

    // The same client works once the fake reports ethernet, so nothing from the refused call
    // lingers.
    network->kinds = {ConnectionKind::ethernet};
    EXPECT_TRUE(waitForTask(ConnectivityHelper::hasConnectivity()));
    EXPECT_EQ(waitForTask(client.request(server.url("/a"))).statusCode, 200);
}

// A server that accepts and never answers, and one that stops half-way through the body.
TEST_F(NetworkClientTest, StalledServerTimesOut)
{
    ScriptedHttpServer::Reply half{200, R"({"data":[1,2,3,4,5,6]})"};
    // The /half reply sends headers and part of the body before stalling, so the timeout must also
    // cover the body, not only the wait for headers.
    half.stallInBody = true;
    server.on("/silent", ScriptedHttpServer::Reply::stalled());
    server.on("/half", half);
    NetworkClient client(shortTimeouts(150ms));
    for (const char *path : {"/silent", "/half"}) {
        const NetError error = failure(client, path);
        EXPECT_EQ(error.kind, NetError::Kind::timeout) << path;
        EXPECT_FALSE(error.response) << path;
    }
    // Both requests reached the server, so these are timeouts after connecting, not refusals.
    EXPECT_EQ(server.requests.size(), 2u);
}

// An answer far over the limit is refused with a plain reason, and nothing crashes on the way.
TEST_F(NetworkClientTest, AnswerOverTheLimitFailsAsTooLarge)
{
    // 40 MiB of text; it fails as connectionError naming the size, with no response attached, even
    // though the status is 200.
    server.on("/big", {200, QByteArray(40 * 1024 * 1024, 'x'), "text/plain"});
    server.on("/small", {200, R"({"ok":true})"});
    NetworkClient client;
    const NetError error = failure(client, "/big");
    EXPECT_EQ(error.kind, NetError::Kind::connectionError);
    EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos) << error.what();
    EXPECT_FALSE(error.response);
    // The client still answers afterwards.
    EXPECT_EQ(waitForTask(client.request(server.url("/small"))).data, Json({{"ok", true}}));
}

TEST_F(NetworkClientTest, RefusedConnectionAndBadAddressesAreConnectionErrors)
{
    // The probe server is destroyed at the end of the block, leaving a local port that had just
    // been free and now has no listener.
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    NetworkClient client;
    // A refused connection, text that is no URL, a non-HTTP scheme and an empty string all surface
    // as connectionError with no response.
    for (const std::string &url :
         {"http://127.0.0.1:" + std::to_string(closedPort) + "/a", std::string("not a url"),
          std::string("file:///etc/passwd"), std::string("")}) {
        try {
            waitForTask(client.request(url));
            ADD_FAILURE() << url << " did not fail";
        } catch (const NetError &e) {
            EXPECT_EQ(e.kind, NetError::Kind::connectionError) << url;
            EXPECT_FALSE(e.response);
        }
    }
}

} // namespace
} // namespace cuewise
