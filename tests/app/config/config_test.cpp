/*
 * Tests configuration startup. setupAppConfigWith loads the bundled JSON asset into a document
 * store under a per-test documents directory and registers an AppConfigService.
 * setDefaultSocketUrl and setDefaultDeviceUUID then derive default keys from what was stored. The
 * fixture's start() repeats that sequence to imitate a process restart over the same database
 * file, so the tests can check which values survive. The loadFromWeb tests use a small loopback
 * TCP responder and check that only a 200 answer holding an acceptable object is merged, and that
 * oversized, slow and malformed answers fail.
 */
#include "app/config/app_config_service.h"
#include "app/config/device_info_helper.h"
#include "app/config/file_helper.h"
#include "app/config/version_service.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/service_registry.h"
#include "base/wait_for.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace cuewise {
namespace {

using Json = nlohmann::ordered_json;

// Each test gets its own directory, named after the test, under CUEWISE_DOCUMENTS_DIR or /tmp. For
// example, /tmp/config/FirstStartHoldsTheAssetAndTheProgramsOwnKeys. The directory is wiped first,
// so every test starts without a database.
class ConfigTest : public ::testing::Test
{
protected:
    std::string docs;
    std::shared_ptr<AppConfigService> service;
    std::string asset = FileHelper::loadAsset("assets/json/app_config.json").value();

