#include "pagepull/jobserver.h"

#include <QMetaObject>

namespace pagepull {

using trawl::jobprotocol::Frame;
using trawl::jobprotocol::Kind;

JobServer::JobServer(trawl::Clock &clock, Send send, int startDelayMs, QObject *parent)
    : QObject(parent), m_clock(clock), m_send(std::move(send)), m_startDelayMs(startDelayMs),
      m_fetcher(clock)
{}

JobServer::~JobServer()
{
    // The fetcher's callback captures this, and m_jobs is destroyed before m_fetcher, so the
    // callback is dropped first.
    m_fetcher.cancel();
}

void JobServer::handleFrame(const Frame &frame)
{
    switch (frame.kind) {
    case Kind::FetchUrl:
        jobFor(frame.job)->start(trawl::jobprotocol::readFetchRequest(frame));
        break;
    case Kind::HandlerReturned:
        if (ServerJob *job = findJob(frame.job))
            job->handlerReturned();
        break;
    case Kind::ReleaseJob:
        releaseJob(frame.job);
        break;
    case Kind::Ping:
        send(Kind::Pong, frame.job);
        break;
    default:
        // The reader lets through only kinds sent to the server.
        break;
    }
}

ServerJob *JobServer::findJob(quint32 id) const
{
    const auto found = m_jobs.find(id);
    return found == m_jobs.end() ? nullptr : found->second.get();
}

ServerJob *JobServer::jobFor(quint32 id)
{
    // A job comes into being with its first request: creating one raises nothing.
    if (ServerJob *job = findJob(id))
        return job;
    auto job = std::make_unique<ServerJob>(id, m_clock, m_startDelayMs);
    connect(job.get(), &ServerJob::fetchWanted, this,
            [this](ServerJob *wanting) { queueFetch(wanting->id()); });
    return m_jobs.emplace(id, std::move(job)).first->second.get();
}

void JobServer::releaseJob(quint32 id)
{
    // A stale entry would give its turn to a new job under the same id before that job's own tick.
    std::erase(m_waiting, id);
    if (m_fetching == id) {
        // Cancelling means fetched() won't run, so m_fetching is cleared here; otherwise the queue
        // would stall.
        m_fetcher.cancel();
        m_fetching.reset();
        schedulePump();
    }
    m_jobs.erase(id);
}

void JobServer::queueFetch(quint32 job)
{
    m_waiting.push_back(job);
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
    // Cleared first, so that a request made from here on can post another pump.
    m_pumpScheduled = false;
    // Goes round again only past ids without a job; a started fetch sets m_fetching and ends the
    // loop.
    while (!m_fetching && !m_waiting.empty()) {
        const quint32 id = m_waiting.front();
        m_waiting.pop_front();
        ServerJob *job = findJob(id);
        if (!job)
            continue;
        const trawl::jobprotocol::FetchRequest request = job->fetchStarted();
        m_fetching = id;
        send(Kind::Running, id, trawl::jobprotocol::boolPayload(true));
        m_fetcher.fetch(request, [this](const PageFetcher::Fetched &result) { fetched(result); });
    }
}

void JobServer::fetched(const PageFetcher::Fetched &result)
{
    const quint32 id = *std::exchange(m_fetching, std::nullopt);
    send(Kind::Running, id, trawl::jobprotocol::boolPayload(false));
    send(Kind::PageInfo, id,
         trawl::jobprotocol::pageInfoPayload({result.finalUrl.toEncoded(), result.contentType,
                                              result.keptHeaders, result.truncated}));
    send(Kind::PageOutcome, id, trawl::jobprotocol::outcomePayload(result.outcome));
    send(Kind::Page, id, result.page);
    if (ServerJob *job = findJob(id))
        job->delivered();
    schedulePump();
}

void JobServer::send(Kind kind, quint32 job, QByteArrayView payload)
{
    m_send(trawl::jobprotocol::encode(kind, job, payload));
}

} // namespace pagepull
