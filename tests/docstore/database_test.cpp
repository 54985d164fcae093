/*
 * Tests the document store's line file and the Database reading and writing it. A file holds a
 * header line, then one JSON record per line by store and key, a later line replacing an earlier
 * one and a deletion line removing a key. Opening skips blank and damaged lines, keeps a copy of a
 * damaged file beside it and may rewrite the file without what it dropped. Each write appends one
 * compact line, and once enough lines are obsolete the file is rewritten. A DatabaseFactory hands
 * out one Database per path and a second factory cannot open a file still held.
 */
#include "base/clock.h"
#include "docstore/database.h"
#include "docstore/key_generator.h"
#include "docstore/value_codec.h"
#include "docstore_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace cuewise::docstore::test {
namespace {

using Lines = std::vector<std::string>;

// A Finder that only filters, its other settings left at their defaults.
Finder where(Filter filter)
{
    Finder finder;
    finder.filter = std::move(filter);
    return finder;
}

// A new factory per call, so each open reads the file from disk; an earlier handle on the same
// file must be released first or the lock refuses the open.
std::shared_ptr<Database> openFresh(const std::filesystem::path &path)
{
    return std::make_shared<DatabaseFactory>()->openDatabase(utf8(path));
}

// One OpenRules case: the file text, the store/key=value lines contents returns after opening, and
// the text the open must leave.
struct OpenCase
{
    const char *name;
    std::string file;          // content before opening
    Lines records;             // live records after opening
    std::string fileAfterOpen; // empty: unchanged
};

const std::string recA = R"({"key":"a","store":"s","value":{"n":1}})"
                         "\n";
const std::string recB = R"({"key":"b","store":"s","value":{"n":2}})"
                         "\n";

// A record line whose value nests `depth` arrays deep.
std::string deepLine(const std::string &key, int depth)
{
    // For depth 3 the value is [[[]]]; OpenRules uses 100000 and expects that line to be treated
    // as damaged.
    return R"({"key":")" + key + R"(","store":"s","value":)" +
           std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']') + "}\n";
}

class OpenRules : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P(OpenRules, ReadsRepairsAndRewrites)
{
    const OpenCase &c = GetParam();
    const auto path = freshDirectory() / "x.db";
    writeFile(path, c.file);
    auto db = openFresh(path);
    EXPECT_EQ(contents(*db), c.records);
    EXPECT_EQ(readFile(path), c.fileAfterOpen.empty() ? c.file : c.fileAfterOpen);
    // Releases the file so the second open, from a new factory, is not locked out.
    db.reset();
    // Whatever the open left behind opens to the same records.
    EXPECT_EQ(contents(*openFresh(path)), c.records);
}

