#pragma once
// The program's run: the display and client checks, the demo database, the main window and
// the message loop.

#include <functional>

class TfrmMain;

// Runs the program; answers its exit code. `started`, when given, runs once the main window
// is shown (the program's tests drive the window from there).
int RunProgram(int argc, char** argv, std::function<void(TfrmMain*)> started = {});

// After a termination signal (SIGTERM, SIGINT) the window closes as the user would; a program
// still running this long after it ends at once (a second signal ends it at once too).
inline constexpr unsigned StopDeadlineMs = 4000;
