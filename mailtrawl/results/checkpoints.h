#pragma once

#include "mailtrawl/results/statefile.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace trawl {

class Clock;
class CrawlEngine;
class SearchState;
class Timer;

/// Saves the state file while a search runs, so that a crash, a kill or a power cut loses at
/// most the last minute: every interval and after every 10,000 new rows, whichever comes
/// first. While the search is small a save costs little, so it comes more often: fifty times
/// the last save's duration, at least half a second apart, when that is shorter than the interval.
/// A crash loop then fetches few pages twice, and the saves take about 2 % of a core. The rows are
/// taken on this thread as a snapshot, which costs no copy of their texts, and written on a worker
/// thread through the same replace-and-rename as the save at the end, so that neither the crawl nor
/// the window waits for the disk.
class Checkpoints final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Checkpoints)

public:
    static constexpr qint64 RowsBetween = 10'000;
    static constexpr int ShortestIntervalMs = 500;
    static constexpr int CostFactor = 50;
    // Runs on this thread as the snapshot is taken; what it returns runs on the writing
    // thread before the file is replaced (the search history commits up to the snapshot).
    using BeforeWrite = std::function<std::function<void()>()>;

    Checkpoints(SearchState &state, CrawlEngine &crawl, Clock &clock, QObject *parent = nullptr);
    ~Checkpoints() override;

    // Where to save; empty: no checkpoints (the default).
    void setPath(const QString &path);
    const QString &path() const { return m_path; }
    void setIntervalSeconds(int seconds);
    void setBeforeWrite(BeforeWrite beforeWrite) { m_beforeWrite = std::move(beforeWrite); }
    // The wait before the next save along the way.
    int currentIntervalMs() const;

    // Saves now (when a path is set), or right after the write in progress.
    void saveNow();
    // Waits for the write in progress: the save at the end must come last.
    void waitForWrite();

signals:
    // A checkpoint was written, or could not be (error says why).
    void saved();
    void saveFailed(const QString &error);

private:
    void onRunningChanged(bool running);
    void onChanged();
    void onWritten(quint64 serial, bool ok, const QString &error, qint64 tookMs);
    qint64 rowsAdded() const;

    SearchState &m_state;
    CrawlEngine &m_crawl;
    std::unique_ptr<Timer> m_timer;
    QThreadPool m_writer;
    QString m_path;
    int m_intervalMs = 60 * 1000; // the owner sets its own
    qint64 m_lastWriteMs = 0;
    BeforeWrite m_beforeWrite;
    qint64 m_rowsAtLast = 0;
    bool m_writing = false;
    bool m_again = false;
    quint64 m_serial = 0; // of the writes waited for
};

} // namespace trawl
