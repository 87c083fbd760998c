#include "mailtrawl/engine/linkscan.h"

#include "mailtrawl/engine/asciitext.h"
#include "mailtrawl/engine/pagecharset.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <optional>

namespace trawl {

namespace {

constexpr qsizetype HeadLimit = 64 * 1024;

bool startsWithNoCase(QStringView s, QLatin1StringView prefix)
{
    return s.startsWith(prefix, Qt::CaseInsensitive);
}

constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Quotes, a blank, "<", ">" and "#" end every link. Tabs and line breaks end an unquoted
// value only; inside quotes a browser drops them.
constexpr bool endsLink(char c, bool quoted)
{
    switch (c) {
    case '"':
    case '\'':
    case ' ':
    case '>':
    case '<':
    case '#':
        return true;
    case '\t':
    case '\n':
    case '\r':
    case '\f':
        return !quoted;
    default:
        return false;
    }
}

// Position just after the next "href=" (any letter case) at or after from, or -1.
qsizetype nextHref(QByteArrayView page, qsizetype from)
{
    const char *data = page.data();
    const qsizetype n = page.size();
    while (from < n) {
        const auto *eq = static_cast<const char *>(std::memchr(data + from, '=', size_t(n - from)));
        if (!eq)
            return -1;
        const qsizetype pos = eq - data;
        if (pos >= 4 && equalsLowerAscii(eq - 4, "href", 4))
            return pos + 1;
        from = pos + 1;
    }
    return -1;
}

struct RawLink
{
    QByteArrayView bytes;
    bool quoted = false;
    bool ended = false; // a delimiter ends it; a value cut off by the end of the page is no link
};

// Cuts the attribute value that starts at pos: one leading double quote, then one leading
// apostrophe are dropped, then any blanks; the value ends before the first delimiter, which
// stays at pos for the next search.
RawLink cutValue(QByteArrayView page, qsizetype &pos)
{
    const qsizetype n = page.size();
    RawLink link;
    if (pos < n && page[pos] == '"') {
        ++pos;
        link.quoted = true;
    }
    if (pos < n && page[pos] == '\'') {
        ++pos;
        link.quoted = true;
    }
    while (pos < n && isBlank(page[pos]))
        ++pos;
    qsizetype end = pos;
    // A "#" right after "&" opens a character reference, not the fragment.
    while (end < n && (!endsLink(page[end], link.quoted) ||
                       (page[end] == '#' && end > pos && page[end - 1] == '&')))
        ++end;
    link.bytes = page.sliced(pos, end - pos);
    link.ended = end < n;
    pos = end;
    return link;
}

bool isAsciiDigit(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    return base == 16 && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'));
}

// The code point of a numeric reference's digits, or empty when they are none.
std::optional<char32_t> numericReference(QStringView digits, int base)
{
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    char32_t code = 0;
    for (const QChar c : digits) {
        if (!isAsciiDigit(c, base))
            return std::nullopt;
        const char16_t u = c.unicode();
        const char32_t d = u <= u'9' ? u - u'0' : (u | 0x20) - u'a' + 10;
        code = code * char32_t(base) + d;
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return U'\uFFFD';
    return code;
}

// Decodes &amp;, &lt;, &gt;, &quot;, &apos;, &nbsp; and numeric references.
QString decodeReferences(const QString &s)
{
    if (!s.contains(u'&'))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'&') {
            out += s[i];
            continue;
        }
        const qsizetype semi = s.indexOf(u';', i + 1);
        if (semi < 0 || semi - i > 10) {
            out += s[i];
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
        if (!ch) {
            out += s[i];
            continue;
        }
        const char32_t c = *ch;
        out += QString::fromUcs4(&c, 1);
        i = semi;
    }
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

bool isWebScheme(QStringView scheme)
{
    return scheme == u"http" || scheme == u"https";
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// The character set a page's links are written in: the declared one first (a page that only
// mentions UTF-8 in its text is not UTF-8), else what the page text suggests.
PageCharset linkCharset(QByteArrayView page, QByteArrayView contentType)
{
    const QByteArray declared = declaredCharset(page, contentType);
    return declared.isEmpty() ? pageCharset(page, contentType) : charsetForName(declared);
}

// Decodes link bytes in the page's character set and encodes a query back into it, as a
// browser does for pages in legacy sets. The set is looked up only for a non-ASCII link.
class LinkCodec
{
public:
    LinkCodec(QByteArrayView page, QByteArrayView contentType)
        : m_page(page), m_contentType(contentType)
    {}

    QString text(QByteArrayView bytes)
    {
        if (isAscii(bytes))
            return QString::fromLatin1(bytes);
        QStringDecoder &d = decoder();
        if (!d.isValid())
            return QString::fromUtf8(bytes);
        d.resetState();
        return d.decode(bytes);
    }

    // The query's non-ASCII characters percent-encoded in the page's set; other pages leave
    // them to the URL parser, which uses UTF-8.
    QString encodeQuery(const QString &link)
    {
        const qsizetype question = link.indexOf(u'?');
        if (question < 0)
            return link;
        qsizetype end = link.indexOf(u'#', question);
        if (end < 0)
            end = link.size();
        const QStringView query = QStringView(link).sliced(question, end - question);
        if (std::all_of(query.begin(), query.end(), [](QChar c) { return c.unicode() < 0x80; }))
            return link;
        const PageCharset &cs = charset();
        if (cs.name == "UTF-8")
            return link;
        if (!m_encoder)
            m_encoder.emplace(cs.name.constData(), QStringEncoder::Flag::Stateless);
        if (!m_encoder->isValid())
            return link;
        QString out = link.first(question);
        for (qsizetype i = 0; i < query.size();) {
            qsizetype j = i;
            while (j < query.size() && query[j].unicode() >= 0x80)
                ++j;
            if (j == i) {
                out += query[i++];
                continue;
            }
            m_encoder->resetState();
            const QByteArray bytes = m_encoder->encode(query.sliced(i, j - i));
            out += QString::fromLatin1(bytes.toPercentEncoding());
            i = j;
        }
        out += QStringView(link).sliced(end);
        return out;
    }

private:
    const PageCharset &charset()
    {
        if (!m_charset)
            m_charset = linkCharset(m_page, m_contentType);
        return *m_charset;
    }

    QStringDecoder &decoder()
    {
        if (!m_decoder)
            m_decoder.emplace(charset().name.constData(), QStringDecoder::Flag::Stateless);
        return *m_decoder;
    }

    QByteArrayView m_page;
    QByteArrayView m_contentType;
    std::optional<PageCharset> m_charset;
    std::optional<QStringDecoder> m_decoder;
    std::optional<QStringEncoder> m_encoder;
};

// The link as a browser reads the attribute: references decoded, tabs and line breaks
// dropped, blanks around it dropped, backslashes in the path taken for slashes.
QString linkText(LinkCodec &codec, QByteArrayView value)
{
    QString text = browserTrimmed(decodeReferences(codec.text(value)));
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

// A web URL in the form links are queued in (no fragment, no default port, at least "/" for
// a path), or empty when it is none or carries an "@".
QString normalised(const QUrl &url)
{
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        return {};
    QUrl out = url.adjusted(QUrl::RemoveFragment);
    if ((out.port() == 80 && out.scheme() == u"http") ||
        (out.port() == 443 && out.scheme() == u"https"))
        out.setPort(-1);
    if (out.path().isEmpty())
        out.setPath(QStringLiteral("/"));
    QString text = out.toString(QUrl::FullyEncoded);
    if (text.contains(u'@'))
        return {};
    return text;
}

bool isDotSegment(QStringView segment)
{
    return segment == u"." || segment == u"..";
}

bool hasDotSegment(QStringView path)
{
    for (const QStringView segment : path.tokenize(u'/')) {
        if (isDotSegment(segment))
            return true;
    }
    return false;
}

// Characters the URL parser leaves as they are in a path and a query.
bool isPlainUrlChar(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'-':
    case u'.':
    case u'_':
    case u'~':
    case u'/':
    case u'?':
    case u'!':
    case u'$':
    case u'&':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u';':
    case u'=':
        return true;
    default:
        return false;
    }
}

// The base a page's relative links resolve against. Most links are plain relative paths;
// those are joined to the base's directory or origin as text, which gives what resolving
// them with QUrl gives, at a fraction of the cost.
class LinkBase
{
public:
    explicit LinkBase(const QUrl &base) : m_base(base)
    {
        const QString text = normalised(base);
        if (text.isEmpty())
            return;
        const QUrl url(text);
        if (hasDotSegment(url.path()))
            return;
        m_directory =
            url.adjusted(QUrl::RemoveFilename | QUrl::RemoveQuery).toString(QUrl::FullyEncoded);
        m_origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString(QUrl::FullyEncoded);
        if (!m_directory.endsWith(u'/') || m_origin.endsWith(u'/'))
            m_directory.clear();
    }

    QString resolve(const QString &link, bool relative) const
    {
        if (relative && !m_directory.isEmpty() && isPlainRelative(link))
            return (link.startsWith(u'/') ? m_origin : m_directory) + link;
        return normalised(m_base.resolved(QUrl(link, QUrl::TolerantMode)));
    }

private:
    // A path, or "/" and a path, with a query perhaps: no dot segment, nothing to encode.
    static bool isPlainRelative(QStringView link)
    {
        if (link.isEmpty() || link.startsWith(u"//") || link.startsWith(u'?'))
            return false;
        if (!std::all_of(link.begin(), link.end(),
                         [](QChar c) { return isPlainUrlChar(c.unicode()); }))
            return false;
        const qsizetype question = link.indexOf(u'?');
        return !hasDotSegment(question < 0 ? link : link.first(question));
    }

    QUrl m_base;
    QString m_directory; // ends in "/"
    QString m_origin;    // scheme and authority
};

// The document's <base href>, resolved against the page's URL, if it has a web one.
QUrl baseHref(QByteArrayView page, const QUrl &pageUrl, LinkCodec &codec)
{
    const QByteArrayView head = page.first(std::min(page.size(), HeadLimit));
    const char *data = head.data();
    for (qsizetype i = 0; i + 5 < head.size(); ++i) {
        const auto *lt =
            static_cast<const char *>(std::memchr(data + i, '<', size_t(head.size() - i)));
        if (!lt)
            break;
        i = lt - data;
        if (i + 5 >= head.size() || !equalsLowerAscii(lt + 1, "base", 4) || !isBlank(lt[5]))
            continue;
        const qsizetype close = head.indexOf('>', i);
        if (close < 0)
            break;
        // The first <base> with an href counts.
        const QByteArrayView tag = head.sliced(i, close + 1 - i);
        qsizetype pos = nextHref(tag, 0);
        if (pos < 0)
            continue;
        const RawLink raw = cutValue(tag, pos);
        const QString link = codec.encodeQuery(linkText(codec, raw.bytes));
        const QString scheme = linkScheme(link);
        if (link.contains(u'@') || (!scheme.isEmpty() && !isWebScheme(scheme)))
            return {};
        const QString resolved = normalised(pageUrl.resolved(QUrl(link, QUrl::TolerantMode)));
        return resolved.isEmpty() ? QUrl() : QUrl(resolved);
    }
    return {};
}

} // namespace

QString re_Dir(const QString &url)
{
    const qsizetype cut = startsWithNoCase(url, QLatin1StringView("https://")) ? 8 : 7;
    const QString scheme = cut == 8 ? QStringLiteral("https://") : QStringLiteral("http://");
    const QString t = url.mid(cut);
    const qsizetype slash = t.lastIndexOf(u'/');
    if (slash < 0)
        return scheme + t + u'/';
    const QStringView tail = QStringView(t).sliced(slash + 1);
    if (!tail.isEmpty() && !tail.contains(u'.'))
        return scheme + t + u'/';
    return scheme + t.left(slash + 1);
}

QString normalisedUrl(const QString &url)
{
    return normalised(QUrl(url, QUrl::TolerantMode));
}

QString sitePrefix(const QString &startUrl)
{
    const QString dir = re_Dir(startUrl);
    const QString prefix = normalised(QUrl(dir, QUrl::TolerantMode));
    if (!prefix.isEmpty())
        return prefix.endsWith(u'/') ? prefix : prefix + u'/';
    // Not a usable address ("http:///"): lower-case scheme and host by hand.
    const qsizetype hostStart = dir.indexOf(QLatin1StringView("://")) + 3;
    qsizetype hostEnd = dir.indexOf(u'/', hostStart);
    if (hostEnd < 0)
        hostEnd = dir.size();
    return dir.left(hostEnd).toLower() + dir.mid(hostEnd);
}

void extractLinks(QByteArrayView page, const QUrl &pageUrl, QByteArrayView contentType,
                  const LinkSink &sink)
{
    LinkCodec codec(page, contentType);
    QUrl base = baseHref(page, pageUrl, codec);
    if (base.isEmpty())
        base = pageUrl;
    const LinkBase resolver(base);

    qsizetype pos = 0;
    while ((pos = nextHref(page, pos)) >= 0) {
        const RawLink raw = cutValue(page, pos);
        if (!raw.ended)
            break;
        const QString link = linkText(codec, raw.bytes);
        if (link.contains(u'@'))
            continue;
        const QString scheme = linkScheme(link);
        if (!scheme.isEmpty() && !isWebScheme(scheme))
            continue;
        const QString resolved = resolver.resolve(codec.encodeQuery(link), scheme.isEmpty());
        if (!resolved.isEmpty())
            sink(resolved);
    }
}

} // namespace trawl
