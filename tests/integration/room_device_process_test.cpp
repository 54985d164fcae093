// Separate processes: the venue server, one cuewise-device console and two cuewise-device
// displays. What one process's operator does shows on the others.
#include "support/device_process.h"
#include "support/venue_server.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

using cuewise::testing::DeviceProcess;
using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;

namespace {

TEST(RoomDeviceProcesses, TheConsolesStartAndBlinkReachBothDisplays)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    const QString url = server.url().toString();
    DeviceProcess console(url, "stage", "Console");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["room"] == "stage"; }))
        << console.last.dump();
    console.send("digit 1 +1\n");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["currentTime"] == 60; }));

    DeviceProcess a(url, "stage", "Display");
    DeviceProcess b(url, "stage", "Display");
    for (DeviceProcess *d : {&a, &b}) {
        ASSERT_TRUE(d->waitFor([](const Json &s) {
            return s["room"] == "stage" && s["currentTime"] == 60 && !s["stateOwner"].get<bool>();
        })) << d->last.dump();
        EXPECT_EQ(d->last["view"], "display");
    }
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["displays"] == 2; }));

    // Both displays run after the console's start. How long it took is printed, not asserted
    // (the machine is shared); bench/room measures it properly.
    console.send("start\n");
    QElapsedTimer since;
    since.start();
    for (DeviceProcess *d : {&a, &b})
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["running"] == true; }))
            << d->last.dump();
    std::printf("both displays running %lld ms after the console's start\n",
                static_cast<long long>(since.elapsed()));
    ::testing::Test::RecordProperty("start_to_displays_ms", int(since.elapsed()));

    console.send("blink\n");
    for (DeviceProcess *d : {&a, &b})
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["blinking"] == true; }));
    console.send("unblink\n");
    console.send("pause\n");
    for (DeviceProcess *d : {&a, &b}) {
        ASSERT_TRUE(d->waitFor(
            [](const Json &s) { return s["blinking"] == false && s["running"] == false; }));
        EXPECT_EQ(d->last["currentTime"], console.state()["currentTime"]);
    }
}

} // namespace
