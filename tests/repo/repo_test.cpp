/*
 * Checks a JSON-backed record store: a test record kind serialises its own fields and then the
 * base's, and equality and hashing follow that JSON. A DocStoreClient built over a fresh folder
 * opens its file only on first use, keeps a header line plus one line per key, and reads records
 * back in key order. RepoService adds query-based removal and bulk saves over the same client.
 */
#include "app/timer/preset_duration_query.h"
#include "docstore/database.h"
#include "repo/doc_store_client.h"
#include "repo/repo_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cuewise {
namespace {

using Json = nlohmann::ordered_json;

// A small record kind: its own members first, then the base's.
class Note : public RepoData
{
public:
    std::optional<std::string> id;
    std::string text;

    Json toJson() const override
    {
        // A missing id is written as JSON null, so the key is always present.
        Json map = {{"id", id ? Json(*id) : Json()}, {"text", text}};
        // Base keys are copied in after the own ones, so the dumped text lists id and text before
        // dirty, as the file-text checks expect.
        const Json base = RepoData::toJson();
        for (const auto &[key, value] : base.items())
            map[key] = value;
        return map;
    }
    void fromJson(const Json &map) override
    {
        // An absent or a null id both read back as nullopt; any other non-string id makes get
        // throw.
        id = map.contains("id") && !map["id"].is_null()
                 ? std::optional(map["id"].get<std::string>())
                 : std::nullopt;
        text = map.value("text", "");
        RepoData::fromJson(map);
    }
    static Note make(std::string id, std::string text = "")
    {
        Note note;
        note.id = std::move(id);
        note.text = std::move(text);
        return note;
    }
};

// Another kind with the same map.
class OtherNote : public Note
{
};

using Client = DocStoreClient<Note, PresetDurationQuery>;

class RepoTest : public ::testing::Test
{
protected:
    std::filesystem::path dir;
    std::shared_ptr<Client> client;

    void SetUp() override
    {
        const char *base = std::getenv("CUEWISE_DOCUMENTS_DIR");
        // Each test gets its own folder under CUEWISE_DOCUMENTS_DIR, or under /tmp when that is
        // unset or empty, removed first so no file survives from an earlier run.
        dir = std::filesystem::path(base && *base ? base : "/tmp") / "repo" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        client = makeClient();
    }

    std::shared_ptr<Client> makeClient()
    {
        // Arguments: database factory, folder, file name, a decoder from a stored map to a Note,
        // and the field whose value becomes the record key.
        return std::make_shared<Client>(
            std::make_shared<docstore::DatabaseFactory>(), dir.string(), "notes_docstore.db",
            [](const Json &map) {
                Note note;
                note.fromJson(map);
                return note;
            },
            "id");
    }

    std::filesystem::path file() const { return dir / "notes_docstore.db"; }

