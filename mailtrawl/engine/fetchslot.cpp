#include "mailtrawl/engine/fetchslot.h"

namespace trawl {

FetchSlot::FetchSlot(int index, fetch::Session &session, Clock &clock, QObject *parent)
    : QObject(parent), m_index(index), m_transfer(session, fetch::DefaultPageLimitMiB * fetch::MiB),
      m_timer(clock.createTimer())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, &FetchSlot::onTimeout);
    connect(&m_transfer, &fetch::PageTransfer::requestStarted, this, &FetchSlot::startTimeout);
    connect(&m_transfer, &fetch::PageTransfer::finished, this, &FetchSlot::onFinished);
}

FetchSlot::~FetchSlot() = default;

bool FetchSlot::start(const fetch::Request &request)
{
    cancel();
    if (request.timeoutSeconds > 0)
        m_timeoutSeconds = request.timeoutSeconds;
    if (!m_transfer.start(request))
        return false;
    m_finalUrl = m_transfer.finalUrl();
    m_contentType.clear();
    m_retryAfter.clear();
    m_outcome = {};
    m_truncated = false;
    return true;
}

void FetchSlot::cancel()
{
    m_timer->stop();
    m_transfer.stop();
    m_completed = false;
    m_taken = false;
}

bool FetchSlot::takeBody(QByteArray &to)
{
    if (!m_completed || m_taken)
        return false;
    m_taken = true;
    to.resize(0);
    // The two buffers trade places: the body is never copied.
    m_transfer.exchangeBody(to);
    return true;
}

void FetchSlot::startTimeout()
{
    // Once per request: the clock keeps running through its redirects.
    if (m_timeoutSeconds > 0 && !m_timer->isActive())
        m_timer->start(m_timeoutSeconds * 1000);
}

void FetchSlot::onTimeout()
{
    // The transfer ends as a timeout and reports through onFinished.
    m_transfer.timeOut();
}

void FetchSlot::onFinished()
{
    m_timer->stop();
    m_outcome = m_transfer.outcome();
    m_finalUrl = m_transfer.finalUrl();
    m_contentType = m_transfer.contentType();
    m_retryAfter = m_transfer.retryAfter();
    m_completed = m_transfer.isPage();
    m_truncated = m_completed && m_transfer.truncated();
    // Last: the handler may cancel and start again on this slot.
    emit finished(m_index, m_completed ? Result::Completed : Result::Failed);
}

} // namespace trawl
