// Separate processes: the venue server, a cuewise-device console and three displays. The console
// lists every display with its measured lag, marks one that stands still and takes it back when
// it runs again, makes one flash, turns the time-of-day line on for all and counts to a time of
// day.
#include "support/device_process.h"
#include "support/venue_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

using cuewise::testing::DeviceProcess;
using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;

namespace {

// The console's row for display `name`, or null.
Json rowOf(const Json &state, const std::string &name)
{
    for (const Json &row : state.value("displaysHealth", Json::array()))
        if (row["name"] == name)
            return row;
    return nullptr;
}

TEST(DisplayHealthProcesses, TheConsoleSeesEveryDisplayInStepAndActsOnOne)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    const QString url = server.url().toString();
    DeviceProcess console(url, "hall", "Console");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["room"] == "hall"; }));
    std::vector<std::unique_ptr<DeviceProcess>> displays;
    const std::vector<std::string> names{"left", "middle", "right"};
    for (const auto &name : names)
        displays.push_back(
            std::make_unique<DeviceProcess>(url, "hall", "Display", QString(),
                                            QStringList{"--name", QString::fromStdString(name)}));
    for (auto &d : displays)
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["room"] == "hall"; }));

    // Three rows, each with a lag once a state went out; every display knows the server's clock,
    // which on one machine is its own.
    console.send("digit 1 +1\n");
    ASSERT_TRUE(console.waitFor([&](const Json &s) {
        for (const auto &name : names)
            if (!rowOf(s, name).is_object() || !rowOf(s, name)["lagMs"].is_number() ||
                !rowOf(s, name)["rttMs"].is_number())
                return false;
        return s["displaysHealth"].size() == 3;
    })) << console.state().dump();
    for (const auto &name : names) {
        const Json row = rowOf(console.state(), name);
        EXPECT_FALSE(row["stale"].get<bool>()) << row.dump();
        std::printf("%s: lag %.1f ms, round trip %.1f ms\n", name.c_str(),
                    row["lagMs"].get<double>(), row["rttMs"].get<double>());
    }
    for (auto &d : displays) {
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["offsetMs"].is_number(); }));
        EXPECT_LT(std::abs(d->state()["offsetMs"].get<double>()), 50) << d->state().dump();
    }

    // The middle display stands still: marked within 6 s, back once it runs again.
    DeviceProcess &middle = *displays[1];
    middle.suspend();
    QElapsedTimer since;
    since.start();
    const bool marked =
        console.waitFor([](const Json &s) { return rowOf(s, "middle")["stale"] == true; }, 6000);
    std::printf("middle marked stale after %lld ms\n", static_cast<long long>(since.elapsed()));
    EXPECT_TRUE(marked) << console.state().dump();
    EXPECT_FALSE(rowOf(console.state(), "left")["stale"].get<bool>());
    middle.resume();
    ASSERT_TRUE(console.waitFor([](const Json &s) { return rowOf(s, "middle")["stale"] == false; }))
        << console.state().dump();

    // Locate flashes the one display named, and only for a while.
    std::vector<std::size_t> from;
    for (auto &d : displays)
        from.push_back(d->lines().size());
    console.send("locate right\n");
    ASSERT_TRUE(displays[2]->waitFor([](const Json &s) { return s["locating"] == true; }));
    ASSERT_TRUE(displays[2]->waitFor([](const Json &s) { return s["locating"] == false; }, 6000));
    for (int i : {0, 1})
        EXPECT_FALSE(displays[std::size_t(i)]->printedSince(
            from[std::size_t(i)], [](const Json &s) { return s["locating"] == true; }));

    // The time-of-day line reaches every display.
    console.send("time-of-day on\n");
    for (auto &d : displays)
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["timeOfDay"] == true; }));

    // Until a time of day ten minutes on (the next whole minute after that): the duration is
    // what is left until then, on the console and every display.
    const QDateTime now = QDateTime::currentDateTime();
    const QTime at = now.time().addSecs(660);
    const QString hhmm = at.toString("HH:mm");
    QDateTime target(now.date(), QTime(at.hour(), at.minute()));
    if (target <= now)
        target = target.addDays(1);
    const int expected = int((now.msecsTo(target) + 999) / 1000);
    console.send(("until " + hhmm.toStdString() + "\n").c_str());
    const auto near = [expected](const Json &s) {
        const int t = s["currentTime"].get<int>();
        return t <= expected && t >= expected - 3;
    };
    ASSERT_TRUE(console.waitFor(near)) << console.state().dump() << " expected " << expected;
    for (auto &d : displays)
        ASSERT_TRUE(d->waitFor(near)) << d->state().dump();
}

} // namespace
