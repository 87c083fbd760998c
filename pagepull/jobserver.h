#pragma once

#include "common/jobprotocol.h"
#include "pagepull/bigjob.h"
#include "pagepull/jobclock.h"
#include "pagepull/pagefetch.h"

#include <QByteArray>
#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pagepull {

/// The fetch server: the jobs mailtrawl holds, keyed by job id, and the one queue in which
/// their fetches run one after another on this thread, so that the network work of two jobs
/// never overlaps. Incoming messages are served at any time, also while a job waits for
/// mailtrawl's JobEnd handler to return.
class JobServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobServer)

public:
    using Send = std::function<void(const QByteArray &frame)>;

    // manualClock: the clock that AdvanceClock moves; null when time is real.
    JobServer(JobClock &clock, ManualClock *manualClock, Send send, QObject *parent = nullptr);
    ~JobServer() override;

    PageFetcher &fetcher() { return m_fetcher; }

    void handleFrame(const trawl::jobprotocol::Frame &frame);

private:
    struct FetchTurn
    {
        enum class Kind { Tick, OpenUrl };
        Kind kind;
        quint32 job;
        QString url; // OpenUrl only; a tick fetches the job's latest URL
    };

    BigJob *findJob(quint32 id) const;
    BigJob *jobFor(quint32 id);
    void releaseJob(quint32 id);
    void queueTurn(FetchTurn turn);
    void schedulePump();
    void pump();
    void fetched(const PageFetcher::Fetched &result);
    void send(trawl::jobprotocol::Kind kind, quint32 job, QByteArrayView payload = {});

    JobClock &m_clock;
    ManualClock *m_manualClock;
    Send m_send;
    PageFetcher m_fetcher;
    std::map<quint32, std::unique_ptr<BigJob>> m_jobs;
    std::deque<FetchTurn> m_turns;
    std::optional<FetchTurn> m_current;
    bool m_pumpScheduled = false;
};

} // namespace pagepull
