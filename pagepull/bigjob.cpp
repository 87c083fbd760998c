#include "pagepull/bigjob.h"

#include "common/pagetransfer.h"

namespace pagepull {

BigJob::BigJob(quint32 id, JobClock &clock, QObject *parent)
    : QObject(parent), m_id(id), oTimer(clock.createTimer(JobClock::Mode::Repeating))
{
    connect(oTimer.get(), &JobTimer::timeout, this, &BigJob::oTimer_Timer);
}

void BigJob::StartUrl(const QString &mYUrl)
{
    JobUrl = mYUrl;
    JobWaiting = true;
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Requested:
    case Phase::Polling:
        m_phase = Phase::Requested;
        oTimer->start(StartDelayMs);
        // libcurl loads while the fetch waits, not while we start up.
        trawl::fetch::preloadCurl();
        break;
    case Phase::Queued:
        // The turn is already asked for; it fetches the latest URL.
        break;
    case Phase::Fetching:
    case Phase::Delivering:
        // The end of the running fetch clears this request and sets the timer to 10 s,
        // as a request made from inside the JobEnd handler is meant to be lost.
        break;
    }
}

void BigJob::resumePolling()
{
    if (m_phase != Phase::Idle)
        return;
    m_phase = Phase::Polling;
    oTimer->start(PollIntervalMs);
}

QString BigJob::fetchStarted()
{
    m_phase = Phase::Fetching;
    return JobUrl;
}

void BigJob::delivered()
{
    m_phase = Phase::Delivering;
}

void BigJob::handlerReturned()
{
    if (m_phase != Phase::Delivering)
        return;
    oTimer->start(PollIntervalMs);
    JobWaiting = false;
    m_phase = Phase::Polling;
}

void BigJob::oTimer_Timer()
{
    if (JobWaiting) {
        // The timer rests until the page is delivered and the handler has returned.
        oTimer->stop();
        m_phase = Phase::Queued;
        emit fetchWanted(this);
        return;
    }
    emit JobOutTime(m_id);
}

} // namespace pagepull
