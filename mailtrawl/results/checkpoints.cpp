#include "mailtrawl/results/checkpoints.h"

#include "common/clock.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/searchstate.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace trawl {

Checkpoints::Checkpoints(SearchState &state, CrawlEngine &crawl, Clock &clock, QObject *parent)
    : QObject(parent), m_state(state), m_crawl(crawl), m_timer(clock.createTimer())
{
    m_writer.setMaxThreadCount(1);
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, &Checkpoints::saveNow);
    connect(&m_state, &SearchState::runningChanged, this, &Checkpoints::onRunningChanged);
    connect(&m_state, &SearchState::changed, this, &Checkpoints::onChanged);
}

Checkpoints::~Checkpoints()
{
    waitForWrite();
}

void Checkpoints::setPath(const QString &path)
{
    m_path = path;
    onRunningChanged(m_state.running());
}

void Checkpoints::setIntervalSeconds(int seconds)
{
    m_intervalMs = std::max(1, seconds) * 1000;
    if (m_timer->isActive())
        m_timer->start(currentIntervalMs());
}

int Checkpoints::currentIntervalMs() const
{
    const qint64 byCost = std::max<qint64>(ShortestIntervalMs, m_lastWriteMs * CostFactor);
    return int(std::min<qint64>(m_intervalMs, byCost));
}

qint64 Checkpoints::rowsAdded() const
{
    return m_state.pending().appendedCount() + m_state.visited().appendedCount() +
           m_state.addresses().appendedCount();
}

void Checkpoints::onRunningChanged(bool running)
{
    if (running && !m_path.isEmpty()) {
        m_rowsAtLast = rowsAdded();
        m_timer->start(currentIntervalMs());
    } else {
        m_timer->stop();
    }
}

void Checkpoints::onChanged()
{
    // An inactive timer means that no search runs or no path is set. With 25,000 rows counted at
    // the last save, the next early one comes at 35,000.
    if (m_timer->isActive() && rowsAdded() - m_rowsAtLast >= RowsBetween)
        saveNow();
}

void Checkpoints::saveNow()
{
    if (m_path.isEmpty())
        return;
    if (m_writing) {
        m_again = true;
        return;
    }
    m_rowsAtLast = rowsAdded();
    if (m_state.running())
        m_timer->start(currentIntervalMs());
    auto snapshot = std::make_shared<const StateSnapshot>(
        m_state.running() ? takeStateSnapshot(m_state, m_crawl.unfinishedRows(), m_crawl.savedNow(),
                                              m_crawl.unreadStartPage())
                          : takeStateSnapshot(m_state));
    std::function<void()> before = m_beforeWrite ? m_beforeWrite() : std::function<void()>();
    m_writing = true;
    m_writer.start([this, snapshot, before, path = m_path, serial = m_serial] {
        QElapsedTimer took;
        took.start();
        // What the history holds must not lag behind the file: a kill after the rename would
        // otherwise leave addresses whose pages are never fetched again missing from it.
        if (before)
            before();
        QString error;
        const bool ok = writeStateFile(path, *snapshot, &error);
        const qint64 tookMs = took.elapsed();
        // The destructor waits for this write, so the object is there to take the result.
        QMetaObject::invokeMethod(
            this, [this, ok, error, serial, tookMs] { onWritten(serial, ok, error, tookMs); },
            Qt::QueuedConnection);
    });
}

void Checkpoints::onWritten(quint64 serial, bool ok, const QString &error, qint64 tookMs)
{
    if (serial != m_serial)
        return; // waited for: the save at the end says what counts
    m_writing = false;
    m_lastWriteMs = tookMs;
    if (ok)
        emit saved();
    else
        emit saveFailed(error);
    if (std::exchange(m_again, false) && m_state.running())
        saveNow();
}

void Checkpoints::waitForWrite()
{
    m_writer.waitForDone();
    // Its result still waits in the event queue, to be dropped there.
    ++m_serial;
    m_again = false;
    m_writing = false;
}

} // namespace trawl
