#include "mailtrawl/engine/directjob.h"

#include <QMetaObject>

namespace trawl {

namespace {

// An API's answer is small; anything past this is no answer of the kind asked for.
constexpr qsizetype MaxAnswerBytes = 4 * 1024 * 1024;

} // namespace

DirectJob::DirectJob(fetch::Session &session, Clock &clock, const QByteArrayList &requestHeaders,
                     const QByteArrayList &keptHeaders, QObject *parent)
    : PageJob(parent), m_transfer(session, MaxAnswerBytes), m_deadline(clock.createTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline.get(), &Timer::timeout, &m_transfer, &fetch::PageTransfer::timeOut);
    m_transfer.setRequestHeaders(requestHeaders);
    m_transfer.keepHeaders(keptHeaders);
    // A redirect would carry the request's headers to wherever it leads.
    m_transfer.setMaxRedirects(0);
    connect(&m_transfer, &fetch::PageTransfer::finished, this, &DirectJob::onFinished);
}

DirectJob::~DirectJob() = default;

void DirectJob::start(const QString &url)
{
    m_outcome = {};
    if (maxBytes() > 0)
        m_transfer.setMaxBytes(std::min(maxBytes(), MaxAnswerBytes));
    const bool started = m_transfer.start(url);
    if (started && timeoutSeconds() > 0)
        m_deadline->start(timeoutSeconds() * 1000);
    // Never inside start: the caller connects its handlers first.
    QMetaObject::invokeMethod(
        this,
        [this, started] {
            if (!started) {
                m_outcome = {FetchFailure::Other, 0, QStringLiteral("not a web address")};
                emit finished({});
                return;
            }
            if (m_transfer.isRunning() && !m_running) {
                m_running = true;
                emit runningChanged(true);
            }
        },
        Qt::QueuedConnection);
}

QByteArray DirectJob::answerHeader(QByteArrayView name) const
{
    return m_transfer.keptHeader(name);
}

void DirectJob::onFinished()
{
    m_deadline->stop();
    m_outcome = m_transfer.outcome();
    const QByteArray body = m_transfer.takeBody();
    if (std::exchange(m_running, false))
        emit runningChanged(false);
    emit finished(body);
}

} // namespace trawl
