#pragma once

#include "common/clock.h"
#include "common/pagetransfer.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>

namespace trawl {

/// Fetches the sitemaps of the sites a crawl visits, through the crawl's own fetches: the ones
/// robots.txt names, or /sitemap.xml, and the sitemaps an index lists (one level). A sitemap
/// on another site than the one it is asked for is ignored, as are the URLs of other sites a
/// sitemap lists.
class SitemapFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SitemapFetcher)

public:
    SitemapFetcher(fetch::Session &session, Clock &clock, QObject *parent = nullptr);
    ~SitemapFetcher() override;

    // Asks site ("http://example.org:80") for these sitemaps, or for /sitemap.xml when there
    // are none; a site is asked once a search.
    void ask(const QByteArray &site, const QList<QByteArray> &sitemaps, int timeoutSeconds);
    int running() const { return int(m_running.size()); }
    // Drops every fetch.
    void cancelAll();
    // Forgets the sites asked and the counts: a new search asks again.
    void forget();

    // Of this search: sitemaps read, those that could not be, the URLs they gave.
    qint64 read() const { return m_read; }
    qint64 unreadable() const { return m_unreadable; }

signals:
    // The URLs of the site that a sitemap lists.
    void found(const QString &sitemapUrl, const QStringList &urls);
    // A sitemap fetch ended, whatever it gave: the crawl may have waited only for it.
    void fetchEnded();

private:
    struct Fetch;
    void start(const QByteArray &site, const QString &url, bool fromIndex, int timeoutSeconds);
    void finish(Fetch *fetch);
    void read(const Fetch &fetch, int status, const QByteArray &body, bool page);

    fetch::Session &m_session;
    Clock &m_clock;
    std::list<std::unique_ptr<Fetch>> m_running;
    QSet<QByteArray> m_sitesAsked;
    QSet<QString> m_asked;
    qint64 m_read = 0;
    qint64 m_unreadable = 0;
};

} // namespace trawl
