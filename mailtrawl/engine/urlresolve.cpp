#include "mailtrawl/engine/urlresolve.h"

#include "mailtrawl/engine/linkscan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace trawl {

namespace {

// Characters the URL parser leaves as they are in a path and a query; "@" among them, which
// names a user only in front of a host.
constexpr std::array<bool, 256> makePlainTable()
{
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        t[size_t(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[size_t(c)] = true;
    for (const char c : std::string_view("-._~/?!$&'()*+,;=@"))
        t[uchar(c)] = true;
    return t;
}
constexpr std::array<bool, 256> plainTable = makePlainTable();

// How the fast path reads each ASCII character of an attribute value.
enum class ValueChar : uchar {
    Plain,    // stays as it is
    Amp,      // may open a reference
    Question, // may start the query
    Odd,      // stays, but the URL parser may change it or read it as a delimiter
    Refused,  // "%", whose escapes the parser rewrites; backslashes, which it takes for
              // slashes; blanks and control characters, which a browser drops
};

constexpr std::array<ValueChar, 128> makeValueTable()
{
    std::array<ValueChar, 128> t{};
    for (int c = 0; c < 128; ++c) {
        if (c <= 0x20 || c == 0x7F || c == '%' || c == '\\')
            t[size_t(c)] = ValueChar::Refused;
        else if (c == '&')
            t[size_t(c)] = ValueChar::Amp;
        else if (c == '?')
            t[size_t(c)] = ValueChar::Question;
        else
            t[size_t(c)] = plainTable[size_t(c)] ? ValueChar::Plain : ValueChar::Odd;
    }
    return t;
}
constexpr std::array<ValueChar, 128> valueTable = makeValueTable();

// What a value mostly is: plain characters, and "&" where no ";" follows closely.
constexpr std::array<bool, 128> makeAsIsTable(bool amp)
{
    std::array<bool, 128> t{};
    for (size_t c = 0; c < 128; ++c)
        t[c] = valueTable[c] == ValueChar::Plain || (amp && valueTable[c] == ValueChar::Amp);
    return t;
}
constexpr std::array<bool, 128> plainAsIs = makeAsIsTable(false);
constexpr std::array<bool, 128> plainOrAmpAsIs = makeAsIsTable(true);

constexpr bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isDotSegment(std::string_view segment)
{
    return segment == "." || segment == "..";
}

bool hasDotSegment(std::string_view path)
{
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string_view::npos)
            end = path.size();
        if (isDotSegment(path.substr(begin, end - begin)))
            return true;
        begin = end + 1;
    }
    return false;
}

// The code point of a numeric reference's digits, or empty when they are none.
std::optional<char32_t> numericReference(QStringView digits, int base)
{
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    char32_t code = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (!(u >= u'0' && u <= u'9') && !(base == 16 && isHexDigit(u)))
            return std::nullopt;
        const char32_t d = u <= u'9' ? u - u'0' : (u | 0x20) - u'a' + 10;
        code = code * char32_t(base) + d;
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return U'\uFFFD';
    return code;
}

// The longest reference we decode, "&" to ";" included, is eleven characters.
constexpr qsizetype ReferenceReach = 10;

// Decodes &amp;, &lt;, &gt;, &quot;, &apos;, &nbsp; and numeric references. The next ";" is
// looked for once and kept while the walk has not passed it, and an "&" too far before it is
// skipped, so that a link full of "&" costs its length, not its length squared.
QString decodeReferences(const QString &s)
{
    const qsizetype n = s.size();
    QString out;
    qsizetype copied = 0; // s is in out up to here
    qsizetype semi = -1;  // the first ";" after the current "&", n for none
    for (qsizetype i = s.indexOf(u'&'); i >= 0; i = s.indexOf(u'&', i + 1)) {
        if (semi <= i) {
            semi = s.indexOf(u';', i + 1);
            if (semi < 0)
                break;
        }
        if (semi - i > ReferenceReach) {
            i = semi - ReferenceReach - 1;
            continue;
        }
        const QStringView name = QStringView(s).sliced(i + 1, semi - i - 1);
        std::optional<char32_t> ch;
        if (name.startsWith(u'#')) {
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            ch = numericReference(name.sliced(hex ? 2 : 1), hex ? 16 : 10);
        } else if (name == u"amp") {
            ch = U'&';
        } else if (name == u"lt") {
            ch = U'<';
        } else if (name == u"gt") {
            ch = U'>';
        } else if (name == u"quot") {
            ch = U'"';
        } else if (name == u"apos") {
            ch = U'\'';
        } else if (name == u"nbsp") {
            ch = U'\u00A0';
        }
        if (!ch)
            continue;
        if (out.isNull())
            out.reserve(n);
        out.append(QStringView(s).sliced(copied, i - copied));
        const char32_t c = *ch;
        out.append(QString::fromUcs4(&c, 1));
        copied = semi + 1;
        i = semi;
    }
    if (copied == 0)
        return s;
    out.append(QStringView(s).sliced(copied));
    return out;
}

// As a browser reads an address: tabs and line breaks anywhere are dropped, and so are
// control characters and blanks at either end.
QString browserTrimmed(QString s)
{
    s.removeIf([](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].unicode() <= 0x20)
        --end;
    s.truncate(end);
    qsizetype begin = 0;
    while (begin < end && s[begin].unicode() <= 0x20)
        ++begin;
    s.remove(0, begin);
    return s;
}

// The scheme a link names, lower-cased, or empty for a relative link.
QString linkScheme(QStringView link)
{
    if (link.isEmpty() || link[0].unicode() > 127 || !link[0].isLetter())
        return {};
    for (qsizetype i = 1; i < link.size(); ++i) {
        const char16_t c = link[i].unicode();
        if (c == u':')
            return link.first(i).toString().toLower();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!ok)
            return {};
    }
    return {};
}

