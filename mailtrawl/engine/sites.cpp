#include "mailtrawl/engine/sites.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace trawl {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through.
char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The authority of an http or https URL and where its path starts; false for other URLs.
bool splitUrl(QByteArrayView url, QByteArrayView &scheme, QByteArrayView &authority,
              qsizetype &pathStart)
{
    const qsizetype colon = url.indexOf("://");
    // Refuses both a missing "://" and an empty scheme in front of it.
    if (colon <= 0)
        return false;
    scheme = url.first(colon);
    const bool http = scheme.compare("http", Qt::CaseInsensitive) == 0;
    if (!http && scheme.compare("https", Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype start = colon + 3;
    qsizetype end = start;
    while (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#')
        ++end;
    authority = url.sliced(start, end - start);
    pathStart = end;
    return true;
}

} // namespace

qsizetype originLength(QByteArrayView url)
{
    QByteArrayView scheme;
    QByteArrayView authority;
    qsizetype pathStart = 0;
    return splitUrl(url, scheme, authority, pathStart) ? pathStart : 0;
}

QByteArray siteOf(QByteArrayView url)
{
    QByteArrayView scheme;
    QByteArrayView authority;
    qsizetype pathStart = 0;
    if (!splitUrl(url, scheme, authority, pathStart))
        return {};
    // No user information: "user:pass@host" names the host after the "@".
    if (const qsizetype at = authority.lastIndexOf('@'); at >= 0)
        authority = authority.sliced(at + 1);
    // A port follows the last ":" outside an IPv6 literal's brackets.
    QByteArrayView host = authority;
    QByteArrayView port;
    // In "[::1]:8080" the last colon comes after the bracket, so the port is 8080. In "[::1]" it
    // comes before, so the whole text is the host. With neither character both are -1 and there is
    // no port.
    const qsizetype bracket = authority.lastIndexOf(']');
    const qsizetype portColon = authority.lastIndexOf(':');
    if (portColon > bracket) {
        host = authority.first(portColon);
        port = authority.sliced(portColon + 1);
    }
    if (host.isEmpty())
        return {};
    // splitUrl() lets through just "http" and "https", so the length tells them apart in any
    // letter case.
    const bool https = scheme.size() == 5;
    QByteArray key;
    key.reserve(scheme.size() + 3 + host.size() + 6);
    for (const char c : scheme)
        key += lowered(c);
    key += "://";
    for (const char c : host)
        key += lowered(c);
    // Must run before the port is added, while the dot is still the key's last character.
    if (host.endsWith('.'))
        key.chop(1); // "example.org." is example.org
    key += ':';
    key += port.isEmpty() ? QByteArrayView(https ? "443" : "80") : port;
    return key;
}

QByteArray robotsPathOf(QByteArrayView url)
{
    QByteArrayView scheme;
    QByteArrayView authority;
    qsizetype pathStart = 0;
    if (!splitUrl(url, scheme, authority, pathStart))
        return QByteArrayLiteral("/");
    QByteArrayView rest = url.sliced(pathStart);
    if (const qsizetype hash = rest.indexOf('#'); hash >= 0)
        rest = rest.first(hash);
    QByteArray path;
    // An empty path becomes "/" and "?q=1" becomes "/?q=1".
    if (rest.isEmpty() || rest.front() != '/')
        path += '/';
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : rest) {
        // char may be signed, so the cast is needed for the comparison and the table index. Byte
        // 0xC3 becomes "%C3"; escapes already in the URL stay as they are.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            path += '%';
            path += Hex[byte >> 4];
            path += Hex[byte & 15];
        } else {
            path += c;
        }
    }
    return path;
}

std::optional<qint64> retryAfterSeconds(QByteArrayView value, const QDateTime &now)
{
    const QByteArrayView text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool number = false;
    const qint64 seconds = text.toLongLong(&number);
    // A negative number ends here with none instead of being tried as a date.
    if (number)
        return seconds >= 0 ? std::optional<qint64>(seconds) : std::nullopt;
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(text),
                                             QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!when.isValid())
        return std::nullopt;
    // The format matches GMT as literal text, so the parsed time counts as local until this
    // relabels the same clock reading as UTC.
    when.setTimeZone(QTimeZone::utc());
    // A date already past means no wait, not a negative one.
    return std::max<qint64>(0, now.secsTo(when));
}

