#include "mailtrawl/engine/robotstxt.h"

#include "mailtrawl/engine/asciitext.h"

#include <QVarLengthArray>

#include <algorithm>
#include <string>
#include <utility>

namespace trawl::robots {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Bytes that never stand bare in a URL: outside ASCII, controls, the space and the few
// printable characters a URL must escape. They are compared in their escaped form, so that a
// pattern written with them raw meets the path as the URL encoder wrote it.
bool mustEscape(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

// "*" and "$" are what a pattern writes as "%2A" and "%24" to mean them literally, so a path's
// own are compared in that form too.
bool mustEscapeInPath(unsigned char c)
{
    return c == '%' || c == '*' || c == '$' || mustEscape(c);
}

// Whether the bytes are already in the one form patterns and paths are compared in.
bool isNormalPath(QByteArrayView text)
{
    for (const char c : text) {
        if (mustEscapeInPath(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

enum class Text { Path, Pattern };

// Writes text in the form patterns and paths are compared in: an escaped unreserved octet is
// decoded ("%7E" is "~"), every other escape keeps its meaning and is written with upper-case
// digits ("%2f" is "%2F", not "/"), bytes that must be escaped are, and a "%" that starts no
// escape is itself escaped. In a pattern "*" stays the wildcard; a "$" still there (the one
// that anchors has been taken off) is a literal one.
template<typename Out> void normalise(QByteArrayView text, Text kind, Out &out)
{
    const auto escaped = [&out](unsigned char c) {
        out.append('%');
        out.append(HexDigits[c >> 4]);
        out.append(HexDigits[c & 0xF]);
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            const int high = i + 2 < n ? hexValue(text[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
            if (low < 0) {
                escaped(c);
                continue;
            }
            const auto decoded = static_cast<unsigned char>(high * 16 + low);
            if (isUnreserved(decoded))
                out.append(char(decoded));
            else
                escaped(decoded);
            i += 2;
        } else if (c == '*' && kind == Text::Pattern) {
            out.append(char(c));
        } else if (mustEscapeInPath(c)) {
            escaped(c);
        } else {
            out.append(char(c));
        }
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool equalsKey(QByteArrayView key, const char *lower)
{
    const auto n = qsizetype(std::char_traits<char>::length(lower));
    return key.size() == n && equalsLowerAscii(key.data(), lower, std::size_t(n));
}

// The product token of a user-agent value: its leading run of letters, "-" and "_", so that
// "Trawlmark/2.1" and "Trawlmark (+https://...)" both name "Trawlmark".
QByteArrayView productTokenOf(QByteArrayView value)
{
    qsizetype n = 0;
    while (n < value.size()) {
        const char c = value[n];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'))
            break;
        ++n;
    }
    return value.first(n);
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

// "*" alone, or followed by blanks and anything: the group for every crawler.
bool namesEveryone(QByteArrayView value)
{
    return value.startsWith('*') && (value.size() == 1 || isBlank(value[1]));
}

// A plain decimal number of seconds ("10", "0.5", ".5"); no sign, exponent or unit.
std::optional<double> delayValue(QByteArrayView value)
{
    qsizetype digits = 0;
    qsizetype dots = 0;
    for (const char c : value) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && dots == 0)
            ++dots;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double seconds = value.toByteArray().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return seconds;
}

// The lines of what is read of a body: a BOM skipped, CR, LF and CRLF ending lines.
class LineReader
{
public:
    explicit LineReader(QByteArrayView body)
        : m_text(body.first(std::min(body.size(), MaxBodySize)))
    {
        if (m_text.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    bool next(QByteArrayView &line)
    {
        const qsizetype n = m_text.size();
        if (m_pos >= n)
            return false;
        qsizetype end = m_pos;
        while (end < n && m_text[end] != '\n' && m_text[end] != '\r')
            ++end;
        line = m_text.sliced(m_pos, end - m_pos);
        m_pos = end;
        if (m_pos < n)
            m_pos += m_text.sliced(m_pos).startsWith("\r\n") ? 2 : 1;
        return true;
    }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

enum class Key { UserAgent, Allow, Disallow, CrawlDelay, Sitemap, Other };

Key keyOf(QByteArrayView key)
{
    if (equalsKey(key, "user-agent"))
        return Key::UserAgent;
    if (equalsKey(key, "allow"))
        return Key::Allow;
    if (equalsKey(key, "disallow"))
        return Key::Disallow;
    if (equalsKey(key, "crawl-delay"))
        return Key::CrawlDelay;
    if (equalsKey(key, "sitemap"))
        return Key::Sitemap;
    return Key::Other;
}

} // namespace

Rules Rules::allowAll()
{
    return {};
}

Rules Rules::disallowAll()
{
    Rules rules;
    rules.addRule(false, "/");
    return rules;
}

// A value that starts with neither "/" nor "*" is no path pattern: URL paths start with "/",
// so it could never match, and neither a strict reader nor Google's gives it a meaning. It is
// dropped rather than guessed at ("Disallow: private" does not become "/private"). An empty
// value is no rule either: an empty Disallow disallows nothing.
void Rules::addRule(bool allow, QByteArrayView value)
{
    if (!value.startsWith('/') && !value.startsWith('*'))
        return;
    Rule rule;
    rule.allow = allow;
    rule.anchored = value.endsWith('$');
    if (rule.anchored)
        value.chop(1);
    normalise(value, Text::Pattern, rule.pattern);
    rule.priority = rule.pattern.size() + (rule.anchored ? 1 : 0);
    rule.wildcard = rule.pattern.contains('*');
    m_rules.push_back(std::move(rule));
}

// Longest pattern first and Allow before Disallow of the same length, so that the first
// match is the one that decides.
void Rules::order()
{
    std::stable_sort(m_rules.begin(), m_rules.end(), [](const Rule &a, const Rule &b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return a.allow && !b.allow;
    });
}

// A pattern matches from the path's first byte; "*" matches any run of bytes. Each piece
// between stars is taken at its first place after the one before: any later place leaves less
// room for the rest, so if the leftmost choices fail, every choice does.
bool Rules::matches(const Rule &rule, QByteArrayView path)
{
    const QByteArrayView pattern(rule.pattern);
    if (!rule.wildcard)
        return rule.anchored ? path == pattern : path.startsWith(pattern);

    qsizetype star = pattern.indexOf('*');
    if (!path.startsWith(pattern.first(star)))
        return false;
    qsizetype pos = star;
    for (;;) {
        const qsizetype pieceStart = star + 1;
        star = pattern.indexOf('*', pieceStart);
        if (star < 0)
            break;
        const QByteArrayView piece = pattern.sliced(pieceStart, star - pieceStart);
        if (piece.isEmpty())
            continue;
        const qsizetype at = path.indexOf(piece, pos);
        if (at < 0)
            return false;
        pos = at + piece.size();
    }
    const QByteArrayView last = pattern.sliced(pattern.lastIndexOf('*') + 1);
    if (rule.anchored)
        return path.size() - pos >= last.size() && path.endsWith(last);
    return last.isEmpty() || path.indexOf(last, pos) >= 0;
}

bool Rules::allows(QByteArrayView pathAndQuery) const
{
    if (m_rules.empty())
        return true;
    // Paths are compared in the patterns' form; most already are, and the rest are rewritten
    // on the stack.
    QVarLengthArray<char, 1024> buffer;
    QByteArrayView path = pathAndQuery;
    if (!path.startsWith('/') || !isNormalPath(path)) {
        if (!path.startsWith('/'))
            buffer.append('/');
        normalise(pathAndQuery, Text::Path, buffer);
        path = QByteArrayView(buffer.data(), buffer.size());
    }
    if (path == "/robots.txt")
        return true;
    for (const Rule &rule : m_rules) {
        if (matches(rule, path))
            return rule.allow;
    }
    return true;
}

// Groups start with one or more user-agent lines and run until the next user-agent line that
// follows a rule. A group that names us, by its product token, wins over one for "*", however
// many rules either has; all the groups that name us (or, failing any, "*") are merged.
// Crawl-delay belongs to the group it stands in; the last valid one of the chosen groups
// counts.
Rules parse(QByteArrayView body, QByteArrayView productToken)
{
    struct Group
    {
        bool named = false;    // a user-agent line names us
        bool everyone = false; // a user-agent line is "*"
        std::vector<std::pair<Key, QByteArrayView>> records;
    };
    std::vector<Group> groups;
    std::vector<QByteArray> sitemaps;
    bool agentLines = false; // the last line that counts was a user-agent line

    LineReader reader(body);
    QByteArrayView line;
    while (reader.next(line)) {
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const Key key = keyOf(trimmed(line.first(colon)));
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        switch (key) {
        case Key::UserAgent:
            if (!agentLines)
                groups.emplace_back();
            agentLines = true;
            if (namesEveryone(value)) {
                groups.back().everyone = true;
            } else if (const QByteArrayView token = productTokenOf(value);
                       !token.isEmpty() && equalsIgnoringCase(token, productToken)) {
                groups.back().named = true;
            }
            break;
        case Key::Allow:
        case Key::Disallow:
        case Key::CrawlDelay:
            // Crawl-delay is no record of the protocol, but the one a site writes to a group,
            // so it ends the user-agent lines as a rule does. Records before any user-agent
            // line belong to no group.
            agentLines = false;
            if (!groups.empty())
                groups.back().records.emplace_back(key, value);
            break;
        case Key::Sitemap:
            // Of no group: a sitemap line stands for the whole file.
            if (!value.isEmpty() && sitemaps.size() < MaxSitemaps)
                sitemaps.emplace_back(value.toByteArray());
            break;
        case Key::Other:
            break;
        }
    }

    const bool anyNamed =
        std::any_of(groups.begin(), groups.end(), [](const Group &group) { return group.named; });
    Rules rules;
    for (const Group &group : groups) {
        if (!(anyNamed ? group.named : group.everyone))
            continue;
        for (const auto &[key, value] : group.records) {
            if (key != Key::CrawlDelay)
                rules.addRule(key == Key::Allow, value);
            else if (const std::optional<double> seconds = delayValue(value))
                rules.crawlDelaySeconds = seconds;
        }
    }
    rules.order();
    rules.sitemaps = std::move(sitemaps);
    return rules;
}

} // namespace trawl::robots