// The same on ASCII text: the scheme's length, 0 for a relative link.
size_t schemeLength(std::string_view link)
{
    if (link.empty() || !isAsciiLetter(link[0]))
        return 0;
    for (size_t i = 1; i < link.size(); ++i) {
        const char c = link[i];
        if (c == ':')
            return i;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

bool isWebScheme(QStringView scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// An encoded web URL of the common shape: "http" or "https", "://", a host of lower-case
// letters, digits, dots and hyphens, perhaps a port of digits, then path and query.
struct PlainWebUrl
{
    std::string_view scheme;
    std::string_view host;
    std::string_view port; // empty for none and for the scheme's default
    std::string_view rest; // from the path on
};

std::optional<PlainWebUrl> plainWebUrl(std::string_view text)
{
    PlainWebUrl url;
    if (text.starts_with("http://"))
        url.scheme = text.substr(0, 4);
    else if (text.starts_with("https://"))
        url.scheme = text.substr(0, 5);
    else
        return std::nullopt;
    const size_t hostStart = url.scheme.size() + 3;
    const size_t authorityEnd = std::min(text.find_first_of("/?#", hostStart), text.size());
    const std::string_view authority = text.substr(hostStart, authorityEnd - hostStart);
    const size_t colon = authority.find(':');
    url.host = authority.substr(0, colon);
    const auto hostChar = [](char c) {
        return (c >= 'a' && c <= 'z') || isAsciiDigit(c) || c == '.' || c == '-';
    };
    if (url.host.empty() || !std::all_of(url.host.begin(), url.host.end(), hostChar))
        return std::nullopt;
    if (colon != std::string_view::npos) {
        url.port = authority.substr(colon + 1);
        if (url.port.empty() || !std::all_of(url.port.begin(), url.port.end(), isAsciiDigit))
            return std::nullopt;
        if (url.port == (url.scheme == "https" ? "443" : "80"))
            url.port = {};
    }
    url.rest = text.substr(authorityEnd);
    return url;
}

bool equalsNoCase(std::string_view s, std::string_view lower)
{
    if (s.size() != lower.size())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != lower[i])
            return false;
    }
    return true;
}

constexpr char16_t codeUnit(char c)
{
    return uchar(c);
}

constexpr char16_t codeUnit(QChar c)
{
    return c.unicode();
}

// Each "%" that does not open an escape becomes "%25"; the escapes stay as they are.
template<typename String, typename Char>
String escapedStrayPercents(const Char *data, qsizetype n, String whole)
{
    const auto stray = [&](qsizetype i) {
        return codeUnit(data[i]) == u'%' && (i + 2 >= n || !isHexDigit(codeUnit(data[i + 1])) ||
                                             !isHexDigit(codeUnit(data[i + 2])));
    };
    qsizetype first = 0;
    while (first < n && !stray(first))
        ++first;
    if (first == n)
        return whole;
    String out;
    out.reserve(n + 8);
    out.append(whole.first(first));
    for (qsizetype i = first; i < n; ++i) {
        out.append(data[i]);
        if (stray(i))
            out.append("25");
    }
    return out;
}

// The authority of an absolute link, "host" or "host:port", in the form the URL parser
// gives it: host in lower case, no default port. False for anything but a plain DNS name
// (numeric hosts, IDN labels, empty labels, a port out of range): the parser decides those.
bool appendAuthority(std::string &out, std::string_view authority, bool https)
{
    std::string_view host = authority;
    int port = -1;
    if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        const std::string_view digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits[0] == '0')
            return false;
        port = 0;
        for (const char c : digits) {
            if (!isAsciiDigit(c))
                return false;
            port = port * 10 + (c - '0');
        }
        if (port > 65535)
            return false;
    }
    if (host.empty() || host.size() > 253)
        return false;
    size_t labelStart = 0;
    size_t lastLabel = 0;
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i < host.size() && host[i] != '.') {
            const char c = host[i];
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-')
                return false;
            continue;
        }
        const std::string_view label = host.substr(labelStart, i - labelStart);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            equalsNoCase(label.substr(0, 4), "xn--"))
            return false;
        lastLabel = labelStart;
        labelStart = i + 1;
    }
    // A name ends in a word; digits there make the parser read an IPv4 address.
    if (!isAsciiLetter(host[lastLabel]))
        return false;
    const size_t hostStart = out.size();
    out += host;
    for (size_t i = hostStart; i < out.size(); ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = char(out[i] + 32);
    }
    if (port >= 0 && port != (https ? 443 : 80)) {
        out += ':';
        out += std::to_string(port);
    }
    return true;
}

