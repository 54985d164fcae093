#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

namespace cuewise {

class AppConfigService;
class EventTimerViewMdl;

// A room and role given to the process from outside (CUEWISE_ROOM, CUEWISE_ROLE, or the
// headless device's options) instead of through the set-up wizard.
struct RoomChoice
{
    std::string room;
    std::string role; // "Console" or "Display"
};

// Normalises a role text ("console", "DISPLAY" ...) to "Console" or "Display"; nullopt for
// anything else.
std::optional<std::string> roomRole(const std::string &text);

// Reads CUEWISE_ROOM and CUEWISE_ROLE (default "Console"). Nothing when CUEWISE_ROOM is unset or
// empty; throws std::invalid_argument for an unknown role.
std::optional<RoomChoice> roomFromEnvironment();

// What confirming the device form does, for a given choice: stores the device name and role as
// the form would (the name in the configuration), then connects and joins the room.
QCoro::Task<void> joinChosenRoom(std::shared_ptr<EventTimerViewMdl> viewMdl, RoomChoice choice);

// Waits (bounded) until the timer screen's view-model has run its `init`, then joins.
QCoro::Task<void> joinChosenRoomAfterInit(std::weak_ptr<EventTimerViewMdl> viewMdl,
                                          RoomChoice choice);

// The room and role this device was set up with: the stored "deviceName" and the stored device
// form's "role" default ("Console" without one). Nothing on a device never set up.
std::optional<RoomChoice> storedRoom(const AppConfigService &config);

// At start, once the timer screen has run its `init`: with "joinAtStart" on, joins the stored
// room and role; otherwise a device set up as a display shows as one, with a band saying how to
// join its room.
QCoro::Task<void> resumeStoredDevice(std::weak_ptr<EventTimerViewMdl> viewMdl);

} // namespace cuewise
