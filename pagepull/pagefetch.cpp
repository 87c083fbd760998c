#include "pagepull/pagefetch.h"

#include "mailtrawl/buildinfo.h"
#include "pagepull/envproxy.h"
#include "pagepull/jobprotocol.h"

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
// Further than sites normally chain redirects, not forever.
constexpr int MaxRedirects = 10;

} // namespace

PageFetcher::Limits PageFetcher::defaultLimits()
{
    return {trawl::jobprotocol::MaxPageBytes, 60 * 1000, 5 * 60 * 1000};
}

PageFetcher::PageFetcher(JobClock &clock, QObject *parent)
    : QObject(parent), m_limits(defaultLimits()),
      m_idleTimer(clock.createTimer(JobClock::Mode::SingleShot)),
      m_totalTimer(clock.createTimer(JobClock::Mode::SingleShot))
{
    // The same rules as mailtrawl's own fetches: proxies from the environment, redirects
    // followed but never from https down to http.
    m_network.setProxyFactory(new EnvironmentProxyFactory(ProxyEnvironment::read()));
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(m_idleTimer.get(), &JobTimer::timeout, this, &PageFetcher::finish);
    connect(m_totalTimer.get(), &JobTimer::timeout, this, &PageFetcher::finish);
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

QByteArray PageFetcher::userAgent()
{
    return QByteArray(trawl::build::product) + '/' + trawl::build::version + " (+" +
           trawl::build::homepage + ')';
}

void PageFetcher::fetch(const QString &url, Done done)
{
    Q_ASSERT(!isBusy());
    ++m_serial;
    m_done = std::move(done);
    m_page.clear();

    const QUrl target(url, QUrl::TolerantMode);
    const QString scheme = target.scheme();
    if (!target.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Only web pages: no file:, data: or other schemes Qt could open.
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
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // Always from the server, never from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    // As mailtrawl's own fetches: HTTP/1.1, and no cookies kept from one page to the next.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    m_reply = m_network.get(request);
    m_reply->setReadBufferSize(ReplyBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &PageFetcher::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &PageFetcher::finish);
    // Any sign of life from the server counts as activity, not only body bytes.
    connect(m_reply, &QNetworkReply::metaDataChanged, this,
            [this] { m_idleTimer->start(m_limits.idleMs); });
    connect(m_reply, &QNetworkReply::redirected, this,
            [this] { m_idleTimer->start(m_limits.idleMs); });
    m_idleTimer->start(m_limits.idleMs);
    m_totalTimer->start(m_limits.totalMs);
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
    const qint64 take =
        std::min<qint64>(m_limits.maxBytes - m_page.size(), m_reply->bytesAvailable());
    if (take > 0)
        m_page.append(m_reply->read(take));
}

void PageFetcher::readAvailable()
{
    takeAvailable();
    if (m_page.size() >= m_limits.maxBytes) {
        // Full: stop the transfer and deliver what we have.
        finish();
        return;
    }
    m_idleTimer->start(m_limits.idleMs);
}

void PageFetcher::finish()
{
    if (!m_done)
        return;
    takeAvailable();
    resetTransfer();
    Done done = std::exchange(m_done, nullptr);
    const QByteArray page = std::exchange(m_page, {});
    done(page);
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