// A "." at the start of the segments or of one of them.
bool mayHaveDotSegment(std::string_view segments)
{
    const char *data = segments.data();
    const char *const end = data + segments.size();
    for (const char *p = data;
         (p = static_cast<const char *>(std::memchr(p, '.', size_t(end - p)))); ++p) {
        if (p == data || p[-1] == '/')
            return true;
    }
    return false;
}

// Appends a path's segments, separated by "/", to the path at out[pathStart...) (empty or
// "/a/b"), dropping "." segments and letting ".." take back the segment before, as URL
// resolution does.
void appendSegments(std::string &out, size_t pathStart, std::string_view segments)
{
    if (!mayHaveDotSegment(segments)) {
        out += '/';
        out += segments;
        return;
    }
    const char *p = segments.data();
    const char *const end = p + segments.size();
    while (true) {
        const char *segmentEnd = p;
        while (segmentEnd < end && *segmentEnd != '/')
            ++segmentEnd;
        const bool last = segmentEnd == end;
        const size_t length = size_t(segmentEnd - p);
        if (length == 1 && p[0] == '.') {
            if (last)
                out += '/';
        } else if (length == 2 && p[0] == '.' && p[1] == '.') {
            size_t cut = out.size();
            while (cut > pathStart && out[cut - 1] != '/')
                --cut;
            if (cut > pathStart)
                out.resize(cut - 1);
            if (last)
                out += '/';
        } else {
            out += '/';
            out.append(p, length);
        }
        if (last)
            break;
        p = segmentEnd + 1;
    }
    if (out.size() == pathStart)
        out += '/';
}

