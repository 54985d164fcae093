// The preset record and its store, as the timer view-model uses them.
#include "app/config/app_config_service.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/preset_duration.h"
#include "app/timer/preset_duration_query.h"
#include "base/service_registry.h"
#include "base/wait_for.h"
#include "repo/repo_service.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <filesystem>

namespace cuewise {
namespace {

using Json = nlohmann::ordered_json;
using PresetClient = DocStoreClient<PresetDuration, PresetDurationQuery>;

TEST(PresetDurationRecord, ToJsonKeyOrderAndReadDefaults)
{
    // The id is kept exactly as the string given, and the members the constructor is not given
    // (active, deleted, dirty) are written as null, not left out, in the fixed key order id,
    // active, deleted, durations, dirty.
    PresetDuration preset({300, 60}, "1700000000000");
    EXPECT_EQ(
        preset.toJson().dump(),
        R"({"id":"1700000000000","active":null,"deleted":null,"durations":[300,60],"dirty":null})");

    struct Case
    {
        const char *stored;
        const char *readBack;
    };
    // Each stored document is read and written back. An absent or null active reads as true, and
    // absent or null durations read as an empty list. A missing id, deleted or dirty stays null,
    // and a fully filled record comes back unchanged.
    const Case cases[] = {
        {R"({})", R"({"id":null,"active":true,"deleted":null,"durations":[],"dirty":null})"},
        {R"({"id":null,"active":null,"durations":null})",
         R"({"id":null,"active":true,"deleted":null,"durations":[],"dirty":null})"},
        {R"({"id":"1","active":false,"deleted":true,"durations":[1,2],"dirty":true})",
         R"({"id":"1","active":false,"deleted":true,"durations":[1,2],"dirty":true})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PresetDuration::createFromJson(Json::parse(c.stored)).toJson().dump(),
                  c.readBack);
    // Wrong types are refused with nlohmann's type_error rather than converted: a numeric id, a
    // text flag, a text, fractional, boolean or oversized duration, or a bare number where the
    // list belongs.
    for (const char *wrong : {R"({"id":5})", R"({"active":"yes"})", R"({"durations":[1,"2"]})",
                              R"({"durations":[1.5,true,300]})", R"({"durations":[1e12]})",
                              R"({"durations":[false]})", R"({"durations":300})"})
        EXPECT_THROW(PresetDuration::createFromJson(Json::parse(wrong)), nlohmann::json::type_error)
            << wrong;
}

TEST(PresetDurationRecord, TransToString)
{
    // Durations are taken in pairs, each shown as mm:ss of the first over mm:ss of the second,
    // with later pairs on new lines led by a plus. Minutes do not roll into hours, so 6000 gives
    // 100:00 and 61 gives 01:01.
    const std::pair<std::vector<int>, std::string> cases[] = {
        {{}, ""},
        {{300, 60, 120, 30}, "05:00/01:00\n+02:00/00:30"},
        {{6000, 0}, "100:00/00:00"},
        {{59, 10, 61, 0, 3599, 1}, "00:59/00:10\n+01:01/00:00\n+59:59/00:01"},
    };
    for (const auto &[durations, text] : cases)
        EXPECT_EQ(PresetDuration(durations).transToString(), text);
}

class PresetStoreTest : public ::testing::Test
{
protected:
    std::string dir;

    void SetUp() override
    {
        // Each test gets its own folder, named after the test, under CUEWISE_DOCUMENTS_DIR, or
        // under /tmp when that variable is unset or empty. The folder is wiped first, so records
        // from an earlier run cannot change the counts below.
        const char *base = std::getenv("CUEWISE_DOCUMENTS_DIR");
        dir = (std::filesystem::path(base && *base ? base : "/tmp") / "presets" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name())
                  .string();
        std::filesystem::remove_all(dir);
        // The service locator is cleared at both ends, so a client registered by one test is never
        // found by the next.
        locator().reset();
    }
    void TearDown() override { locator().reset(); }
};

TEST_F(PresetStoreTest, SetupRegistersAClientThatOpensOnFirstUse)
{
    waitForTask(setupPresetDuration(dir));
    auto client = locator().get<PresetClient>();
    EXPECT_EQ(client->databaseName(), "preset_duration_docstore");
    // Setting up only registers the client; the database file is first made when the repository
    // below uses it.
    EXPECT_FALSE(std::filesystem::exists(dir + "/preset_duration_docstore.db"));

    RepoService<PresetDuration, PresetDurationQuery> repo(client);
    PresetDuration preset({300, 60}, "1700000000000");
    // saveOne returns the record as it reads back, so the expected value goes through toJson and
    // createFromJson, which turns the unset active into true.
    EXPECT_EQ(repo.saveOne(preset), PresetDuration::createFromJson(preset.toJson()));
    const auto all = repo.fetchAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].durations, preset.durations);
    EXPECT_EQ(all[0].active, true); // stored as null, read back as true
}

TEST_F(PresetStoreTest, TimerViewModelStartsFromConfigurationAndStoredPresets)
{
    waitForTask(
        setupAppConfigWith(dir, R"({"alwaysOnTop":false,"urlPrefix":"http://x/","deviceName":"Hall",
                 "form":{"nodeType":"Section"},"tenantCode":"T1"})"));
    waitForTask(setupPresetDuration(dir));
    // The presets are saved with id "2" before "1", so the check on presets[0] below shows the
    // view-model does not keep the save order.
    RepoService<PresetDuration, PresetDurationQuery>(locator().get<PresetClient>())
        .saveAll({PresetDuration({60, 20}, "2"), PresetDuration({30, 10}, "1")});

    auto vm = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
    waitForTask(vm->init());
    EXPECT_EQ(vm->urlPrefix, "http://x/");
    EXPECT_EQ(vm->eventId, std::nullopt);
    EXPECT_EQ(vm->deviceName, "Hall");
    EXPECT_EQ(vm->form, Json({{"nodeType", "Section"}}));
    EXPECT_FALSE(vm->alwaysOnTop);
    ASSERT_EQ(vm->presets.size(), 2u);
    EXPECT_EQ(vm->presets[0].id, "1");
    EXPECT_EQ(vm->tenantCode(), "T1");
    const Json status = vm->getTimerStatus(vm->presets);
    // The status embeds each preset as that preset's own toJson under "presets".
    EXPECT_EQ(status["presets"][1], vm->presets[1].toJson());

    // Once a text value sits where init needs a boolean, a fresh view-model reading the
    // configuration fails its init with runtime_error.
    locator().get<AppConfigService>()->write("alwaysOnTop", "yes");
    auto broken = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
    EXPECT_THROW(waitForTask(broken->init()), std::runtime_error);
}

} // namespace
} // namespace cuewise