    void SetUp() override
    {
        const char *base = std::getenv("CUEWISE_DOCUMENTS_DIR");
        docs = (std::filesystem::path(base && *base ? base : "/tmp") / "config" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .string();
        std::filesystem::remove_all(docs);
        locator().reset();
        // The responders below are on the loopback interface; no proxy stands between.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void TearDown() override
    {
        // The service is released before the registry is reset, so nothing still holds it once the
        // test ends.
        service.reset();
        locator().reset();
    }

    // One start of the application as far as the configuration goes; the previous run's service
    // and database are let go first, as when a process ends.
    void start(std::optional<std::string> assetText = std::nullopt)
    {
        // The old service is let go before setup runs again, so two services are never open on one
        // database file. The two default steps come after setup because they read the stored
        // configuration.
        service.reset();
        locator().reset();
        waitForTask(setupAppConfigWith(docs, assetText ? *assetText : asset));
        service = locator().get<AppConfigService>();
        waitForTask(setDefaultSocketUrl(*service));
        waitForTask(setDefaultDeviceUUID(*service));
    }

    // Deleting this file imitates a device whose stored configuration is gone.
    std::string dbPath() const { return docs + "/app_config/app_config_docstore.db"; }
};

TEST_F(ConfigTest, FirstStartHoldsTheAssetAndTheProgramsOwnKeys)
{
    LogCapture capture;
    start();
    Json expected = Json::parse(asset);
    Json &config = service->appConfigMap();
    const std::string uuid = config.at("_deviceUUID").get<std::string>();
    expected["_applicationDocumentsDirectoryPath"] = docs;
    expected["_deviceUUID"] = uuid;
    expected["defaultSocketUrl"] = expected["socketUrl"];
    expected["defaultDeviceUUID"] = uuid;
    // The configuration equals the asset plus four keys: the documents path, a generated version-4
    // UUID, and defaults copied from socketUrl and the UUID.
    EXPECT_EQ(config, expected);
    EXPECT_TRUE(std::regex_match(
        uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(service->deviceUUID(), uuid);

    // One record per key, in the order the keys were first saved.
    const auto records = service->store->store().find();
    // One record per key means no key was stored twice.
    ASSERT_EQ(records.size(), config.size());
    std::vector<std::string> keys;
    for (const auto &record : records)
        keys.push_back(record.value["key"].get<std::string>());
    std::vector<std::string> configKeys;
    for (const auto &[key, value] : config.items())
        configKeys.push_back(key);
    EXPECT_EQ(keys, configKeys);

    EXPECT_TRUE(capture.contains("socketUrl:" + expected["socketUrl"].get<std::string>() +
                                 " defaultSocketUrl:" + expected["socketUrl"].get<std::string>()));
    EXPECT_TRUE(capture.contains("deviceUUID:" + uuid + " defaultDeviceUUID:" + uuid));
}

TEST_F(ConfigTest, AssetWithoutSocketUrlGetsTheBuiltInDefault)
{
    // With no socketUrl in the asset, reading it falls back to the built-in value at once.
    // defaultSocketUrl, however, appears only after a second start.
    start(R"({"alwaysOnTop":true})");
    EXPECT_EQ(service->socketUrl(), AppConfigService::builtInSocketUrl());
    EXPECT_EQ(service->defaultSocketUrl(), std::nullopt); // only from the next start on
    EXPECT_EQ(AppConfigService::builtInSocketUrl().rfind("https://", 0), 0u);
    EXPECT_NE(AppConfigService::builtInSocketUrl().find("/com.larkspire.timer"), std::string::npos);
    start(R"({"alwaysOnTop":true})");
    EXPECT_EQ(service->defaultSocketUrl(), AppConfigService::builtInSocketUrl());
}

TEST_F(ConfigTest, ProgramWritesSurviveRestartsOverTheAsset)
{
    start();
    const std::string uuid = service->deviceUUID();
    service->write("alwaysOnTop", false);
    service->write("eventId", "E1");
    // Values written by the program win over the asset on restart, while a key that exists only in
    // the new asset is added to the store.
    start(R"({"alwaysOnTop":true,"newKey":1})");
    EXPECT_EQ(service->read("alwaysOnTop"), Json(false));
    EXPECT_EQ(service->read("eventId"), Json("E1"));
    EXPECT_EQ(service->deviceUUID(), uuid);
    EXPECT_EQ(service->store->getAsMap()["newKey"], 1); // a key new in the asset reaches the file

    // Without the database file, a new UUID is generated and the asset's value comes back.
    std::filesystem::remove(dbPath());
    start();
    EXPECT_NE(service->deviceUUID(), uuid);
    EXPECT_EQ(service->read("alwaysOnTop"), Json(true));
}

TEST_F(ConfigTest, WritingAKeyAgainUpdatesItsOneRecord)
{
    start();
    const auto count = service->store->store().find().size();
    service->write("deviceName", "Room A");
    const auto first = service->store->_findFirstRecordByKey("deviceName");
    service->write("deviceName", "Room B");
    // Writing the same key twice adds one record in total; the second write updates the first
    // record under the same key.
    EXPECT_EQ(service->store->store().find().size(), count + 1);
    EXPECT_EQ(service->store->_findFirstRecordByKey("deviceName")->key, first->key);
    start();
    EXPECT_EQ(service->read("deviceName"), Json("Room B"));
}

TEST_F(ConfigTest, BadAssetStopsTheStart)
{
    // A JSON value that is not an object gives runtime_error, while unparseable text gives the
    // parser's own exception. In neither case is a service registered.
    EXPECT_THROW(waitForTask(setupAppConfigWith(docs, "[1]")), std::runtime_error);
    locator().reset();
    EXPECT_THROW(waitForTask(setupAppConfigWith(docs, "{")), nlohmann::json::parse_error);
    EXPECT_FALSE(locator().isRegistered<AppConfigService>());
}

TEST_F(ConfigTest, ValuesOfTheWrongTypeFailTheirReaders)
{
    // Kept only in memory, with no setup. The typed readers throw ConfigTypeError for a value of
    // the wrong type. deviceUUID throws when neither UUID key is set, and falls back to
    // defaultDeviceUUID when it is.
    AppConfigService memoryOnly;
    memoryOnly.write("socketUrl", 5);
    EXPECT_THROW(memoryOnly.socketUrl(), ConfigTypeError);
    memoryOnly.write("limitPresetQty", 2.5);
    EXPECT_THROW(memoryOnly.get(configkey::limitPresetQty), ConfigTypeError);
    memoryOnly.write("form", "not an object");
    EXPECT_THROW(memoryOnly.get(configkey::form), ConfigTypeError);
    EXPECT_THROW(memoryOnly.deviceUUID(), std::runtime_error);
    memoryOnly.write("defaultDeviceUUID", "d");
    EXPECT_EQ(memoryOnly.deviceUUID(), "d");
}

TEST_F(ConfigTest, NullValuesCountAsAbsent)
{
    Json withNulls = Json::parse(asset);
    withNulls["socketUrl"] = nullptr;
    withNulls["_deviceUUID"] = nullptr;
    withNulls["limitPresetQty"] = nullptr;
    // Null values act as if absent: socketUrl takes the built-in value and a fresh UUID is
    // generated.
    start(withNulls.dump());
    EXPECT_EQ(service->socketUrl(), AppConfigService::builtInSocketUrl());
    EXPECT_FALSE(service->deviceUUID().empty());
    EXPECT_EQ(service->read("limitPresetQty"), std::nullopt);
}

TEST_F(ConfigTest, DeeplyNestedDocumentsAreRefusedBeforeParsing)
{
    const std::string deep =
        R"({"socketUrl":"x","deep":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Nesting 100000 deep is refused with runtime_error rather than the parser's parse_error,
    // while 200 levels load normally.
    EXPECT_THROW(waitForTask(setupAppConfigWith(docs, deep)), std::runtime_error);
    locator().reset();
    start();
    const Json before = service->appConfigMap();
    // Deep but legal: a form description nests far less than the limit.
    std::string nested = "1";
    for (int i = 0; i < 200; ++i)
        nested = "[" + nested + "]";
    EXPECT_NO_THROW(service->loadStr(R"({"nested":)" + nested + "}"));
    // Puts back the map as it was before the nested key was loaded.
    service->config.map = before;
}

// Answers every request with one canned HTTP response.
class Responder
{
public:
    // Listens on loopback on any free port. Requests can arrive over several reads, so bytes are
    // collected until the blank line that ends the headers. Only then is the request counted and
    // the canned answer written. A 204 gets neither body nor content headers. The connection is
    // closed after each answer.
    Responder(int status, QByteArray body)
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this, status, body] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, status, body] {
                request += socket->readAll();
                if (!request.contains("\r\n\r\n"))
                    return;
                ++requests;
                QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
                if (status != 204)
                    response += "Content-Type: application/json\r\nContent-Length: " +
                                QByteArray::number(body.size()) + "\r\n";
                response += "Connection: close\r\n\r\n";
                if (status != 204)
                    response += body;
                socket->write(response);
                socket->disconnectFromHost();
            });
        });
    }
    std::string url() const
    {
        // The fixed path lets a test check the request line it received.
        return "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/config.json";
    }

    QTcpServer server;
    QByteArray request;
    int requests = 0;
};