// Writes the UTF-8 bytes of u as "%XX" escapes, as the URL parser writes a non-ASCII
// character of a path.
char *appendEscapedUtf8(char *out, char32_t u)
{
    const auto put = [&out](unsigned byte) {
        static constexpr char hex[] = "0123456789ABCDEF";
        *out++ = '%';
        *out++ = hex[byte >> 4];
        *out++ = hex[byte & 15];
    };
    if (u < 0x800) {
        put(0xC0 | (u >> 6));
    } else if (u < 0x10000) {
        put(0xE0 | (u >> 12));
        put(0x80 | ((u >> 6) & 0x3F));
    } else {
        put(0xF0 | (u >> 18));
        put(0x80 | ((u >> 12) & 0x3F));
        put(0x80 | ((u >> 6) & 0x3F));
    }
    put(0x80 | (u & 0x3F));
    return out;
}

} // namespace

QString normalisedWebUrl(const QUrl &url)
{
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        return {};
    QUrl out = url.adjusted(QUrl::RemoveFragment);
    if ((out.port() == 80 && out.scheme() == u"http") ||
        (out.port() == 443 && out.scheme() == u"https"))
        out.setPort(-1);
    if (out.path().isEmpty())
        out.setPath(QStringLiteral("/"));
    // We do not crawl as a user: "http://user@host/", and "http://@host/" which the parser keeps.
    if (out.authority(QUrl::FullyEncoded).contains(u'@'))
        return {};
    return out.toString(QUrl::FullyEncoded);
}

QString normalisedWebUrl(const QUrl &url, QByteArrayView encoded)
{
    const std::string_view text(encoded.data(), size_t(encoded.size()));
    const std::optional<PlainWebUrl> plain = plainWebUrl(text);
    // Other shapes (IPv6, a host QUrl keeps in another form, a user) go the long way.
    if (!url.isValid() || !plain)
        return normalisedWebUrl(url);
    QString out;
    out.reserve(qsizetype(text.size()) + 1);
    out.append(QLatin1String(plain->scheme.data(), qsizetype(plain->scheme.size())))
        .append(QLatin1String("://"))
        .append(QLatin1String(plain->host.data(), qsizetype(plain->host.size())));
    if (!plain->port.empty())
        out.append(u':').append(QLatin1String(plain->port.data(), qsizetype(plain->port.size())));
    if (plain->rest.empty() || plain->rest.front() == '?')
        out.append(u'/');
    out.append(QLatin1String(plain->rest.data(), qsizetype(plain->rest.size())));
    return out;
}

QString browserLinkText(const QString &value)
{
    QString text = browserTrimmed(decodeReferences(value));
    qsizetype pathEnd = text.indexOf(u'?');
    const qsizetype hash = text.indexOf(u'#');
    if (pathEnd < 0 || (hash >= 0 && hash < pathEnd))
        pathEnd = hash;
    if (pathEnd < 0)
        pathEnd = text.size();
    for (qsizetype i = 0; i < pathEnd; ++i) {
        if (text[i] == u'\\')
            text[i] = u'/';
    }
    return text;
}

LinkResolver::LinkResolver(const QUrl &base, QByteArrayView encodedBase) : m_base(base)
{
    // The base as the parser writes it; joining links to that text gives what resolving
    // them gives, as long as it has no dot segment for resolution to remove.
    if (!base.isValid())
        return;
    const QByteArray own =
        encodedBase.isEmpty() ? base.toEncoded(QUrl::RemoveFragment) : QByteArray();
    const QByteArrayView text = encodedBase.isEmpty() ? QByteArrayView(own) : encodedBase;
    const std::optional<PlainWebUrl> plain =
        plainWebUrl(std::string_view(text.data(), size_t(text.size())));
    if (!plain)
        return;
    m_scheme = plain->scheme;
    m_origin = m_scheme + "://";
    m_origin += plain->host;
    if (!plain->port.empty()) {
        m_origin += ':';
        m_origin += plain->port;
    }
    const size_t question = plain->rest.find('?');
    const std::string_view path = plain->rest.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : plain->rest.substr(question);
    const auto escapedPlain = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(),
                           [](char c) { return plainTable[uchar(c)] || c == '%' || c == ':'; });
    };
    if (!escapedPlain(path) || !escapedPlain(query) || hasDotSegment(path))
        return;
    m_path = path.empty() ? std::string("/") : std::string(path);
    m_folder = path.substr(0, path.empty() ? 0 : path.rfind('/'));
    m_query = query;
    m_clean = true;
}

