#include "pagepull/serverjob.h"

#include "common/pagetransfer.h"

namespace pagepull {

ServerJob::ServerJob(quint32 id, trawl::Clock &clock, int startDelayMs, QObject *parent)
    : QObject(parent), m_id(id), m_startDelayMs(startDelayMs), m_timer(clock.createTimer())
{
    connect(m_timer.get(), &trawl::Timer::timeout, this, &ServerJob::tick);
}

void ServerJob::start(const trawl::jobprotocol::FetchRequest &request)
{
    m_request = request;
    m_requestWaiting = true;
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Requested:
    case Phase::Done:
        m_phase = Phase::Requested;
        m_timer->start(m_startDelayMs);
        // Loaded already when main() asked for it; this serves servers made in tests.
        trawl::fetch::preloadCurl();
        break;
    case Phase::Queued:
        // The turn is already asked for; it fetches the latest request.
        break;
    case Phase::Fetching:
    case Phase::Delivering:
        // The end of the running fetch clears this request, as a request made from inside
        // the page's handler is meant to be lost.
        break;
    }
}

trawl::jobprotocol::FetchRequest ServerJob::fetchStarted()
{
    m_phase = Phase::Fetching;
    return m_request;
}

void ServerJob::delivered()
{
    m_phase = Phase::Delivering;
}

void ServerJob::handlerReturned()
{
    if (m_phase != Phase::Delivering)
        return;
    m_timer->stop();
    m_requestWaiting = false;
    m_phase = Phase::Done;
}

void ServerJob::tick()
{
    m_timer->stop();
    if (!m_requestWaiting)
        return;
    m_phase = Phase::Queued;
    emit fetchWanted(this);
}

} // namespace pagepull
