#pragma once

namespace cuewise {

// The process-wide settings every HTTP client (and the WebSocket under the room connection) is
// created with: the platform's standard TLS configuration, with the server's certificate checked
// against the system's trusted authorities and its host name.
//
// There is deliberately no switch to accept any certificate: the devices talk to the cloud and to
// the room server over networks we do not control, and a client that skips the check hands every
// timer command to whoever sits in the middle. A venue server with its own certificate authority
// belongs in the system's trust store, not in an exception here.
class MyHttpOverrides
{
public:
    // Idempotent; safe to call before every first connection.
    static void install();
    static bool installed();
};

} // namespace cuewise
