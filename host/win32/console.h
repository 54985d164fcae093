#pragma once

namespace cuewise::win32 {

// Gives a GUI program a console for its output: the console of the process that started it when
// there is one, a new console when a debugger runs it, none otherwise. Output already redirected
// to a file or a pipe stays there.
void setUpConsole();

// Creates a new console and connects standard output and standard error to it.
void attachConsole();

} // namespace cuewise::win32
