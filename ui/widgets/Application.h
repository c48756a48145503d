#pragma once

// The program from its start to the end of its main window.

// Runs the program: checks for a display (without one it says so in one
// line on stderr and gives 1), enforces one instance per user (a second
// start brings the first forward and gives 0), loads the options, shows the
// main window and runs until it is closed.
int RunNorvaleApp(int argc, char** argv);

// The program's name: window titles, settings and the data folder's name.
inline constexpr char kApplicationName[] = "Norvale Lite";
