// The window's two animations: the marker that slides under the menu row to the hovered item,
// and the busy figure whose dial turns while a search runs.

#include "mailtrawl/ui/mainwindow.h"

#include "common/clock.h"
#include "mailtrawl/ui/skin.h"

#include <cstdlib>

namespace trawl::ui {

namespace {

constexpr int MarkerTickMs = 50;
constexpr int BusyTickMs = 750;
constexpr int BusyFrameCount = 12;

// A marker far away jumps, a near one glides, the last pixels creep.
int markerStep(int distance)
{
    return distance > 180 ? 180 : (distance > 14 ? 14 : 1);
}

} // namespace

void MainWindow::setMarkerTarget(int left)
{
    m_markerTarget = left;
    updateMarkerTimer();
}

void MainWindow::setMarkerLeft(int left)
{
    m_markerLeft = left;
    m_marker->move(left, m_marker->y());
}

void MainWindow::setMarkerFollows(bool follows)
{
    m_markerFollows = follows;
    updateMarkerTimer();
}

// The timer only runs while the marker has somewhere to go: a tick at its target does nothing.
void MainWindow::updateMarkerTimer()
{
    const bool needed = m_markerFollows && m_markerLeft != m_markerTarget;
    if (needed && !m_markerTimer->isActive())
        m_markerTimer->start(MarkerTickMs);
    else if (!needed && m_markerTimer->isActive())
        m_markerTimer->stop();
}

void MainWindow::slideMarker()
{
    const int left = m_markerLeft;
    const int target = m_markerTarget;
    if (left != target) {
        const int distance = std::abs(target - left);
        const int step = std::min(markerStep(distance), distance);
        setMarkerLeft(left + (target > left ? step : -step));
    }
    updateMarkerTimer();
}

void MainWindow::startBusyFigure()
{
    m_busyFigure->show();
    showBusyFrame(0);
    m_nextBusyFrame = 1;
    m_busyDial->show();
    m_busyTimer->start(BusyTickMs);
}

void MainWindow::stopBusyFigure()
{
    m_busyFigure->hide();
    m_busyDial->hide();
    m_busyTimer->stop();
}

void MainWindow::showBusyFrame(int frame)
{
    m_busyDial->setPainter([frame](QSize, qreal dpr) { return skin::busyFrame(frame, dpr); },
                           frame);
}

void MainWindow::turnBusyDial()
{
    if (m_nextBusyFrame == BusyFrameCount)
        m_nextBusyFrame = 0;
    showBusyFrame(m_nextBusyFrame);
    m_busyDial->repaint();
    ++m_nextBusyFrame;
}

} // namespace trawl::ui