// Where fileAfterOpen lists only the kept lines, the open rewrote the file without a cut last
// line, non-record lines, a record with no value or a store that is not text. A foreign object
// stops reading, so recB after it is lost; a deletion removes s/a, a record without store goes to
// _main, and keys compare by character, so 10 comes before 9.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenRules,
    ::testing::Values(
        OpenCase{"empty_gets_header", "", {}, header},
        OpenCase{"crlf_and_cr_line_ends",
                 "{\"version\":1,\"docstore\":1}\r\n"
                 R"({"key":"a","store":"s","value":1})"
                 "\r"
                 R"({"key":"b","store":"s","value":2})"
                 "\r\n",
                 {"s/a=1", "s/b=2"},
                 ""},
        OpenCase{"cut_last_line_dropped_by_rewrite",
                 header + recA + recB + R"({"key":"c","store":"s","val)",
                 {R"(s/a={"n":1})", R"(s/b={"n":2})"},
                 header + recA + recB},
        OpenCase{"undecodable_line_skipped",
                 header + recA + "not json\n" + "[1,2]\n" + recB,
                 {R"(s/a={"n":1})", R"(s/b={"n":2})"},
                 header + recA + recB},
        OpenCase{"record_without_value_skipped",
                 header + R"({"key":"z","store":"s"})" + "\n" + recA,
                 {R"(s/a={"n":1})"},
                 header + recA},
        OpenCase{"foreign_object_stops_reading",
                 header + recA + R"({"other":1})" + "\n" + recB,
                 {R"(s/a={"n":1})"},
                 header + recA},
        OpenCase{"first_line_not_a_header_starts_empty", recA + header + recB, {}, header},
        OpenCase{"blank_lines_are_skipped_anywhere",
                 "\n \t\n" + header + recA + "\r\n\n" + recB + "  \n",
                 {R"(s/a={"n":1})", R"(s/b={"n":2})"},
                 ""},
        OpenCase{"only_blank_lines_get_a_header", "\n\n", {}, "\n\n" + header},
        OpenCase{"store_that_is_not_text_is_damaged",
                 header + R"({"key":"x","store":5,"value":1})" + "\n" +
                     R"({"key":"y","store":null,"value":1})" + "\n" + recA,
                 {R"(s/a={"n":1})"},
                 header + recA},
        OpenCase{"deeply_nested_value_is_damaged_not_a_crash",
                 header + recA + deepLine("d", 100000) + recB,
                 {R"(s/a={"n":1})", R"(s/b={"n":2})"},
                 header + recA + recB},
        OpenCase{"deletion_and_default_store",
                 header + recA + recB + R"({"key":"a","deleted":true,"store":"s"})" + "\n" +
                     R"({"key":"m","value":true})" + "\n",
                 {"_main/m=true", R"(s/b={"n":2})"},
                 ""},
        OpenCase{"later_header_replaces_earlier",
                 header + recA + "{\"version\":2,\"docstore\":1}\n",
                 {R"(s/a={"n":1})"},
                 ""},
        OpenCase{
            "wrapper_unwrapped",
            header +
                R"({"key":"w","store":"s","value":{"v":{"@":{"@x":1}},"l":[{"@":{"@y":2}}]}})" +
                "\n",
            {R"(s/w={"v":{"@x":1},"l":[{"@y":2}]})"},
            ""},
        OpenCase{"key_order_is_character_order",
                 header + R"({"key":"9","store":"s","value":9})" + "\n" +
                     R"({"key":"10","store":"s","value":10})" + "\n",
                 {"s/10=10", "s/9=9"},
                 ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A damaged file is copied unchanged beside it under a name starting x.db.damaged-, and one
// diagnostic names the cause and the copy's path.
TEST(Open, DamagedFileIsKeptBesideItAndTold)
{
    struct Case
    {
        std::string file;
        const char *told;
    };
    const Case cases[] = {{recA + header + recB, "it starts empty"},
                          {header + recA + "not json\n", "could not be read are dropped"}};
    for (const auto &c : cases) {
        const auto dir = freshDirectory();
        writeFile(dir / "x.db", c.file);
        std::vector<std::string> told;
        // Cleared right after the open so the lambda holding told is not called once told is gone.
        setDiagnosticSink([&](const std::string &text) { told.push_back(text); });
        openFresh(dir / "x.db");
        setDiagnosticSink(nullptr);

        std::vector<std::filesystem::path> copies;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            if (utf8(entry.path().filename()).rfind("x.db.damaged-", 0) == 0)
                copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u) << c.told;
        EXPECT_EQ(readFile(copies[0]), c.file);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(utf8(copies[0])), std::string::npos) << told[0];
    }
}

TEST(Open, LargeFileIsReadWholeAcrossChunks)
{
    // Far more than one read's worth, with line ends split across reads and a line longer than
    // a read.
    const auto path = freshDirectory() / "x.db";
    const std::string longText(3 << 20, 'x');
    std::string text = "{\"version\":1,\"docstore\":1}\r\n";
    for (int i = 0; i < 40000; ++i)
        text += R"({"key":"k)" + std::to_string(i) + R"(","store":"s","value":)" +
                std::to_string(i) + "}\r\n";
    text += R"({"key":"long","store":"s","value":")" + longText + "\"}\r\n";
    writeFile(path, text);
    auto db = openFresh(path);
    // 40000 small records plus the long one give 40001; with the header that is 40002 lines, none
    // obsolete.
    EXPECT_EQ(db->find("s").size(), 40001u);
    EXPECT_EQ(db->get("s", "k39999"), Json(39999));
    EXPECT_EQ(db->get("s", "long"), Json(longText));
    EXPECT_EQ(db->obsoleteCount(), 0);
    EXPECT_EQ(db->lineCount(), 40002);
}

TEST(Open, MissingFileIsCreatedWithItsDirectories)
{
    // Two missing directories below the fresh one; the open creates both and writes only the
    // header.
    const auto path = freshDirectory() / "a" / "b" / "x.db";
    auto db = openFresh(path);
    EXPECT_EQ(readFile(path), header);
    EXPECT_EQ(db->version(), 1);
}

