#pragma once

#include "common/clock.h"
#include "common/jobprotocol.h"
#include "pagepull/pagefetch.h"
#include "pagepull/serverjob.h"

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
/// mailtrawl's handler of its page to return.
class JobServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobServer)

public:
    using Send = std::function<void(const QByteArray &frame)>;

    // startDelayMs: how long a job's request waits for a later one to replace it before it is
    // fetched.
    JobServer(trawl::Clock &clock, Send send, int startDelayMs = ServerJob::StartDelayMs,
              QObject *parent = nullptr);
    ~JobServer() override;

    void handleFrame(const trawl::jobprotocol::Frame &frame);

private:
    ServerJob *findJob(quint32 id) const;
    ServerJob *jobFor(quint32 id);
    void releaseJob(quint32 id);
    void queueFetch(quint32 job);
    void schedulePump();
    void pump();
    void fetched(const PageFetcher::Fetched &result);
    void send(trawl::jobprotocol::Kind kind, quint32 job, QByteArrayView payload = {});

    trawl::Clock &m_clock;
    Send m_send;
    int m_startDelayMs;
    PageFetcher m_fetcher;
    std::map<quint32, std::unique_ptr<ServerJob>> m_jobs;
    std::deque<quint32> m_waiting; // jobs whose tick asked for a fetch, in order
    std::optional<quint32> m_fetching;
    bool m_pumpScheduled = false;
};

} // namespace pagepull
