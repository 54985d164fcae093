#pragma once

#include "app/cloud/session.h"

#include <vector>

namespace cuewise {

// The event's rooms: the distinct venues of its sessions, sorted by name.
class ReduceUniqueSessionRoom
{
public:
    // The sessions' venues in session order, without those that have no name or an empty one,
    // one per venue id (the first met), sorted by name.
    static std::vector<SessionVenue> reduceUniqueVenues(const std::vector<Session> &sessions);
    // Ascending by name, comparing UTF-16 code units one by one (a prefix comes first); equal
    // names keep their order.
    static void _sortVenuesInPlace(std::vector<SessionVenue> &venues);
};

} // namespace cuewise
