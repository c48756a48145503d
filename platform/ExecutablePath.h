#pragma once

#include <string>

// Full path of the running program's executable file, with symbolic links
// resolved; empty when the system cannot tell.
std::string GetExecutablePath();