TEST_F(ConfigTest, LoadFromWebMergesOnlyAnOkObject)
{
    start();
    const Json before = service->appConfigMap();
    struct Case
    {
        int status;
        QByteArray body;
        bool fails;
    };
    // 204 succeeds but merges nothing. A 404 with a usable body, a 500, a non-object and broken
    // JSON each throw. Every case makes exactly one request, and none of them changes the map.
    for (const Case &c : {Case{204, "", false}, Case{404, R"({"socketUrl":"x"})", true},
                          Case{500, "", true}, Case{200, "[1]", true}, Case{200, "{", true}}) {
        Responder responder(c.status, c.body);
        if (c.fails)
            EXPECT_ANY_THROW(waitForTask(service->loadFromWeb(responder.url()))) << c.status;
        else
            EXPECT_NO_THROW(waitForTask(service->loadFromWeb(responder.url()))) << c.status;
        EXPECT_EQ(responder.requests, 1);
        EXPECT_EQ(service->appConfigMap(), before) << c.status << " " << c.body.toStdString();
    }

    {
        Responder deep(200, QByteArray(R"({"deep":)") + QByteArray(100000, '[') +
                                QByteArray(100000, ']') + "}");
        EXPECT_THROW(waitForTask(service->loadFromWeb(deep.url())), std::runtime_error);
        EXPECT_EQ(service->appConfigMap(), before);
    }
    {
        // An event document may clear the socket URL; the next start puts the default back.
        Responder cleared(200, R"({"socketUrl":null})");
        waitForTask(service->loadFromWeb(cleared.url()));
        EXPECT_EQ(service->socketUrl(), std::nullopt);
        start();
        EXPECT_EQ(service->socketUrl(), AppConfigService::builtInSocketUrl());
    }

    Responder ok(200,
                 R"({"socketUrl":"http://venue:4000/com.larkspire.timer","presenterUrl":"p"})");
    waitForTask(service->loadFromWeb(ok.url()));
    EXPECT_TRUE(ok.request.startsWith("GET /config.json"));
    EXPECT_EQ(service->socketUrl(), "http://venue:4000/com.larkspire.timer");
    start();
    EXPECT_EQ(service->socketUrl(), "http://venue:4000/com.larkspire.timer");
    EXPECT_EQ(service->read("presenterUrl"), Json("p"));
    // The downloaded socketUrl persists, but defaultSocketUrl stays the asset's value.
    EXPECT_EQ(service->defaultSocketUrl(), before["socketUrl"].get<std::string>());
}

// Event documents that once bricked a device: each is refused whole, or loses only the keys the
// device fills in itself, and the next start still works with the device's own identity.
TEST_F(ConfigTest, HostileDownloadsChangeNothingOrOnlyWhatIsAllowed)
{
    start();
    const Json before = service->appConfigMap();
    const std::string uuid = service->deviceUUID();
    // Wrong types and hostDirectory values with path separators or ".." are refused as whole
    // documents. The last document fails only on its non-object form, yet its earlier keys are not
    // applied either.
    for (const char *body :
         {R"({"hostDirectory":5})", R"({"socketUrl":5})", R"({"limitPresetQty":1.5})",
          R"({"alwaysOnTop":"yes"})", R"({"hostDirectory":"../../../elsewhere"})",
          R"({"hostDirectory":"a/b"})", R"({"hostDirectory":".."})",
          // A failure late in the document keeps the earlier keys out too.
          R"({"socketUrl":"http://x/y","presenterUrl":"p","tenantCode":"t","form":"none"})"}) {
        Responder responder(200, body);
        EXPECT_THROW(waitForTask(service->loadFromWeb(responder.url())), std::runtime_error)
            << body;
        EXPECT_EQ(service->appConfigMap(), before) << body;
    }
    // The UUID and documents-path keys in a download are ignored, while hostDirectory from the
    // same document is applied; both identity keys survive the restart.
    Responder identity(
        200,
        R"({"_deviceUUID":"same","_applicationDocumentsDirectoryPath":7,"hostDirectory":"hall"})");
    waitForTask(service->loadFromWeb(identity.url()));
    EXPECT_EQ(service->deviceUUID(), uuid);
    EXPECT_EQ(service->read("hostDirectory"), Json("hall"));
    start();
    EXPECT_EQ(service->deviceUUID(), uuid);
    EXPECT_EQ(service->read("_applicationDocumentsDirectoryPath"), Json(docs));
}

// An answer over the shared client's cap, and one that drips a byte at a time, both end.
TEST_F(ConfigTest, DownloadIsBoundedInSizeAndTime)
{
    start();
    const Json before = service->appConfigMap();
    {
        // A 20 MB body fails with a message that contains "too large".
        Responder huge(200, "{\"pad\":\"" + QByteArray(20 * 1024 * 1024, 'x') + "\"}");
        try {
            waitForTask(service->loadFromWeb(huge.url()));
            ADD_FAILURE() << "a 20 MB answer was taken";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        }
    }
    // Headers, then one byte every 20 ms: always progress, never an end within the deadline.
    QTcpServer drip;
    ASSERT_TRUE(drip.listen(QHostAddress::LocalHost, 0));
    QTimer ticks;
    // QPointer turns null once the socket is deleted, so the timer stops instead of writing to a
    // freed socket.
    QPointer<QTcpSocket> client;
    QObject::connect(&drip, &QTcpServer::newConnection, [&] {
        client = drip.nextPendingConnection();
        client->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                      "Content-Length: 100000\r\n\r\n{\"a\":\"");
        ticks.start(20);
    });
    int sent = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        // At one byte every 20 ms, the 400 ms deadline sees about 20 of the 100000 declared bytes.
        // The cap of 5000 stops the timer even if nothing else does.
        if (client && ++sent < 5000)
            client->write("x");
        else
            ticks.stop();
    });
    // The deadline bounds the whole download even while bytes keep arriving.
    service->webDeadline = std::chrono::milliseconds(400);
    EXPECT_THROW(waitForTask(service->loadFromWeb(
                     "http://127.0.0.1:" + std::to_string(drip.serverPort()) + "/c.json")),
                 std::runtime_error);
    ticks.stop();
    EXPECT_EQ(service->appConfigMap(), before);
}

