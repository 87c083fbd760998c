#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QObject;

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

// The scale at which a window of that logical size is drawn so that it fits an available area
// of that many device pixels: the scale asked for when the window fits at it, else the
// largest whole scale below it that fits, and never below 1.
qreal fittingScale(QSize window, QSize availablePixels, qreal asked);
// Where a window of that size opens: in the middle of the available area; one larger than the
// area keeps its top right corner, with the close button, on it.
QPoint placeOnScreen(QSize window, const QRect &available);
// Before the program's application object exists: when the main window would not fit the
// primary screen's available area at the screen's scale, the program draws at fittingScale()
// (through QT_SCALE_FACTOR, which the application reads when it starts).
void fitScaleToScreen(int argc, char *argv[]);

// SIGTERM, SIGHUP and SIGINT (a log-out, a shutdown, kill, Ctrl-C in its terminal) call leave
// on the event loop's thread, once: the window then goes as Exit has it, its search and
// settings saved. A second one ends the program at once. A signal that the program was started
// with ignored (nohup) stays ignored. Watched while the returned object lives.
std::unique_ptr<QObject> leaveOnExitSignals(std::function<void()> leave);

// Runs the program with its splash and window until the window unloads; returns the exit
// status.
int runWindow(int argc, char *argv[]);

} // namespace trawl::ui
