// The console services every dialogue uses.
#pragma once

#include "console/input.h"
#include "console/output.h"
#include "console/terminal.h"

namespace console {

// Starts the console: reads the terminal mode and installs the signal handlers.
void inicia();

// Ends the process (from `main` only): writes out what is buffered, puts the
// terminal back as it was found, then ends by the recorded ending signal, or
// with `status`.
[[noreturn]] void encerra(int status);

} // namespace console