SiteSchedule::Site &SiteSchedule::site(const QByteArray &key)
{
    const auto [it, added] = m_sites.try_emplace(key);
    if (added)
        it->second.key = key;
    return it->second;
}

void SiteSchedule::setRules(Site &site, robots::Rules rules)
{
    site.robots = Robots::Known;
    if (rules.crawlDelaySeconds && *rules.crawlDelaySeconds > 0) {
        // Capped before the conversion to milliseconds; a delay of 0.5 gives 500. Without a
        // positive delay the site keeps the gap it had.
        const double seconds = std::min<double>(*rules.crawlDelaySeconds, MaxGapSeconds);
        site.gapMs = qint64(std::llround(seconds * 1000));
    }
    site.rules = std::move(rules);
}

void SiteSchedule::started(Site &site, qint64 nowMs)
{
    ++site.running;
    // The gap counts from the start of a request, not from its end.
    site.nextRequestMs = nowMs + site.gapMs;
}

bool SiteSchedule::ended(Site &site, const FetchOutcome &outcome, qint64 nowMs)
{
    site.running = std::max(0, site.running - 1);
    const bool outWhenQuiet = site.outWhenQuiet > 0;
    if (outWhenQuiet)
        --site.outWhenQuiet;
    if (outcome.httpStatus != 0) {
        answered(site);
        return false;
    }
    if (outcome.failure != FetchFailure::Timeout || site.silent)
        return false;
    site.answers = 0;
    site.pausedUntilMs = std::max(site.pausedUntilMs, nowMs + QuietPauseSeconds * 1000);
    if (outWhenQuiet)
        return false;
    site.outWhenQuiet = site.running;
    site.silent = ++site.timeouts >= SilentAfter;
    return site.silent;
}

void SiteSchedule::answered(Site &site)
{
    if (site.answers < std::numeric_limits<int>::max())
        ++site.answers;
    site.timeouts = 0;
    site.outWhenQuiet = 0;
}

// A wait given by the caller restarts the series; without one, each pause in a row doubles: 1, 2,
// then 4 times the default. The shift stops at 10, which bounds the growth before MaxPauseSeconds
// caps the result.
qint64 SiteSchedule::pause(Site &site, qint64 nowMs, std::optional<qint64> seconds)
{
    qint64 given = 0;
    if (seconds) {
        given = *seconds;
        site.pauses = 0;
    } else {
        given = DefaultPauseSeconds << std::min(site.pauses, 10);
        ++site.pauses;
    }
    given = std::min(given, MaxPauseSeconds);
    // A shorter pause never cuts short one already running, so the returned seconds can be less
    // than the time still left.
    site.pausedUntilMs = std::max(site.pausedUntilMs, nowMs + given * 1000);
    return given;
}

void SiteSchedule::clear()
{
    forgetRows();
    m_lastOrigin.clear();
    m_lastSite = nullptr;
    m_sites.clear();
}

void SiteSchedule::forgetRows()
{
    m_runs.clear();
    m_read = 0;
    m_look = {};
}

bool SiteSchedule::readRows()
{
    const RowList &pending = *m_look.pending;
    const qsizetype end = std::min(pending.size(), ReachRows);
    if (m_read >= end)
        return false;
    for (; m_read < end; ++m_read) {
        // Rows of one site mostly follow each other: the same bytes before the path are the
        // same site, found without working it out again.
        const QByteArrayView url = pending.utf8At(m_read);
        const qsizetype originEnd = m_lastOrigin.size();
        const bool sameOrigin = originEnd > 0 && url.startsWith(m_lastOrigin) &&
                                (url.size() == originEnd || url[originEnd] == '/' ||
                                 url[originEnd] == '?' || url[originEnd] == '#');
        if (!sameOrigin) {
            const QByteArray key = siteOf(url);
            m_lastSite = key.isEmpty() ? nullptr : &site(key);
            m_lastOrigin =
                key.isEmpty() ? QByteArray() : url.first(originLength(url)).toByteArray();
        }
        if (!m_runs.empty() && m_runs.back().site == m_lastSite)
            ++m_runs.back().rows;
        else
            m_runs.push_back({m_lastSite, 1});
    }
    return true;
}

