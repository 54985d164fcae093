#include "console.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace cuewise::win32 {

namespace {

// A stream the program inherited (a file, a pipe) is kept; only one that goes nowhere is
// connected to the console.
void connect(FILE *stream, int descriptor)
{
    if (_fileno(stream) >= 0 && _get_osfhandle(_fileno(stream)) >= 0)
        return;
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), descriptor);
}

void connectStandardStreams()
{
    connect(stdout, 1);
    connect(stderr, 2);
    std::ios::sync_with_stdio();
}

} // namespace

void attachConsole()
{
    if (!::AllocConsole())
        return;
    connectStandardStreams();
}

void setUpConsole()
{
    if (::AttachConsole(ATTACH_PARENT_PROCESS))
        connectStandardStreams();
    else if (::IsDebuggerPresent())
        attachConsole();
}

} // namespace cuewise::win32