QString LinkResolver::resolved(const QString &link) const
{
    const QString scheme = linkScheme(link);
    if (!scheme.isEmpty() && !isWebScheme(scheme))
        return {};
    // The parser's tolerant mode would escape every escape again for one stray "%".
    const QString text = escapedStrayPercents<QString>(link.constData(), link.size(), link);
    return normalisedWebUrl(m_base.resolved(QUrl(text, QUrl::TolerantMode)));
}

namespace {

qsizetype indexOfSemicolon(const char *data, qsizetype from, qsizetype n)
{
    const auto *semi = static_cast<const char *>(std::memchr(data + from, ';', size_t(n - from)));
    return semi ? semi - data : n;
}

qsizetype indexOfSemicolon(const QChar *data, qsizetype from, qsizetype n)
{
    const qsizetype semi = QStringView(data + from, n - from).indexOf(u';');
    return semi < 0 ? n : from + semi;
}

} // namespace

// The value as browserLinkText reads it, into m_text, when it is printable ASCII with no
// reference but "&amp;", no "%" and no backslash, and non-ASCII characters (escaped) in the
// path only; false otherwise.
template<typename Char> bool LinkResolver::decodeValue(const Char *data, qsizetype n)
{
    // A character of a decoded value becomes at most nine bytes (a UTF-16 unit "%XX%XX%XX").
    m_text.resize(size_t(n) * (sizeof(Char) == 1 ? 1 : 9));
    char *const begin = m_text.data();
    char *out = begin;
    m_question = std::string::npos;
    m_lastOdd = 0;
    // The first ";" after the last "&" looked at, n for none; looked for again only once the
    // walk has passed it, so that a value full of "&" costs its length.
    qsizetype semi = -1;
    // Copies the run of characters at i that the table takes as they are, up to end.
    const auto copyRun = [&](qsizetype i, qsizetype end, const std::array<bool, 128> &asIs) {
        if constexpr (sizeof(Char) == 1) {
            // Eight at a time while all eight are such.
            while (i + 8 <= end) {
                const auto *p = reinterpret_cast<const uchar *>(data + i);
                bool all = true;
                for (int k = 0; k < 8; ++k)
                    all &= p[k] < 0x80 && asIs[p[k]];
                if (!all)
                    break;
                std::memcpy(out, p, 8);
                out += 8;
                i += 8;
            }
        }
        while (i < end) {
            const char16_t c = codeUnit(data[i]);
            if (c >= 0x80 || !asIs[c])
                break;
            *out++ = char(c);
            ++i;
        }
        return i;
    };
    for (qsizetype i = 0; (i = copyRun(i, n, plainAsIs)) < n; ++i) {
        if (codeUnit(data[i]) == u'&') {
            if (semi < i)
                semi = indexOfSemicolon(data, i, n);
            if (semi == n || semi - i > ReferenceReach) {
                // No "&" before semi - ReferenceReach can open a reference: the run goes on
                // through them.
                i = copyRun(i, semi == n ? n : semi - ReferenceReach, plainOrAmpAsIs) - 1;
                continue;
            }
        }
        const char16_t c = codeUnit(data[i]);
        if (c >= 0x80) {
            if (sizeof(Char) == 1 || m_question != std::string::npos)
                return false;
            char32_t u = c;
            if (QChar::isSurrogate(c)) {
                if (!QChar::isHighSurrogate(c) || i + 1 == n ||
                    !QChar::isLowSurrogate(codeUnit(data[i + 1])))
                    return false;
                u = QChar::surrogateToUcs4(c, codeUnit(data[++i]));
            }
            out = appendEscapedUtf8(out, u);
            continue;
        }
        const ValueChar kind = valueTable[c];
        if (kind == ValueChar::Amp) {
            if (semi < n && semi - i <= ReferenceReach) {
                const qsizetype length = semi - i - 1;
                char name[ReferenceReach] = {};
                for (qsizetype k = 0; k < length; ++k)
                    name[k] = char(codeUnit(data[i + 1 + k]));
                const std::string_view ref(name, size_t(length));
                if (ref == "amp")
                    i = semi;
                else if (ref.starts_with('#') || ref == "lt" || ref == "gt" || ref == "quot" ||
                         ref == "apos" || ref == "nbsp")
                    return false;
            }
        } else if (kind == ValueChar::Question) {
            if (m_question == std::string::npos)
                m_question = size_t(out - begin);
        } else if (kind == ValueChar::Refused) {
            return false;
        } else if (kind != ValueChar::Plain) {
            m_lastOdd = size_t(out - begin) + 1;
        }
        *out++ = char(c);
    }
    m_text.resize(size_t(out - begin));
    if (m_question == std::string::npos)
        m_question = m_text.size();
    return true;
}