TEST(Open, TemporaryFileTakesOverWhenTheFileIsMissing)
{
    const auto dir = freshDirectory();
    // With x.db absent, the leftover ~x.db supplies the records and is gone after the open.
    writeFile(dir / "~x.db", header + recA);
    auto db = openFresh(dir / "x.db");
    EXPECT_EQ(contents(*db), Lines{R"(s/a={"n":1})"});
    EXPECT_FALSE(std::filesystem::exists(dir / "~x.db"));
}

TEST(Open, CodecHeaderIsRefused)
{
    const auto path = freshDirectory() / "x.db";
    // A header with a codec member is refused with DocStoreError though the records are readable.
    writeFile(path, "{\"version\":1,\"docstore\":1,\"codec\":\"x\"}\n" + recA);
    try {
        openFresh(path);
        FAIL() << "opened";
    } catch (const DocStoreError &e) {
        EXPECT_STREQ(e.what(), "Invalid codec signature");
    }
}

TEST(Open, UnterminatedLastRecordKeepsAndGetsItsLineFeed)
{
    const auto path = freshDirectory() / "x.db";
    // No final line feed: the put adds one before its own line, so reopening sees both records.
    writeFile(path, header + R"({"key":"a","store":"s","value":1})");
    openFresh(path)->put("s", "b", 2);
    EXPECT_EQ(contents(*openFresh(path)), (Lines{"s/a=1", "s/b=2"}));
}

TEST(Open, RewriteThresholdsAreStrict)
{
    // 6 obsolete lines of 29 rewrite the file; 6 of 30 and 5 of 6 do not.
    struct Case
    {
        int distinct;
        int repeats;
        bool rewritten;
    };
    // 21 distinct keys plus 7 lines for r give header and 28 records, 29 lines with 6 obsolete:
    // rewritten to 23 lines. 22 distinct keys give 30 lines and stay, as do 0 distinct keys with 6
    // lines for r, 5 obsolete.
    for (const Case c : {Case{21, 6, true}, Case{22, 6, false}, Case{0, 5, false}}) {
        const auto path = freshDirectory() / ("x" + std::to_string(c.distinct) + ".db");
        std::string text = header;
        for (int i = 0; i < c.distinct; ++i)
            text += R"({"key":"d)" + std::to_string(i) + R"(","store":"s","value":0})" + "\n";
        for (int i = 0; i <= c.repeats; ++i)
            text += R"({"key":"r","store":"s","value":)" + std::to_string(i) + "}\n";
        writeFile(path, text);
        auto db = openFresh(path);
        EXPECT_EQ(db->obsoleteCount(), c.rewritten ? 0 : c.repeats) << c.distinct;
        EXPECT_EQ(db->lineCount(), c.distinct + (c.rewritten ? 2 : c.repeats + 2)) << c.distinct;
    }
}

TEST(Write, LinesAreCompactAndOrdered)
{
    const auto path = freshDirectory() / "x.db";
    auto db = openFresh(path);
    // The members keep their given order in the written line, b before a.
    db->put("s", "k",
            Json::parse(R"({"b":1,"a":{"@at":true},"l":[{"@":5}],"t":{"@Timestamp":"x"},)"
                        R"("d":{"@Blob":"AA=="}})"));
    // The removal appends a deletion line with key, deleted and store, and no value.
    EXPECT_EQ(db->remove("s", where(Filter::equals("b", 1))), 1);
    // Every lone member whose name begins with "@" is wrapped, the typed-value names too.
    EXPECT_EQ(
        readFile(path),
        header +
            R"({"key":"k","store":"s","value":{"b":1,"a":{"@":{"@at":true}},"l":[{"@":{"@":5}}],)"
            R"("t":{"@":{"@Timestamp":"x"}},"d":{"@":{"@Blob":"AA=="}}}})" +
            "\n" + R"({"key":"k","deleted":true,"store":"s"})" + "\n");
}

TEST(Write, WrappedValuesRoundTrip)
{
    const auto path = freshDirectory() / "x.db";
    // Values that look like wrappers or typed values come back equal after wrapping on write and
    // unwrapping on read.
    const Json value = Json::parse(R"({"one":{"@a":1},"wrapperLike":{"@":{"x":1}},"plain":{"@":5},
        "list":[{"@b":[1,2]},3],"typed":{"@Timestamp":"2024-01-01T00:00:00.000Z"}})");
    openFresh(path)->put("s", "k", value);
    EXPECT_EQ(openFresh(path)->get("s", "k"), value);
}

