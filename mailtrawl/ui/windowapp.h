#pragma once

namespace trawl::ui {

// Whether a window can be shown here: a display, or a platform chosen by QT_QPA_PLATFORM.
bool displayAvailable();

// Runs the program with its window until the window is closed; returns the exit status.
int runWindow(int argc, char *argv[]);

} // namespace trawl::ui