QString LinkResolver::outText()
{
    // Written into the same buffer link after link: most links are known already and die
    // with their test, so the buffer is free again by the next one and nothing is allocated.
    m_link.resize(qsizetype(m_out.size()));
    char16_t *to = reinterpret_cast<char16_t *>(m_link.data());
    for (const char c : m_out)
        *to++ = char16_t(uchar(c));
    return m_link;
}

std::optional<QString> LinkResolver::fast(QByteArrayView value)
{
    if (!decodeValue(value.data(), value.size()))
        return std::nullopt;
    return fastResolve();
}

std::optional<QString> LinkResolver::fast(QStringView value)
{
    if (!decodeValue(value.data(), value.size()))
        return std::nullopt;
    return fastResolve();
}

std::optional<QString> LinkResolver::fastResolve()
{
    const std::string_view link(m_text);
    if (const size_t length = schemeLength(link)) {
        const std::string_view scheme = link.substr(0, length);
        if (equalsNoCase(scheme, "http"))
            return fastAbsolute("http", link.substr(length + 1), length + 1);
        if (equalsNoCase(scheme, "https"))
            return fastAbsolute("https", link.substr(length + 1), length + 1);
        return QString();
    }
    if (!m_clean)
        return std::nullopt;
    if (link.starts_with("//"))
        return fastAbsolute(m_scheme, link, 0);
    return fastRelative(link);
}

// rest: what follows the scheme's ":", from m_text[restStart] on.
std::optional<QString> LinkResolver::fastAbsolute(std::string_view scheme, std::string_view rest,
                                                  size_t restStart)
{
    if (rest.size() < 2 || rest[0] != '/' || rest[1] != '/')
        return std::nullopt;
    size_t authorityEnd = 2;
    while (authorityEnd < rest.size() && rest[authorityEnd] != '/' && rest[authorityEnd] != '?')
        ++authorityEnd;
    // The scheme's ":" and a port's may be the only characters that are not plain.
    if (m_lastOdd > restStart + authorityEnd)
        return std::nullopt;
    m_out.assign(scheme);
    m_out += "://";
    if (!appendAuthority(m_out, rest.substr(2, authorityEnd - 2), scheme == "https"))
        return std::nullopt;
    const size_t question = m_question - restStart;
    const std::string_view path = rest.substr(authorityEnd, question - authorityEnd);
    if (path.empty())
        m_out += '/';
    else
        appendSegments(m_out, m_out.size(), path.substr(1));
    m_out += rest.substr(question);
    return outText();
}

std::optional<QString> LinkResolver::fastRelative(std::string_view link)
{
    if (m_lastOdd > 0)
        return std::nullopt;
    const std::string_view path = link.substr(0, m_question);
    const std::string_view query = link.substr(m_question);
    m_out.assign(m_origin);
    if (path.empty()) {
        // "" is the base itself, "?..." the base with another query.
        m_out += m_path;
        m_out += link.empty() ? std::string_view(m_query) : query;
        return outText();
    }
    const size_t pathStart = m_out.size();
    if (path[0] == '/') {
        appendSegments(m_out, pathStart, path.substr(1));
    } else {
        m_out += m_folder;
        appendSegments(m_out, pathStart, path);
    }
    m_out += query;
    return outText();
}

} // namespace trawl
