// Prints what the document database costs against doing the same work by hand:
//  - opening a 100 000-line file against reading and parsing the same lines with nlohmann/json;
//  - one write against one raw append of the same line.
#include "docstore/database.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using cuewise::docstore::DatabaseFactory;
using cuewise::docstore::Json;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Builds one stored record as one JSON line with a trailing newline; its id is a fixed base plus
// i, as a string.
std::string recordLine(int i)
{
    Json value = {{"id", std::to_string(1700000000000LL + i)},
                  {"active", nullptr},
                  {"deleted", nullptr},
                  {"durations", {300, 60, 120, 30}},
                  {"dirty", nullptr}};
    // The key is k and i zero-padded to nine digits, e.g. i = 42 gives k000000042; 32 bytes hold
    // it with room to spare.
    char key[32];
    std::snprintf(key, sizeof key, "k%09d", i);
    Json line = {{"key", key}, {"store", "preset_duration_docstore"}, {"value", value}};
    return line.dump() + "\n";
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("cuewise_bench_docstore_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "big.db";
    constexpr int lines = 100000;
    {
        std::ofstream out(file, std::ios::binary);
        // A header line comes first, then lines - 1 records, so the file holds exactly 100 000
        // lines.
        out << "{\"version\":1,\"docstore\":1}\n";
        for (int i = 0; i < lines - 1; ++i)
            out << recordLine(i);
    }

    constexpr int rounds = 3;
    Clock::duration openTime{}, parseTime{};
    std::size_t parsed = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        // Only opening is timed; the reset below falls outside openTime.
        auto db = std::make_shared<DatabaseFactory>()->openDatabase(file.string());
        openTime += Clock::now() - t0;
        db.reset();

        t0 = Clock::now();
        std::ifstream in(file, std::ios::binary);
        std::string line;
        // Every line is parsed, the header included; summing member counts gives the loop a
        // result, printed at the end.
        while (std::getline(in, line))
            parsed += Json::parse(line).size();
        parseTime += Clock::now() - t0;
    }
    // The figures are averages per round; a ratio above 1 means the database's open took longer
    // than plain parsing.
    std::printf("open %d-line file: %.1f ms; read+parse lines with nlohmann/json: %.1f ms; "
                "ratio %.2f\n",
                lines, seconds(openTime) * 1000 / rounds, seconds(parseTime) * 1000 / rounds,
                seconds(openTime) / seconds(parseTime));

    constexpr int writes = 5000;
    const fs::path small = dir / "writes.db";
    auto db = std::make_shared<DatabaseFactory>()->openDatabase(small.string());
    auto t0 = Clock::now();
    // Each put gets a distinct key, w0 to w4999, and parses its small value inside the timed loop.
    for (int i = 0; i < writes; ++i)
        db->put("preset_duration_docstore", "w" + std::to_string(i), Json::parse(R"({"n":1})"));
    const auto writeTime = Clock::now() - t0;
    db.reset();

    const fs::path raw = dir / "raw.log";
    // O_APPEND puts each write at the end of the file; a failed write ends the program with status
    // 1 before any write figure is printed.
    const int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    t0 = Clock::now();
    for (int i = 0; i < writes; ++i) {
        // The line is built and dumped inside the timed loop, so the raw figure holds JSON
        // serialization as well as the system call.
        const std::string line = Json{{"key", "w" + std::to_string(i)},
                                      {"store", "preset_duration_docstore"},
                                      {"value", {{"n", 1}}}}
                                     .dump() +
                                 "\n";
        if (::write(fd, line.data(), line.size()) < 0)
            return 1;
    }
    const auto rawTime = Clock::now() - t0;
    ::close(fd);
    std::printf("one write: %.2f us; one raw append of the same line: %.2f us; ratio %.2f\n",
                seconds(writeTime) * 1e6 / writes, seconds(rawTime) * 1e6 / writes,
                seconds(writeTime) / seconds(rawTime));
    std::printf("(parsed members: %zu)\n", parsed);
    fs::remove_all(dir);
    return 0;
}
