#include "mailtrawl/engine/linkscan.h"

#include "mailtrawl/engine/pagecharset.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <optional>

namespace trawl {

namespace {

constexpr qsizetype HeadLimit = 64 * 1024;

constexpr char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsLowerAscii(const char *p, const char *lower, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (lowerAscii(p[i]) != lower[i])
            return false;
    }
    return true;
}

bool startsWithNoCase(QStringView s, QLatin1StringView prefix)
{
    return s.startsWith(prefix, Qt::CaseInsensitive);
}

constexpr bool endsLink(char c)
{
    switch (c) {
    case '"':
    case '\'':
    case ' ':
    case '>':
    case '<':
    case '#':
    case '\t':
    case '\n':
    case '\r':
    case '\f':
        return true;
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

// Cuts the attribute value that starts at pos: one leading double quote, then one leading
// apostrophe are dropped; the value ends before the first quote, blank, "<", ">" or "#".
QByteArrayView cutValue(QByteArrayView page, qsizetype &pos)
{
    const qsizetype n = page.size();
    if (pos < n && page[pos] == '"')
        ++pos;
    if (pos < n && page[pos] == '\'')
        ++pos;
    qsizetype end = pos;
    while (end < n && !endsLink(page[end]))
        ++end;
    const QByteArrayView value = page.sliced(pos, end - pos);
    pos = end;
    return value;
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
            bool ok = false;
            const uint code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X'))
                                  ? name.sliced(2).toUInt(&ok, 16)
                                  : name.sliced(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF)
                ch = char32_t(code);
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
            ch = U' ';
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

// The scheme a link names, lower-cased, or empty for a relative link.
QString linkScheme(QStringView link)
{
    if (link.isEmpty() || !link[0].isLetter() || link[0].unicode() > 127)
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

bool isWebScheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https";
}

class LinkDecoder
{
public:
    LinkDecoder(QByteArrayView page, QByteArrayView contentType)
        : m_page(page), m_contentType(contentType)
    {
    }

    QString text(QByteArrayView bytes)
    {
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
            return QString::fromLatin1(bytes);
        if (!m_decoder) {
            const PageCharset cs = pageCharset(m_page, m_contentType);
            m_decoder.emplace(cs.name.constData(), QStringDecoder::Flag::Stateless);
        }
        if (!m_decoder->isValid())
            return QString::fromUtf8(bytes);
        m_decoder->resetState();
        return m_decoder->decode(bytes);
    }

private:
    QByteArrayView m_page;
    QByteArrayView m_contentType;
    std::optional<QStringDecoder> m_decoder;
};

// The link as written: references decoded, blanks around it dropped.
QString linkText(LinkDecoder &decoder, QByteArrayView value)
{
    return decodeReferences(decoder.text(value)).trimmed();
}

// A web URL in the form links are queued in, or empty when it is none.
QString normalised(const QUrl &url)
{
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        return {};
    return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

// The document's <base href>, resolved against the page's URL, if it has a web one.
QUrl baseHref(QByteArrayView page, const QUrl &pageUrl, LinkDecoder &decoder)
{
    const QByteArrayView head = page.first(std::min(page.size(), HeadLimit));
    const char *data = head.data();
    for (qsizetype i = 0; i + 5 < head.size(); ++i) {
        const auto *lt = static_cast<const char *>(std::memchr(data + i, '<', size_t(head.size() - i)));
        if (!lt)
            break;
        i = lt - data;
        if (i + 5 >= head.size() || !equalsLowerAscii(lt + 1, "base", 4) ||
            (lt[5] != ' ' && lt[5] != '\t' && lt[5] != '\n' && lt[5] != '\r'))
            continue;
        const qsizetype close = head.indexOf('>', i);
        const QByteArrayView tag = head.sliced(i, (close < 0 ? head.size() : close) - i);
        qsizetype pos = nextHref(tag, 0);
        if (pos < 0)
            return {};
        const QString link = linkText(decoder, cutValue(tag, pos));
        const QUrl resolved = pageUrl.resolved(QUrl(link, QUrl::TolerantMode));
        return isWebScheme(resolved.scheme()) ? resolved : QUrl();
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

QString sitePrefix(const QString &startUrl)
{
    const QString dir = re_Dir(startUrl);
    const QUrl url(dir, QUrl::TolerantMode);
    if (url.isValid() && !url.host().isEmpty()) {
        QString prefix = url.toString(QUrl::FullyEncoded);
        if (!prefix.endsWith(u'/'))
            prefix += u'/';
        return prefix;
    }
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
    LinkDecoder decoder(page, contentType);
    QUrl base = baseHref(page, pageUrl, decoder);
    if (base.isEmpty())
        base = pageUrl;

    qsizetype pos = 0;
    while ((pos = nextHref(page, pos)) >= 0) {
        const QByteArrayView value = cutValue(page, pos);
        if (value.contains('@'))
            continue;
        const QString link = linkText(decoder, value);
        if (link.contains(u'@'))
            continue;
        const QString scheme = linkScheme(link);
        if (!scheme.isEmpty() && !isWebScheme(scheme))
            continue;
        const QUrl url(link, QUrl::TolerantMode);
        const QString resolved = normalised(scheme.isEmpty() ? base.resolved(url) : url);
        if (!resolved.isEmpty())
            sink(resolved);
    }
}

} // namespace trawl
