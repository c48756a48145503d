#pragma once

// Whether the program can reach a display before the toolkit tries (and
// aborts the process when it cannot).

#include <string>

// The reason there is no display, one line; empty when the platform the
// toolkit will use has what it needs. Reads QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY; a local X display must have its server socket.
std::string DescribeMissingDisplay();