    std::string fileText() const
    {
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> fetchedIds()
    {
        std::vector<std::string> ids;
        for (const auto &note : client->fetchAll())
            ids.push_back(note.id.value_or("none"));
        return ids;
    }
};

TEST(RepoDataTest, EqualityAndHashFollowTheJsonText)
{
    Note a = Note::make("1", "x");
    Note b = Note::make("1", "x");
    OtherNote other;
    other.fromJson(a.toJson());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_EQ(std::hash<RepoData>{}(a), std::hash<RepoData>{}(b));
    EXPECT_EQ(a, other); // kinds do not matter, maps do
    // dirty is null in a record built with make, so setting it to false changes the JSON text and
    // breaks equality.
    b.dirty = false;
    EXPECT_FALSE(a == b);
    Note c;
    c.fromJson(b.toJson());
    EXPECT_EQ(c.dirty, std::optional<bool>(false));
    // A dirty value that is not a boolean makes fromJson throw instead of being skipped.
    EXPECT_THROW(c.fromJson(Json{{"dirty", "yes"}}), nlohmann::json::type_error);
}

TEST(PresetDurationQueryTest, FilterMatchesIdOrEverything)
{
    const Json record = {{"id", "5"}};
    EXPECT_TRUE(PresetDurationQuery("5").toFinder().filter->matches(record));
    EXPECT_FALSE(PresetDurationQuery("6").toFinder().filter->matches(record));
    EXPECT_TRUE(PresetDurationQuery().toFinder().filter->matches(record));
    EXPECT_TRUE(PresetDurationQuery().toFinder().sortOrders.empty());
}

TEST_F(RepoTest, NamesAndLazyOpen)
{
    // The name is the file name without its .db suffix; _fixPath joins folder and file name.
    EXPECT_EQ(client->databaseName(), "notes_docstore");
    EXPECT_EQ(client->_fixPath(), dir.string() + "/notes_docstore.db");
    EXPECT_FALSE(std::filesystem::exists(file())); // nothing opened before the first use
    EXPECT_TRUE(client->fetchAll().empty());
    EXPECT_EQ(fileText(), "{\"version\":1,\"docstore\":1}\n");
    // Repeated getDB calls return the same handle, so one client opens the database once.
    EXPECT_EQ(client->getDB(), client->getDB());
}

TEST_F(RepoTest, SaveOneStoresTheWholeMapUnderTheId)
{
    Note saved = client->saveOne(Note::make("7", "first"));
    EXPECT_EQ(saved, Note::make("7", "first"));
    client->saveOne(Note::make("7", "second"));
    ASSERT_EQ(client->fetchAll().size(), 1u);
    EXPECT_EQ(client->fetchAll()[0].text, "second");
    // Each record line stores the key, the store name and the full value map, including a null
    // dirty.
    EXPECT_NE(
        fileText().find(
            R"({"key":"7","store":"notes_docstore","value":{"id":"7","text":"second","dirty":null}})"),
        std::string::npos);
}

TEST_F(RepoTest, SevenSavesOfOneRecordLeaveHeaderAndOneLine)
{
    for (int i = 0; i < 7; ++i)
        client->saveOne(Note::make("1", std::to_string(i)));
    // A later save of the same key replaces that key's line, so seven saves leave the header and
    // one line holding the last text.
    EXPECT_EQ(fileText(),
              "{\"version\":1,\"docstore\":1}\n"
              R"({"key":"1","store":"notes_docstore","value":{"id":"1","text":"6","dirty":null}})"
              "\n");
}

TEST_F(RepoTest, FetchAllComesInKeyOrder)
{
    // Same-length millisecond ids sort in creation order; shorter ids by character order.
    client->saveAll({Note::make("1700000000002"), Note::make("1700000000001"), Note::make("9"),
                     Note::make("10")});
    // Keys compare as text, so "10" sorts first and "9" last.
    EXPECT_EQ(fetchedIds(),
              (std::vector<std::string>{"10", "1700000000001", "1700000000002", "9"}));
    // A fresh client over the same file reads the same.
    client.reset();
    client = makeClient();
    EXPECT_EQ(fetchedIds().size(), 4u);
}

TEST_F(RepoTest, DeleteAllByQuery)
{
    RepoService<Note, PresetDurationQuery> service(client);
    service.saveAll({Note::make("1"), Note::make("2"), Note::make("3")});
    const std::string before = fileText();
    EXPECT_EQ(service.remove(PresetDurationQuery("4")), 0);
    // The return value counts removed records.
    EXPECT_EQ(fileText(), before); // nothing matched, nothing written
    EXPECT_EQ(service.remove(PresetDurationQuery("2")), 1);
    EXPECT_EQ(fetchedIds(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(service.remove(PresetDurationQuery()), 2); // no id: every record
    EXPECT_TRUE(service.fetchAll().empty());
}

TEST_F(RepoTest, SaveAllKeepsRecordsNotInTheList)
{
    RepoService<Note, PresetDurationQuery> service(client);
    service.saveOne(Note::make("1", "kept"));
    const auto saved = service.saveAll({Note::make("2", "a"), Note::make("3", "b")});
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1], Note::make("3", "b"));
    // saveAll returns the saved records in list order and leaves record 1 untouched.
    EXPECT_EQ(fetchedIds(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(RepoTest, OpenFailureReachesTheCaller)
{
    std::filesystem::create_directories(dir.parent_path());
    // A regular file where the test folder should be makes opening fail on first use, and the
    // error reaches fetchAll's caller; it is removed afterwards so it does not linger.
    std::ofstream(dir.string()) << "a file where the directory should be";
    EXPECT_THROW(client->fetchAll(), docstore::DocStoreError);
    std::filesystem::remove(dir);
}

} // namespace
} // namespace cuewise
