// A library that is not the application: it lacks the entry point.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int somethingElse()
{
    return 42;
}