TEST(Write, NestingDepthIsBoundedBothWays)
{
    const auto nested = [](int depth) {
        Json value = 1;
        for (int i = 0; i < depth; ++i) {
            Json outer = Json::object();
            outer["@x"] = std::move(value); // wrapped when written: two levels each
            value = std::move(outer);
        }
        return value;
    };
    const auto path = freshDirectory() / "x.db";
    auto db = openFresh(path);
    // Both oversized writes throw before appending, so the file still holds only the header.
    EXPECT_THROW(db->put("s", "deep", nested(100000)), DocStoreError);
    EXPECT_THROW(db->put("s", "deep", nested(maxLineDepth / 2)), DocStoreError);
    EXPECT_EQ(readFile(path), header);

    // The deepest value that may be written reads back whole.
    const Json deepest = nested(maxLineDepth / 2 - 1);
    db->put("s", "ok", deepest);
    db.reset();
    EXPECT_EQ(openFresh(path)->get("s", "ok"), deepest);
}

TEST(Write, SevenSavesOfOneRecordRewriteToHeaderAndRecord)
{
    const auto path = freshDirectory() / "x.db";
    auto db = openFresh(path);
    // Six saves leave header and six lines, five obsolete; the seventh makes six obsolete of
    // eight, and the rewrite leaves header and last record with no temporary file.
    for (int i = 1; i <= 6; ++i)
        db->put("s", "p", i);
    const std::string six = readFile(path);
    EXPECT_EQ(std::count(six.begin(), six.end(), '\n'), 7);
    db->put("s", "p", 7);
    EXPECT_EQ(readFile(path), header + R"({"key":"p","store":"s","value":7})" + "\n");
    EXPECT_FALSE(std::filesystem::exists(Database::temporaryPath(utf8(path))));
    EXPECT_EQ(db->lineCount(), 2);
    db->put("s", "q", 1);
    db.reset();
    EXPECT_EQ(contents(*openFresh(path)), (Lines{"s/p=7", "s/q=1"}));
}

TEST(Write, UpdateMergesOnlyExistingRecords)
{
    const auto path = freshDirectory() / "x.db";
    auto db = openFresh(path);
    // On a missing key update returns nullopt and writes nothing; on an existing one it replaces
    // b, adds c, keeps a and returns the merged value.
    EXPECT_EQ(db->update("s", "k", {{"a", 1}}), std::nullopt);
    EXPECT_EQ(readFile(path), header);
    db->put("s", "k", {{"a", 1}, {"b", 2}});
    EXPECT_EQ(db->update("s", "k", {{"b", 3}, {"c", 4}}), (Json{{"a", 1}, {"b", 3}, {"c", 4}}));
    db.reset();
    EXPECT_EQ(openFresh(path)->get("s", "k"), (Json{{"a", 1}, {"b", 3}, {"c", 4}}));
}

TEST(Write, DeleteMatchingNothingWritesNoLine)
{
    const auto path = freshDirectory() / "x.db";
    auto db = openFresh(path);
    db->put("s", "k", {{"id", "1"}});
    const std::string before = readFile(path);
    EXPECT_EQ(db->remove("s", where(Filter::equals("id", "2"))), 0);
    // A store with no records deletes nothing either.
    EXPECT_EQ(db->remove("other", Finder()), 0);
    EXPECT_EQ(readFile(path), before);
}

TEST(Write, AddedKeysSortInCreationOrder)
{
    const auto path = freshDirectory() / "x.db";
    auto db = openFresh(path);
    std::vector<std::string> keys;
    for (int i = 0; i < 50; ++i)
        keys.push_back(db->add("s", i));
    for (const auto &key : keys) {
        EXPECT_EQ(key.size(), 20u);
        EXPECT_EQ(key.find_first_not_of(keyAlphabet), std::string::npos) << key;
    }
    db.reset();
    // Reading back in key order gives 0 to 49, so keys made within one millisecond still sort by
    // creation.
    std::vector<int> values;
    for (const auto &record : openFresh(path)->find("s"))
        values.push_back(record.value.get<int>());
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[i] = i;
    EXPECT_EQ(values, expected);
}

