#include "pagepull/pagefetch.h"

#include "common/jobprotocol.h"

#include <QMetaObject>

namespace pagepull {

namespace {

// 60 s without a byte or 5 min in all: without a bound, one hung server would hold up every
// later fetch, since fetches run one after another.
constexpr int IdleMs = 60 * 1000;      // no bytes for this long: the server hangs
constexpr int TotalMs = 5 * 60 * 1000; // a server that trickles is cut off here

} // namespace

PageFetcher::PageFetcher(trawl::Clock &clock, QObject *parent)
    : QObject(parent), m_transfer(m_session, trawl::jobprotocol::DefaultPageBytes),
      m_idleTimer(clock.createTimer()), m_totalTimer(clock.createTimer()),
      m_requestTimer(clock.createTimer())
{
    m_idleTimer->setSingleShot(true);
    m_totalTimer->setSingleShot(true);
    m_requestTimer->setSingleShot(true);
    connect(m_idleTimer.get(), &trawl::Timer::timeout, &m_transfer,
            &trawl::fetch::PageTransfer::timeOut);
    connect(m_totalTimer.get(), &trawl::Timer::timeout, &m_transfer,
            &trawl::fetch::PageTransfer::timeOut);
    connect(m_requestTimer.get(), &trawl::Timer::timeout, &m_transfer,
            &trawl::fetch::PageTransfer::timeOut);
    connect(&m_transfer, &trawl::fetch::PageTransfer::requestStarted, this,
            &PageFetcher::requestStarted);
    // Any sign of life from the server counts as activity, not only body bytes.
    connect(&m_transfer, &trawl::fetch::PageTransfer::activity, this,
            [this] { m_idleTimer->start(IdleMs); });
    connect(&m_transfer, &trawl::fetch::PageTransfer::finished, this, &PageFetcher::finish);
}

PageFetcher::~PageFetcher()
{
    cancel();
}

void PageFetcher::fetch(const trawl::jobprotocol::FetchRequest &request, Done done)
{
    Q_ASSERT(!isBusy());
    ++m_serial;
    m_done = std::move(done);
    m_timeoutSeconds = request.timeoutSeconds;
    m_requestTimer->stop();
    m_keptNames = request.keptHeaders;
    if (!m_transfer.start(request)) {
        // Only web pages: no file:, data: or other schemes.
        QMetaObject::invokeMethod(
            this,
            [this, serial = m_serial] {
                if (serial == m_serial)
                    finishBadUrl();
            },
            Qt::QueuedConnection);
        return;
    }
    m_idleTimer->start(IdleMs);
    m_totalTimer->start(TotalMs);
}

void PageFetcher::requestStarted()
{
    // Once per request, as a fetch slot's: the clock keeps running through its redirects.
    if (m_timeoutSeconds > 0 && !m_requestTimer->isActive())
        m_requestTimer->start(m_timeoutSeconds * 1000);
}

void PageFetcher::cancel()
{
    m_idleTimer->stop();
    m_totalTimer->stop();
    m_requestTimer->stop();
    m_transfer.stop();
    m_done = nullptr;
}

void PageFetcher::finishBadUrl()
{
    if (!m_done)
        return;
    Done done = std::exchange(m_done, nullptr);
    Fetched fetched;
    fetched.outcome = {trawl::FetchFailure::Other, 0, QStringLiteral("not an http or https URL")};
    done(fetched);
}

void PageFetcher::finish()
{
    m_idleTimer->stop();
    m_totalTimer->stop();
    m_requestTimer->stop();
    if (!m_done)
        return;
    Fetched fetched;
    fetched.outcome = m_transfer.outcome();
    fetched.finalUrl = m_transfer.finalUrl();
    fetched.contentType = m_transfer.contentType();
    for (const QByteArray &name : std::as_const(m_keptNames)) {
        const QByteArray value = m_transfer.keptHeader(name);
        if (!value.isEmpty())
            fetched.keptHeaders.append(name + ": " + value);
    }
    fetched.truncated = m_transfer.truncated();
    fetched.page = m_transfer.takeBody();
    Done done = std::exchange(m_done, nullptr);
    done(fetched);
}

} // namespace pagepull
