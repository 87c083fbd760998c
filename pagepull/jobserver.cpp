#include "pagepull/jobserver.h"

#include <QMetaObject>

#include <cstdio>

namespace pagepull {

using trawl::jobprotocol::Frame;
using trawl::jobprotocol::Kind;

JobServer::JobServer(JobClock &clock, ManualClock *manualClock, Send send, QObject *parent)
    : QObject(parent), m_clock(clock), m_manualClock(manualClock), m_send(std::move(send)),
      m_fetcher(clock)
{}

JobServer::~JobServer()
{
    m_fetcher.cancel();
}

void JobServer::handleFrame(const Frame &frame)
{
    switch (frame.kind) {
    case Kind::StartUrl:
        jobFor(frame.job)->StartUrl(QString::fromUtf8(frame.payload));
        break;
    case Kind::OpenUrl:
        jobFor(frame.job);
        queueTurn({FetchTurn::Kind::OpenUrl, frame.job, QString::fromUtf8(frame.payload)});
        break;
    case Kind::HandlerReturned:
        if (BigJob *job = findJob(frame.job))
            job->handlerReturned();
        break;
    case Kind::ReleaseJob:
        releaseJob(frame.job);
        break;
    case Kind::ResumePolling:
        jobFor(frame.job)->resumePolling();
        break;
    case Kind::AdvanceClock:
        if (m_manualClock)
            m_manualClock->advance(trawl::jobprotocol::readMilliseconds(frame));
        else
            std::fprintf(stderr, "pagepull: clock advance ignored: the clock is real\n");
        break;
    case Kind::Ping:
        send(Kind::Pong, frame.job);
        break;
    default:
        // The reader lets through only kinds sent to the server.
        break;
    }
}

BigJob *JobServer::findJob(quint32 id) const
{
    const auto found = m_jobs.find(id);
    return found == m_jobs.end() ? nullptr : found->second.get();
}

BigJob *JobServer::jobFor(quint32 id)
{
    // A job comes into being with its first request: creating one raises nothing.
    if (BigJob *job = findJob(id))
        return job;
    auto job = std::make_unique<BigJob>(id, m_clock);
    connect(job.get(), &BigJob::fetchWanted, this, [this](BigJob *wanting) {
        queueTurn({FetchTurn::Kind::Tick, wanting->id(), {}});
    });
    connect(job.get(), &BigJob::JobOutTime, this,
            [this](quint32 job) { send(Kind::JobOutTime, job); });
    return m_jobs.emplace(id, std::move(job)).first->second.get();
}

void JobServer::releaseJob(quint32 id)
{
    std::erase_if(m_turns, [id](const FetchTurn &turn) { return turn.job == id; });
    if (m_current && m_current->job == id) {
        m_fetcher.cancel();
        m_current.reset();
        schedulePump();
    }
    m_jobs.erase(id);
}

void JobServer::queueTurn(FetchTurn turn)
{
    m_turns.push_back(std::move(turn));
    schedulePump();
}

void JobServer::schedulePump()
{
    // From the event loop, never from inside a tick or a fetch's end.
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &JobServer::pump, Qt::QueuedConnection);
}

void JobServer::pump()
{
    m_pumpScheduled = false;
    while (!m_current && !m_turns.empty()) {
        FetchTurn turn = std::move(m_turns.front());
        m_turns.pop_front();
        BigJob *job = findJob(turn.job);
        if (!job)
            continue;
        if (turn.kind == FetchTurn::Kind::Tick)
            turn.url = job->fetchStarted();
        const QString url = turn.url;
        m_current = std::move(turn);
        send(Kind::JobIsRun, m_current->job, trawl::jobprotocol::boolPayload(true));
        m_fetcher.fetch(url, [this](const PageFetcher::Fetched &result) { fetched(result); });
    }
}

void JobServer::fetched(const PageFetcher::Fetched &result)
{
    const FetchTurn turn = *std::exchange(m_current, std::nullopt);
    send(Kind::JobIsRun, turn.job, trawl::jobprotocol::boolPayload(false));
    if (turn.kind == FetchTurn::Kind::OpenUrl) {
        send(Kind::OpenUrlDone, turn.job, result.page);
    } else {
        send(
            Kind::PageInfo, turn.job,
            trawl::jobprotocol::pageInfoPayload({result.finalUrl.toEncoded(), result.contentType}));
        send(Kind::PageOutcome, turn.job, trawl::jobprotocol::outcomePayload(result.outcome));
        send(Kind::JobEnd, turn.job, result.page);
        if (BigJob *job = findJob(turn.job))
            job->delivered();
    }
    schedulePump();
}

void JobServer::send(Kind kind, quint32 job, QByteArrayView payload)
{
    m_send(trawl::jobprotocol::encode(kind, job, payload));
}

} // namespace pagepull
