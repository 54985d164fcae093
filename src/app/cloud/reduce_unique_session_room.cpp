/*
 * Reduces sessions to the event's distinct rooms. Each venue name is cleaned into a room name, and
 * unnamed or empty ones are dropped. Duplicates by venue id are dropped after the first, and the
 * rest are sorted by name.
 */
#include "app/cloud/reduce_unique_session_room.h"

#include <QString>

#include <algorithm>
#include <unordered_set>

namespace cuewise {

std::vector<SessionVenue>
ReduceUniqueSessionRoom::reduceUniqueVenues(const std::vector<Session> &sessions)
{
    std::vector<SessionVenue> venues;
    std::unordered_set<SessionVenue> seen;
    for (const Session &session : sessions) {
        SessionVenue venue = session.venue;
        if (venue.name)
            venue.name = roomName(*venue.name);
        // A venue without a name cannot be offered as a room: skip it like an empty name.
        if (!venue.name || venue.name->empty())
            continue;
        // Venues match by id only, so all venues without an id count as one. With ids A, A, B and
        // names "Hall", "Hall 2", "Lab", the result is Hall and Lab.
        if (seen.insert(venue).second)
            venues.push_back(venue);
    }
    _sortVenuesInPlace(venues);
    return venues;
}

std::string ReduceUniqueSessionRoom::roomName(const std::string &name)
{
    QString text = QString::fromStdString(name);
    // Control characters (a leading NUL names the relay's own rooms) cannot be part of a room.
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    text = text.trimmed();
    if (text.size() > maxRoomNameLength) {
        qsizetype cut = maxRoomNameLength;
        // Keeps a surrogate pair whole: when the 200th unit opens a pair, only 199 units are kept.
        // The second trim drops spaces the cut exposed.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut).trimmed();
    }
    return text.toStdString();
}

void ReduceUniqueSessionRoom::_sortVenuesInPlace(std::vector<SessionVenue> &venues)
{
    // Keys are computed once per venue before sorting. For example, "Room 10" sorts before "Room
    // 2" because '1' is below '2'.
    const auto units = [](const SessionVenue &venue) {
        return QString::fromStdString(venue.name.value_or("")).toStdU16String();
    };
    std::vector<std::pair<std::u16string, SessionVenue>> keyed;
    keyed.reserve(venues.size());
    for (SessionVenue &venue : venues)
        keyed.emplace_back(units(venue), std::move(venue));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        venues[i] = std::move(keyed[i].second);
}

} // namespace cuewise
