#pragma once

#include "common/fetchoutcome.h"
#include "mailtrawl/engine/robotstxt.h"
#include "mailtrawl/engine/rowlist.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>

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

/// What the crawl knows of each site: its robots.txt, the fetches running there, when it may be
/// asked again (after a Crawl-delay, or a pause it asked for with 429 or 503) and how it
/// answers; and the pending rows read so far, as runs of one site's rows.
///
/// How many fetches a site may have running (its room): one until it answers, then the per-site
/// limit. Any HTTP status is an answer, an error page too; a failure without one is not. So a
/// site that never answers holds a single slot however many of its rows wait, while one that
/// answers loses a single round trip to it (a ramp of one more per answer cost a slow web 5 %
/// of its pages per second).
///
/// A fetch that times out (no answer at all) takes the site back to a room of one and pauses it
/// for QuietPauseSeconds: fetches still out there end meanwhile, and a single one asks again.
/// When that one times out too, with no answer between, the site is silent: its rows, those
/// pending and those queued later in the search, fail without a fetch. Fetches that were
/// already out when the site fell quiet and time out with it are the same silence, not another.
class SiteSchedule
{
public:
    enum class Robots { Unknown, Asked, Known };
    struct Site
    {
        QByteArray key;
        Robots robots = Robots::Unknown;
        robots::Rules rules;
        int running = 0;
        qint64 gapMs = 0;         // least time between two requests (Crawl-delay)
        qint64 nextRequestMs = 0; // not before: the gap since the last request
        qint64 pausedUntilMs = 0; // not before: the pause the site asked for, or a timeout's
        int pauses = 0;           // pauses asked for without a header, in a row (doubling)
        int answers = 0;          // since the site last fell quiet
        int timeouts = 0;         // in a row, without an answer between
        int outWhenQuiet = 0;     // fetches still out when the last of them timed out
        bool silent = false;      // its rows fail without a fetch, for the rest of the search
    };

    // The longest pause and gap a site gets, whatever it asks for.
    static constexpr qint64 MaxPauseSeconds = 120;
    static constexpr qint64 MaxGapSeconds = 30;
    // A 429 without Retry-After pauses this long, doubling each time in a row.
    static constexpr qint64 DefaultPauseSeconds = 5;
    // A site whose fetch timed out waits this long before one more is sent.
    static constexpr qint64 QuietPauseSeconds = 5;
    // Timeouts in a row after which a site is silent.
    static constexpr int SilentAfter = 2;

    // A look for the next row passes at most this many runs (a site's rows one after another
    // count once, however many they are), and hands out no row further from the front than
    // ReachRows: a row leaves the pending list at a cost that grows with its position.
    static constexpr qsizetype LookRuns = 2000;
    static constexpr qsizetype ReachRows = 4096;

    SiteSchedule() = default;
    Q_DISABLE_COPY_MOVE(SiteSchedule)

    // Sites stay where they are until clear(): the runs point at them.
    Site &site(const QByteArray &key);
    const Site *find(const QByteArray &key) const
    {
        const auto it = m_sites.find(key);
        return it == m_sites.end() ? nullptr : &it->second;
    }
    // When a request may go to the site at the earliest (0: now).
    static qint64 readyAt(const Site &site)
    {
        return std::max(site.nextRequestMs, site.pausedUntilMs);
    }
    static int room(const Site &site, int perSite) { return site.answers > 0 ? perSite : 1; }
    static bool hasRoom(const Site &site, int perSite)
    {
        return site.running < room(site, perSite);
    }

    void setRules(Site &site, robots::Rules rules);
    void started(Site &site, qint64 nowMs);
    // A fetch of the site ended, as outcome says. True when the site has just become silent.
    bool ended(Site &site, const FetchOutcome &outcome, qint64 nowMs);
    // The site answered a request outside the fetch slots (its robots.txt, the start page).
    void answered(Site &site);
    // The site asked to wait seconds (none: no Retry-After); returns the pause given, in seconds.
    qint64 pause(Site &site, qint64 nowMs, std::optional<qint64> seconds);
    // Sites and runs go: every site starts afresh.
    void clear();

    // One look along the pending list for a row that can be fetched now. The rows are passed in
    // their order, a run of one site's rows at a time: a site that cannot take a fetch now is
    // passed in one step, however many of its rows follow each other there. Each step says what
    // the caller is to do before the next one:
    enum class Step {
        Fetch,      // lookRow() is the first row in pending order whose site is ready; the look
                    // is over (lookSite() is null for a row that is no web page)
        AskRobots,  // lookSite()'s robots.txt is unknown: ask for it if a fetch of it can start
        Disallowed, // robots.txt forbids lookRow(): it leaves the list (rowLeft)
        Unanswered, // lookRow() belongs to a silent site: it fails and leaves the list (rowLeft)
        End,        // no row is ready; lookWakeAt() is when a pause or gap seen ends first
    };
    void beginLook(const RowList &pending, qint64 nowMs, int perSite, bool robots);
    Step nextStep();
    qsizetype lookRow() const { return m_look.position; }
    Site *lookSite() const { return m_look.site; }
    std::optional<qint64> lookWakeAt() const { return m_look.wakeAt; }
    // The pending row at position has left the list: taken for a fetch, skipped or failed.
    void rowLeft(qsizetype position);
    // The pending list changed otherwise (rows put back at its front, reordered, replaced): its
    // runs are read again.
    void forgetRows();

private:
    struct KeyHash
    {
        size_t operator()(const QByteArray &key) const noexcept { return qHash(key); }
    };
    struct Run
    {
        Site *site = nullptr; // null: rows that are no web page
        qsizetype rows = 0;
    };
    struct Look
    {
        const RowList *pending = nullptr;
        qint64 nowMs = 0;
        int perSite = 1;
        bool robots = true;
        size_t run = 0;         // the run looked at
        qsizetype position = 0; // its first row: the row looked at
        bool judged = false;    // its site is ready (or silent): its rows go one by one
        qsizetype runsJudged = 0;
        Site *site = nullptr;
        std::optional<qint64> wakeAt;
    };
    // Reads pending rows from m_read on into runs, as far as ReachRows; false when none was left.
    bool readRows();
    // Sets m_look.site and decides about the run at m_look.run; returns a step, or none when
    // the run is passed or its rows are to be looked at one by one.
    std::optional<Step> judgeRun();
    std::optional<Step> judgeRow();
    void passRun();

    std::unordered_map<QByteArray, Site, KeyHash> m_sites;
    std::deque<Run> m_runs; // pending rows [0, m_read) by site, in order
    qsizetype m_read = 0;
    QByteArray m_lastOrigin; // of the last row read: the bytes before its path
    Site *m_lastSite = nullptr;
    Look m_look;
};

} // namespace trawl