void SiteSchedule::beginLook(const RowList &pending, qint64 nowMs, int perSite, bool robots)
{
    // Rows leave only through rowLeft(), and come at the end; anything else was said by
    // forgetRows(). Fewer rows than were read means that did not hold.
    if (m_read > pending.size())
        forgetRows();
    m_look = {};
    m_look.pending = &pending;
    m_look.nowMs = nowMs;
    m_look.perSite = perSite;
    m_look.robots = robots;
}

void SiteSchedule::passRun()
{
    m_look.position += m_runs[m_look.run].rows;
    ++m_look.run;
    m_look.judged = false;
}

std::optional<SiteSchedule::Step> SiteSchedule::judgeRun()
{
    Look &look = m_look;
    look.site = m_runs[look.run].site;
    if (!look.site)
        return Step::Fetch; // not a web page: its fetch fails at once, as it always did
    const Site &site = *look.site;
    if (site.silent) {
        look.judged = true;
        return std::nullopt;
    }
    if (look.robots && site.robots != Robots::Known) {
        passRun();
        return site.robots == Robots::Unknown ? std::optional(Step::AskRobots) : std::nullopt;
    }
    const qint64 readyAt = SiteSchedule::readyAt(site);
    if (readyAt > look.nowMs)
        look.wakeAt = std::min(look.wakeAt.value_or(readyAt), readyAt);
    if (readyAt > look.nowMs || !hasRoom(site, look.perSite)) {
        passRun();
        return std::nullopt;
    }
    look.judged = true;
    return std::nullopt;
}

SiteSchedule::Step SiteSchedule::nextStep()
{
    Look &look = m_look;
    if (!look.pending)
        return Step::End;
    for (;;) {
        if (look.run >= m_runs.size()) {
            // Past the runs read so far: more rows join them, the last run among them growing
            // by what follows it there (and passed with it).
            look.run = m_runs.size();
            const qsizetype lastRows = m_runs.empty() ? 0 : m_runs.back().rows;
            if (!readRows())
                return Step::End;
            if (look.run > 0)
                look.position += m_runs[look.run - 1].rows - lastRows;
            continue;
        }
        if (!look.judged) {
            if (look.runsJudged >= LookRuns)
                return Step::End;
            ++look.runsJudged;
            if (const std::optional<Step> step = judgeRun())
                return *step;
            if (!look.judged)
                continue; // passed
        }
        // A ready or silent site: its first row, the others moving up as it leaves.
        const Site &site = *look.site;
        if (look.robots && site.robots == Robots::Known &&
            !site.rules.allows(robotsPathOf(look.pending->utf8At(look.position))))
            return Step::Disallowed;
        return site.silent ? Step::Unanswered : Step::Fetch;
    }
}

void SiteSchedule::rowLeft(qsizetype position)
{
    if (position < 0 || position >= m_read)
        return; // not read into a run
    Look &look = m_look;
    size_t run = 0;
    if (look.run < m_runs.size() && position >= look.position &&
        position < look.position + m_runs[look.run].rows) {
        run = look.run; // the row a look just named
    } else {
        for (qsizetype first = 0; first + m_runs[run].rows <= position; ++run)
            first += m_runs[run].rows;
    }
    --m_read;
    if (run < look.run)
        --look.position;
    if (--m_runs[run].rows > 0)
        return;
    m_runs.erase(m_runs.begin() + qsizetype(run));
    if (run < look.run)
        --look.run;
    else if (run == look.run)
        look.judged = false;
}

} // namespace trawl
