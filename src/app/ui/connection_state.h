#pragma once

#include "widgets/ve_status.h"

#include <functional>
#include <optional>
#include <string>

namespace cuewise {

class EventTimerViewMdl;

// Whether the socket client is connected, read at the moment of a tap. False while no socket
// exists; the room protocol installs the real source.
std::function<bool()> &socketConnectedSource();
bool socketConnected();

// What the status bar row of the timer screen shows. Hidden until the room protocol installs a
// source that knows the connection.
struct StatusBarState
{
    bool show = false;
    std::optional<std::string> message;
    VeStatus status = VeStatus::ABNOMAL;
};
std::function<StatusBarState(const EventTimerViewMdl &)> &statusBarSource();

} // namespace cuewise
