/*
 * Keeps two process-wide replaceable callbacks as function-local statics; socketConnected reads
 * its source at call time and returns false while none is installed.
 */
#include "app/ui/connection_state.h"

namespace cuewise {

std::function<bool()> &socketConnectedSource()
{
    static std::function<bool()> source;
    return source;
}

bool socketConnected()
{
    const auto &source = socketConnectedSource();
    return source ? source() : false;
}

std::function<StatusBarState(const EventTimerViewMdl &)> &statusBarSource()
{
    static std::function<StatusBarState(const EventTimerViewMdl &)> source;
    return source;
}

} // namespace cuewise
