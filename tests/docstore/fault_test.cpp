// A writer killed at random moments loses none of the writes it finished, and the file always
// opens again.
#include "docstore/database.h"
#include "docstore_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace cuewise::docstore::test {
namespace {

std::string uniqueKey(int i)
{
    char key[16];
    std::snprintf(key, sizeof key, "u%07d", i);
    return key;
}

// Writes for ever, reporting each finished write on the pipe. Even writes add a record of their
// own; odd ones overwrite one record, so the file is rewritten every few writes.
[[noreturn]] void writer(const std::string &path, int report, int start)
{
    try {
        auto db = std::make_shared<DatabaseFactory>()->openDatabase(path);
        for (int i = start;; ++i) {
            if (i % 2 == 0)
                db->put("s", uniqueKey(i), i);
            else
                db->put("s", "hot", i);
            if (::write(report, &i, sizeof i) != sizeof i)
                ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

TEST(Fault, KilledWriterLosesNoFinishedWrite)
{
    const std::string path = (freshDirectory() / "x.db").string();
    std::mt19937 random(12345);
    std::set<int> done;
    int next = 0;
    for (int round = 0; round < 30; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            writer(path, fds[1], next);
        }
        ::close(fds[1]);
        const int reportsBeforeKill = std::uniform_int_distribution<int>(1, 120)(random);
        int value = 0;
        for (int seen = 0;
             seen < reportsBeforeKill && ::read(fds[0], &value, sizeof value) == sizeof value;
             ++seen)
            done.insert(value);
        ::kill(child, SIGKILL);
        while (::read(fds[0], &value, sizeof value) == sizeof value)
            done.insert(value);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed with " << WEXITSTATUS(status);

        auto db = std::make_shared<DatabaseFactory>()->openDatabase(path);
        int lastHot = -1;
        for (const int i : done) {
            if (i % 2 == 0) {
                ASSERT_EQ(db->get("s", uniqueKey(i)), Json(i)) << "round " << round;
            } else {
                lastHot = i;
            }
        }
        if (lastHot >= 0) {
            ASSERT_GE(db->get("s", "hot").value_or(-1).get<int>(), lastHot) << "round " << round;
        }
        next = *done.rbegin() + 2;
    }
}

} // namespace
} // namespace cuewise::docstore::test
