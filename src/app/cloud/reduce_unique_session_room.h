#pragma once

#include "app/cloud/session.h"

#include <string>
#include <vector>

namespace cuewise {

// The event's rooms: the distinct venues of its sessions, sorted by name.
class ReduceUniqueSessionRoom
{
public:
    // The sessions' venues in session order, without those that have no name or an empty one,
    // one per venue id (the first met), sorted by name.
    // Each name is first made a room name (roomName).
    static std::vector<SessionVenue> reduceUniqueVenues(const std::vector<Session> &sessions);
    // Longest room name offered, in UTF-16 units: far beyond a real venue's name, far below what
    // the relay takes in one join.
    static constexpr int maxRoomNameLength = 200;
    // The name without control characters, trimmed, cut to maxRoomNameLength.
    static std::string roomName(const std::string &name);
    // Ascending by name, comparing UTF-16 code units one by one (a prefix comes first); equal
    // names keep their order.
    static void _sortVenuesInPlace(std::vector<SessionVenue> &venues);
};

} // namespace cuewise
