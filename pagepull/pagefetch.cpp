#include "pagepull/pagefetch.h"

#include "common/jobprotocol.h"
#include "common/networkfailure.h"
#include "common/requestrules.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>

namespace pagepull {

namespace {

// Qt's own buffer stays small; we read it out on every readyRead anyway.
constexpr qint64 ReplyBufferBytes = 512 * 1024;

// 60 s without a byte or 5 min in all: without a bound, one hung server would hold up every
// later fetch, since fetches run one after another.
constexpr int IdleMs = 60 * 1000;      // no bytes for this long: the server hangs
constexpr int TotalMs = 5 * 60 * 1000; // a server that trickles is cut off here
constexpr qsizetype MaxBytes = trawl::jobprotocol::MaxPageBytes;

} // namespace

PageFetcher::PageFetcher(JobClock &clock, QObject *parent)
    : QObject(parent), m_idleTimer(clock.createTimer(JobClock::Mode::SingleShot)),
      m_totalTimer(clock.createTimer(JobClock::Mode::SingleShot))
{
    // The same rules as mailtrawl's own fetches.
    trawl::requestrules::configureManager(m_network);
    connect(m_idleTimer.get(), &JobTimer::timeout, this, &PageFetcher::timedOut);
    connect(m_totalTimer.get(), &JobTimer::timeout, this, &PageFetcher::timedOut);
}

PageFetcher::~PageFetcher()
{
    cancel();
}

void PageFetcher::addCaCertificates(const QList<QSslCertificate> &certificates)
{
    // Adding to a configuration switches off loading the system's store on demand, so the
    // system's certificates are listed explicitly beside the extra ones.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void PageFetcher::fetch(const QString &url, Done done)
{
    Q_ASSERT(!isBusy());
    ++m_serial;
    m_done = std::move(done);
    m_page.clear();
    m_timedOut = false;
    m_badUrl = false;

    const QUrl target(url, QUrl::TolerantMode);
    const QString scheme = target.scheme();
    if (!target.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Only web pages: no file:, data: or other schemes Qt could open.
        m_badUrl = true;
        QMetaObject::invokeMethod(
            this,
            [this, serial = m_serial] {
                if (serial == m_serial)
                    finish();
            },
            Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(target);
    trawl::requestrules::prepareRequest(request);
    // Always from the server, never from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    m_reply = m_network.get(request);
    m_reply->setReadBufferSize(ReplyBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &PageFetcher::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &PageFetcher::finish);
    // Any sign of life from the server counts as activity, not only body bytes.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { m_idleTimer->start(IdleMs); });
    connect(m_reply, &QNetworkReply::redirected, this, [this] { m_idleTimer->start(IdleMs); });
    m_idleTimer->start(IdleMs);
    m_totalTimer->start(TotalMs);
}

void PageFetcher::cancel()
{
    resetTransfer();
    m_done = nullptr;
    m_page.clear();
}

void PageFetcher::takeAvailable()
{
    if (!m_reply)
        return;
    // Never read(room) alone: it would set aside the whole room for every piece.
    const qint64 take = std::min<qint64>(MaxBytes - m_page.size(), m_reply->bytesAvailable());
    if (take > 0)
        m_page.append(m_reply->read(take));
}

void PageFetcher::readAvailable()
{
    takeAvailable();
    if (m_page.size() >= MaxBytes) {
        // Full: stop the transfer and deliver what we have.
        finish();
        return;
    }
    m_idleTimer->start(IdleMs);
}

void PageFetcher::timedOut()
{
    m_timedOut = true;
    finish();
}

void PageFetcher::finish()
{
    if (!m_done)
        return;
    takeAvailable();
    Fetched fetched;
    if (m_badUrl) {
        fetched.outcome = {trawl::FetchFailure::Other, 0,
                           QStringLiteral("not an http or https URL")};
    }
    if (m_reply) {
        fetched.outcome = trawl::networkfailure::ofReply(*m_reply);
        // A page cut at the cap is a page; a server that went quiet before answering is not.
        if (m_timedOut && fetched.outcome.httpStatus == 0)
            fetched.outcome = {trawl::FetchFailure::Timeout, 0, {}};
        // Taken before the reply goes: url() has followed the redirects by now.
        fetched.finalUrl = m_reply->url();
        // Qt keeps this header as Latin-1 text; back to the bytes the server sent.
        fetched.contentType =
            m_reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1();
    }
    resetTransfer();
    Done done = std::exchange(m_done, nullptr);
    fetched.page = std::exchange(m_page, {});
    done(fetched);
}

void PageFetcher::resetTransfer()
{
    m_idleTimer->stop();
    m_totalTimer->stop();
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply = nullptr;
        // Signals off first: abort() emits finished on the spot.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace pagepull