TEST_F(ConfigTest, LoadFromWebFailsWithoutAServer)
{
    start();
    quint16 port;
    {
        // The server is destroyed at the end of the block, so the port it had is closed and the
        // connection is refused.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    EXPECT_ANY_THROW(
        waitForTask(service->loadFromWeb("http://127.0.0.1:" + std::to_string(port) + "/c.json")));
    // The per-request timeout used when none is set is 30 seconds.
    EXPECT_EQ(service->webTimeout, std::chrono::milliseconds(30000));
}

TEST_F(ConfigTest, EmptyConfigurationFetchesNothing)
{
    Responder responder(200, R"({"a":1})");
    AppConfigService empty;
    // With an empty configuration, loadFromWeb sends no request and merges nothing.
    waitForTask(empty.loadFromWeb(responder.url()));
    EXPECT_EQ(responder.requests, 0);
    EXPECT_TRUE(empty.appConfigMap().empty());
}

TEST(VersionServiceTest, BuildNumberParsesOrDefaultsToOne)
{
    VersionService version;
    waitForTask(version.init());
    EXPECT_EQ(version.buildNumber(), std::stoi(Platform::packageInfo().buildNumber));
    // Missing or empty build-number text gives 1; any other text is parsed as an integer.
    for (const auto &[text, number] : std::vector<std::pair<std::optional<std::string>, int>>{
             {std::nullopt, 1}, {"", 1}, {"42", 42}}) {
        version.buildNumberText = text;
        EXPECT_EQ(version.buildNumber(), number);
    }
}

TEST(DeviceInfoHelperTest, EveryCallGivesANewIdentifier)
{
    // Every call generates a new 36-character identifier.
    EXPECT_NE(DeviceInfoHelper::uuid(), DeviceInfoHelper::uuid());
    EXPECT_EQ(DeviceInfoHelper::uuid().size(), 36u);
}

} // namespace
} // namespace cuewise
