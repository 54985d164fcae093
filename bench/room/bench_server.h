#pragma once

// The start every room bench shares: the sources found, devices without windows, and the venue
// server on loopback with the per-socket bound on room events lifted (the benches act as soon as
// the room has applied the last action, far above a console's pace).

#include "base/headless_window_manager.h"
#include "base/platform.h"
#include "support/venue_server.h"

#include <cstdio>
#include <memory>

namespace cuewise::testing {

// Nothing (and the reason on standard error) when the server did not start.
inline std::unique_ptr<VenueServer> startBenchServer()
{
    if (qEnvironmentVariableIsEmpty("CUEWISE_SOURCE_DIR"))
        qputenv("CUEWISE_SOURCE_DIR", CUEWISE_SOURCE_DIR_DEFAULT);
    Platform::setWindowManager(std::make_shared<HeadlessWindowManager>());
    VenueServer::Settings settings;
    settings.roomEventRate = 1000000;
    auto server = std::make_unique<VenueServer>(settings);
    if (!server->start()) {
        std::fprintf(stderr, "venue server: %s\n", server->failure().toUtf8().constData());
        return nullptr;
    }
    return server;
}

} // namespace cuewise::testing
