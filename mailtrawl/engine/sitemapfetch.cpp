#include "mailtrawl/engine/sitemapfetch.h"

#include "mailtrawl/engine/sitemap.h"
#include "mailtrawl/engine/sites.h"

#include <QUrl>

#include <algorithm>

namespace trawl {

namespace {

// Sitemaps an index names that are followed at most; the protocol allows 50,000.
constexpr qsizetype MaxIndexed = 1000;

} // namespace

struct SitemapFetcher::Fetch
{
    QByteArray site;
    QString url;
    bool fromIndex = false;
    int timeoutSeconds = 0;
    std::unique_ptr<fetch::PageTransfer> transfer;
    std::unique_ptr<Timer> timer;
};

SitemapFetcher::SitemapFetcher(fetch::Session &session, Clock &clock, QObject *parent)
    : QObject(parent), m_session(session), m_clock(clock)
{}

SitemapFetcher::~SitemapFetcher()
{
    cancelAll();
}

void SitemapFetcher::ask(const QByteArray &site, const QList<QByteArray> &sitemaps,
                         int timeoutSeconds)
{
    if (site.isEmpty() || m_sitesAsked.contains(site))
        return;
    m_sitesAsked.insert(site);
    if (sitemaps.isEmpty()) {
        start(site, QString::fromLatin1(site + "/sitemap.xml"), false, timeoutSeconds);
        return;
    }
    for (const QByteArray &url : sitemaps)
        start(site, QString::fromUtf8(url), false, timeoutSeconds);
}

void SitemapFetcher::start(const QByteArray &site, const QString &url, bool fromIndex,
                           int timeoutSeconds)
{
    const QString normal = QUrl(url, QUrl::TolerantMode).toString(QUrl::RemoveFragment);
    if (siteOf(normal.toUtf8()) != site || m_asked.contains(normal))
        return;
    m_asked.insert(normal);
    auto owned = std::make_unique<Fetch>();
    Fetch *fetch = owned.get();
    fetch->site = site;
    fetch->url = normal;
    fetch->fromIndex = fromIndex;
    fetch->timeoutSeconds = timeoutSeconds;
    fetch->transfer = std::make_unique<fetch::PageTransfer>(m_session, sitemap::MaxBytes);
    fetch->timer = m_clock.createTimer();
    fetch->timer->setSingleShot(true);
    connect(fetch->timer.get(), &Timer::timeout, fetch->transfer.get(),
            &fetch::PageTransfer::timeOut);
    connect(fetch->transfer.get(), &fetch::PageTransfer::finished, this,
            [this, fetch] { finish(fetch); });
    fetch::Request request;
    request.url = normal;
    request.timeoutSeconds = timeoutSeconds;
    request.maxBytes = sitemap::MaxBytes;
    m_running.push_back(std::move(owned));
    if (!fetch->transfer->start(request)) {
        m_running.pop_back();
        return;
    }
    fetch->timer->start(timeoutSeconds * 1000);
}

void SitemapFetcher::finish(Fetch *fetch)
{
    const auto running = std::find_if(m_running.begin(), m_running.end(),
                                      [fetch](const auto &f) { return f.get() == fetch; });
    if (running == m_running.end())
        return;
    std::unique_ptr<Fetch> done = std::move(*running);
    m_running.erase(running);
    done->timer->stop();
    const fetch::PageTransfer &transfer = *done->transfer;
    read(*done, transfer.outcome().httpStatus, transfer.body(), transfer.isPage());
    // The transfer goes once its own signal has returned.
    QMetaObject::invokeMethod(
        this, [gone = std::shared_ptr<Fetch>(std::move(done))] {}, Qt::QueuedConnection);
    emit fetchEnded();
}

void SitemapFetcher::read(const Fetch &fetch, int status, const QByteArray &body, bool page)
{
    const sitemap::Content content =
        page && status >= 200 && status < 300 ? sitemap::read(body) : sitemap::Content();
    const bool asked = !fetch.fromIndex && fetch.url.endsWith(u"/sitemap.xml");
    if (!content.readable) {
        // A site without /sitemap.xml has none to read: no failure to tell.
        if (!(asked && status == 404))
            ++m_unreadable;
        return;
    }
    ++m_read;
    if (content.index) {
        if (fetch.fromIndex)
            return; // one level of indexes
        for (qsizetype i = 0; i < content.urls.size() && i < MaxIndexed; ++i)
            start(fetch.site, content.urls[i], true, fetch.timeoutSeconds);
        return;
    }
    QStringList urls;
    for (const QString &url : content.urls) {
        if (siteOf(url.toUtf8()) == fetch.site)
            urls.append(url);
    }
    if (!urls.isEmpty())
        emit found(fetch.url, urls);
}

void SitemapFetcher::cancelAll()
{
    for (const auto &fetch : m_running) {
        fetch->timer->stop();
        fetch->transfer->stop();
    }
    m_running.clear();
}

void SitemapFetcher::forget()
{
    cancelAll();
    m_sitesAsked.clear();
    m_asked.clear();
    m_read = 0;
    m_unreadable = 0;
}

} // namespace trawl
