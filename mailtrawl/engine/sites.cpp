/*
 * Breaks http and https URLs into the pieces a crawl needs per site, reads Retry-After values, and
 * keeps each site's request timing. The URL functions share splitUrl(), and each has its own
 * neutral result for other schemes. The schedule's methods change the Site they are handed:
 * setRules() sets the gap that started() adds to the clock, while pause() keeps a separate
 * deadline.
 */
#include "mailtrawl/engine/sites.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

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

void SiteSchedule::ended(Site &site)
{
    site.running = std::max(0, site.running - 1);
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

} // namespace trawl