TEST(KeyGeneratorTest, TimePrefixAndCountingWithinOneMillisecond)
{
    // The first eight characters are base-64 digits of the time, '-' for zero and '0' for one, as
    // 0, 1 and 64 show.
    KeyGenerator generator(7);
    const std::string first = generator.next(0);
    EXPECT_EQ(first.substr(0, 8), "--------");
    EXPECT_EQ(generator.next(1).substr(0, 8), "-------0");
    EXPECT_EQ(generator.next(64).substr(0, 8), "------0-");

    // Within one millisecond the random part counts up by one, carrying past the last digit.
    KeyGenerator counting(7);
    // Every key here has the same millisecond, 1000.
    std::string previous = counting.next(1000);
    for (int i = 0; i < 200; ++i) {
        const std::string key = counting.next(1000);
        EXPECT_LT(previous, key);
        EXPECT_EQ(key.substr(0, 8), previous.substr(0, 8));
        previous = key;
    }
    EXPECT_LT(counting.next(999), previous); // an earlier millisecond sorts first

    // Without a time given, keys take it from the program's clock.
    const clock::ScopedOverride fixed(clock::ScopedOverride::fixedWall(64 * 64 + 1));
    // 64 * 64 + 1 sets the third-last and last digits to one.
    EXPECT_EQ(KeyGenerator(7).next().substr(0, 8), "-----0-0");
}

TEST(Find, EqualityAndConjunctionFilters)
{
    auto db = openFresh(freshDirectory() / "x.db");
    db->put("s", "1", Json::parse(R"({"id":"1","tags":["a","b"]})"));
    db->put("s", "2", Json::parse(R"({"id":"2","tags":["b"]})"));
    db->put("s", "3", Json::parse(R"({"name":"x"})"));
    struct Case
    {
        Filter filter;
        Lines keys;
    };
    // No filters match every record; equals on an array matches when an element equals the value;
    // null matches record 3, which has no id; number 1 does not equal text "1".
    const Case cases[] = {
        {Filter::allOf({}), {"1", "2", "3"}},
        {Filter::equals("id", "2"), {"2"}},
        {Filter::equals("tags", "b"), {"1", "2"}},
        {Filter::allOf({Filter::equals("tags", "b"), Filter::equals("id", "1")}), {"1"}},
        {Filter::equals("id", nullptr), {"3"}},
        {Filter::equals("id", 1), {}},
    };
    for (const auto &c : cases) {
        Lines keys;
        for (const auto &record : db->find("s", where(c.filter)))
            keys.push_back(record.key);
        EXPECT_EQ(keys, c.keys);
    }
    // findFirst gives the first match in key order; a store with no records gives nullopt.
    EXPECT_EQ(db->findFirst("s", where(Filter::equals("tags", "b")))->key, "1");
    EXPECT_EQ(db->findFirst("none"), std::nullopt);
}

TEST(Factory, SamePathGivesSameDatabaseAndOtherOpenersAreLockedOut)
{
    const auto dir = freshDirectory();
    auto factory = std::make_shared<DatabaseFactory>();
    auto db = factory->openDatabase(utf8(dir / "x.db"));
    // A doubled separator or a "." part still leads to the same Database.
    EXPECT_EQ(factory->openDatabase(utf8(dir) + "//x.db"), db);
    EXPECT_EQ(factory->openDatabase(utf8(dir / "." / "x.db")), db);

    // A second opener of the same file (another process) would interleave lines: refused.
    try {
        std::make_shared<DatabaseFactory>()->openDatabase(utf8(dir / "x.db"));
        FAIL() << "opened twice";
    } catch (const DocStoreError &e) {
        EXPECT_NE(std::string(e.what()).find("open in another process"), std::string::npos);
    }
    db->put("s", "k", 1);
    for (int i = 0; i < 10; ++i)
        db->put("s", "k", i); // rewrites: the lock moves to the new file
    EXPECT_THROW(std::make_shared<DatabaseFactory>()->openDatabase(utf8(dir / "x.db")),
                 DocStoreError);
    // Dropping the handle releases the lock while the first factory still exists, and the reopened
    // file holds the last value.
    db.reset();
    EXPECT_EQ(contents(*std::make_shared<DatabaseFactory>()->openDatabase(utf8(dir / "x.db"))),
              Lines{"s/k=9"});
}

TEST(Open, UncreatableFileFails)
{
    const auto dir = freshDirectory();
    writeFile(dir / "plain", "x");
    // The parent of x.db is a plain file, so the open cannot create it.
    EXPECT_THROW(openFresh(dir / "plain" / "x.db"), DocStoreError);
}

} // namespace
} // namespace cuewise::docstore::test
