#pragma once

#include <map>
#include <string>

namespace cuewise::test {

// Heap allocations (malloc, calloc, realloc and everything built on them: operator new, Qt's
// containers and strings) made on the counting thread while a count is open, told apart by who
// asked for them:
// - `qt`: Qt scheduling and painting on its own: allocations under a call the application makes
//   into Qt's event loop (processEvents), into the paint scheduling (QWidget::update/repaint,
//   timers, posted events and queued calls) or into QPainter. Nothing the application can leave
//   out: without them nothing is drawn.
// - `own`: everything else: the application's code itself and every other Qt call it makes
//   (a QString built, a QLabel::setText, a palette or layout change).
// Attribution walks the call stack to the innermost frame in the application (the executable or
// a library outside the system directories) and looks at the library function it called.
// Compiled into the executable only (it replaces malloc); meaningless under the sanitizers.
struct AllocationCount
{
    long long own = 0;
    long long qt = 0;
};

class AllocationCounter
{
public:
    // Opens a count on this thread; `recordSites` keeps where the own allocations come from,
    // adding to the sites kept so far unless `clearSites`.
    static void start(bool recordSites = false, bool clearSites = true);
    static AllocationCount stop();
    // Own allocations by site ("innermost application function <- library function called"),
    // of the last count opened with recordSites.
    static const std::map<std::string, long long> &ownSites();
    // False where malloc cannot be replaced (sanitizer builds): counts stay at zero.
    static bool available();
};

} // namespace cuewise::test
