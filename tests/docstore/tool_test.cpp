// The support tool prints what the application would load from a file.
#include "docstore_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace cuewise::docstore::test {
namespace {

// Runs the docstore tool through the shell and checks its exit status, standard output, standard
// error and what it leaves on disk. tool() builds the command line, reads standard output through
// popen and standard error from a temporary file, and packs them into a ToolRun. The tests require
// status 0 for success, 1 for a missing file or an unreadable header, 2 for an unknown command,
// and 3 when dump printed what it could from a damaged file. Dump must never change the file,
// while compact rewrites it.
struct ToolRun
{
    int status;
    std::string out; // standard output
    std::string err; // standard error
};

ToolRun tool(const std::string &arguments)
{
    // The process id in the name keeps test processes running at the same time from writing to one
    // error file.
    const auto errFile = std::filesystem::temp_directory_path() /
                         ("cuewise-docstore-test-" + std::to_string(::getpid()) + ".err");
    // popen captures standard output only, so the shell sends standard error to the file, which is
    // read back after the tool exits.
    const std::string command =
        std::string(CUEWISE_DOCSTORE_TOOL) + " " + arguments + " 2>" + errFile.string();
    ToolRun run{-1, {}, {}};
    FILE *pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // Reads until fread returns 0 at end of output, draining the pipe before pclose waits for the
    // tool.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    run.status = WEXITSTATUS(::pclose(pipe));
    run.err = readFile(errFile);
    std::filesystem::remove(errFile);
    return run;
}

TEST(Tool, DumpPrintsLiveRecordsByStoreThenKeyAndLeavesADamagedFileAsItIs)
{
    const auto dir = freshDirectory();
    const auto path = dir / "x.db";
    // Record z/a is deleted by a later line and the last line is cut off, so dump must print only
    // a/k and z/b and report damage.
    const std::string damaged =
        header + R"({"key":"b","store":"z","value":{"@":{"@x":1}}})" + "\n" +
        R"({"key":"a","store":"z","value":2})" + "\n" + R"({"key":"k","store":"a","value":[1]})" +
        "\n" + R"({"key":"a","deleted":true,"store":"z"})" + "\n" + R"({"key":"c",)";
    writeFile(path, damaged);
    const ToolRun run = tool("dump " + path.string());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, R"({"store":"a","key":"k","value":[1]})"
                       "\n"
                       R"({"store":"z","key":"b","value":{"@x":1}})"
                       "\n");
    EXPECT_NE(run.err.find("is damaged"), std::string::npos) << run.err;
    // Looking changes nothing: no repair, no copy set aside.
    EXPECT_EQ(readFile(path), damaged);
    // Only x.db remains, so dump wrote no file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    // Repairing is compact's work.
    EXPECT_EQ(tool("compact " + path.string()).status, 0);
    // Compact drops the deleted record and the broken tail and writes the surviving records by
    // store, then by key.
    EXPECT_EQ(readFile(path), header + R"({"key":"k","store":"a","value":[1]})" + "\n" +
                                  R"({"key":"b","store":"z","value":{"@":{"@x":1}}})" + "\n");
    EXPECT_EQ(tool("dump " + path.string()).status, 0);
}

TEST(Tool, DumpOfAMissingFileIsAnErrorAndCreatesNothing)
{
    const auto dir = freshDirectory();
    for (const auto &path : {dir / "x.db", dir / "missing" / "x.db"}) {
        const ToolRun run = tool("dump " + path.string());
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("no database file"), std::string::npos) << run.err;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 0);
}

TEST(Tool, DumpSurvivesADeeplyNestedLine)
{
    const auto path = freshDirectory() / "x.db";
    const std::string depth(200000, '[');
    writeFile(path, header + R"({"key":"d","store":"s","value":)" + depth +
                        std::string(depth.size(), ']') + "}\n" +
                        R"({"key":"k","store":"s","value":1})" + "\n");
    const ToolRun run = tool("dump " + path.string());
    // The line too deep to read counts as damage: reported, the rest printed.
    EXPECT_EQ(run.status, 3) << run.out;
    EXPECT_NE(run.out.find(R"({"store":"s","key":"k","value":1})"), std::string::npos) << run.out;
}

TEST(Tool, CompactAndFailures)
{
    const auto path = freshDirectory() / "x.db";
    writeFile(path, header + R"({"key":"a","store":"s","value":1})" + "\n" +
                        R"({"key":"a","store":"s","value":2})" + "\n");
    EXPECT_EQ(tool("compact " + path.string()).status, 0);
    EXPECT_EQ(readFile(path), header + R"({"key":"a","store":"s","value":2})" + "\n");

    writeFile(path, "{\"version\":1,\"codec\":\"c\"}\n");
    EXPECT_EQ(tool("dump " + path.string()).status, 1);
    EXPECT_EQ(tool("dump " + path.string()).err, "Invalid codec signature\n");
    EXPECT_EQ(tool("frobnicate " + path.string()).status, 2);
}

} // namespace
} // namespace cuewise::docstore::test
