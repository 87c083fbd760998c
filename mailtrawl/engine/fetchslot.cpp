#include "mailtrawl/engine/fetchslot.h"

#include <algorithm>

namespace trawl {

FetchSlot::FetchSlot(int index, fetch::Session &session, Clock &clock, QObject *parent)
    : QObject(parent), m_index(index), m_transfer(session, BodyLimit), m_timer(clock.createTimer())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, &FetchSlot::onTimeout);
    connect(&m_transfer, &fetch::PageTransfer::requestStarted, this, &FetchSlot::startTimeout);
    connect(&m_transfer, &fetch::PageTransfer::finished, this, &FetchSlot::onFinished);
}

FetchSlot::~FetchSlot() = default;

bool FetchSlot::start(const QString &url)
{
    cancel();
    if (!m_transfer.start(url))
        return false;
    m_finalUrl = m_transfer.finalUrl();
    m_contentType.clear();
    m_retryAfter.clear();
    m_outcome = {};
    return true;
}

void FetchSlot::cancel()
{
    m_timer->stop();
    m_transfer.stop();
    m_completed = false;
    m_readPos = 0;
    m_chunksRead = 0;
}

bool FetchSlot::appendChunks(QByteArray &to, int count)
{
    if (!m_completed)
        return false;
    const int pieces = std::min(count, MaxChunks - m_chunksRead);
    const QByteArray &body = m_transfer.body();
    const qsizetype length = std::min(qsizetype(pieces) * ChunkSize, body.size() - m_readPos);
    if (pieces <= 0 || length <= 0)
        return false;
    m_chunksRead += int((length + ChunkSize - 1) / ChunkSize);
    if (to.isEmpty() && m_readPos == 0 && length == body.size()) {
        // The whole body into an empty buffer: the two trade places instead, and nothing is
        // left to read.
        m_transfer.exchangeBody(to);
        return true;
    }
    to.append(body.constData() + m_readPos, length);
    m_readPos += length;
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
    // Last: the handler may cancel and start again on this slot.
    emit finished(m_index, m_completed ? Result::Completed : Result::Failed);
}

} // namespace trawl
