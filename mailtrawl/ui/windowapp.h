#pragma once

#include <QString>

#include <functional>

namespace trawl {
class StateLock;
} // namespace trawl

namespace trawl::ui {

// Whether a window can be shown here: a display, or a platform chosen by QT_QPA_PLATFORM.
bool displayAvailable();

// One window at a time: takes the claim on the saved state, or tells the user that Trawlmark
// already runs and returns false.
bool claimSingleWindow(StateLock &lock, const std::function<void(const QString &)> &tell);
QString alreadyRunningText();

// Runs the program with its splash and window until the window unloads; returns the exit
// status.
int runWindow(int argc, char *argv[]);

} // namespace trawl::ui
