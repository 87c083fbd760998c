#pragma once

#include "mailtrawl/engine/robotstxt.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>

#include <optional>

namespace trawl {

// The site of a URL as robots.txt and the per-site limits count it: scheme, host (lower case)
// and port, the default port written out ("http://example.org:80"). Empty for a URL that is not
// http or https or has no host.
QByteArray siteOf(QByteArrayView url);
// How many bytes of an http or https URL come before its path: its scheme and authority as
// written; 0 for other URLs. Two URLs that share these bytes share their site.
qsizetype originLength(QByteArrayView url);
// What robots.txt rules are matched against: the path and the query ("/" for none), without
// the fragment; bytes outside ASCII percent-encoded.
QByteArray robotsPathOf(QByteArrayView url);
// A Retry-After value in seconds from now: a number of seconds or an HTTP date. None when it
// is neither.
std::optional<qint64> retryAfterSeconds(QByteArrayView value, const QDateTime &now);

/// What the crawl knows of each site: its robots.txt, the fetches running there, and when it
/// may be asked again (after a Crawl-delay, or a pause it asked for with 429 or 503).
class SiteSchedule
{
public:
    enum class Robots { Unknown, Asked, Known };
    struct Site
    {
        Robots robots = Robots::Unknown;
        robots::Rules rules;
        int running = 0;
        qint64 gapMs = 0;         // least time between two requests (Crawl-delay)
        qint64 nextRequestMs = 0; // not before: the gap since the last request
        qint64 pausedUntilMs = 0; // not before: the pause the site asked for
        int pauses = 0;           // pauses asked for without a header, in a row (doubling)
    };

    // The longest pause and gap a site gets, whatever it asks for.
    static constexpr qint64 MaxPauseSeconds = 120;
    static constexpr qint64 MaxGapSeconds = 30;
    // A 429 without Retry-After pauses this long, doubling each time in a row.
    static constexpr qint64 DefaultPauseSeconds = 5;

    Site &site(const QByteArray &key) { return m_sites[key]; }
    const Site *find(const QByteArray &key) const
    {
        const auto it = m_sites.constFind(key);
        return it == m_sites.cend() ? nullptr : &it.value();
    }
    // When a request may go to the site at the earliest (0: now).
    static qint64 readyAt(const Site &site)
    {
        return std::max(site.nextRequestMs, site.pausedUntilMs);
    }
    static bool hasRoom(const Site &site, int perSite) { return site.running < perSite; }

    void setRules(Site &site, robots::Rules rules);
    void started(Site &site, qint64 nowMs);
    void ended(Site &site);
    // The site asked to wait seconds (none: no Retry-After); returns the pause given, in seconds.
    qint64 pause(Site &site, qint64 nowMs, std::optional<qint64> seconds);
    void clear() { m_sites.clear(); }

private:
    QHash<QByteArray, Site> m_sites;
};

} // namespace trawl
