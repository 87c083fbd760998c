#include "mailtrawl/engine/linkscan.h"

#include "mailtrawl/engine/asciitext.h"
#include "mailtrawl/engine/bytepairs.h"
#include "mailtrawl/engine/pagecharset.h"
#include "mailtrawl/engine/urlresolve.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// How an attribute value is written; it ends where the HTML tokenizer ends it: at its closing
// quote, or, unquoted, at a blank or ">". The other quote, "<", ">" (when quoted) and "=" are
// the value's.
enum class Quote : uchar { None, Double, Single };

enum : uchar { EndsDouble = 1, EndsSingle = 2, EndsUnquoted = 4, Fragment = 8 };

constexpr std::array<uchar, 256> makeLinkEndTable()
{
    std::array<uchar, 256> t{};
    t[uchar('"')] = EndsDouble;
    t[uchar('\'')] = EndsSingle;
    t[uchar('>')] = EndsUnquoted;
    for (const char c : {' ', '\t', '\n', '\r', '\f'})
        t[uchar(c)] = EndsUnquoted;
    t[uchar('#')] = Fragment;
    return t;
}
constexpr std::array<uchar, 256> linkEnds = makeLinkEndTable();

constexpr uchar endsOf(Quote quote)
{
    return quote == Quote::Double ? EndsDouble
                                  : (quote == Quote::Single ? EndsSingle : EndsUnquoted);
}

// The end of a value written with quote at or after from, or with fragment the "#" that may
// come first; n for neither.
qsizetype linkEnd(const char *data, qsizetype from, qsizetype n, Quote quote, bool fragment)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const auto is = [](__m128i v, char c) {
        return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
    };
    // Without a fragment to look for, its compare repeats the quote's.
    const char closing = quote == Quote::Single ? '\'' : '"';
    const char hash = fragment ? '#' : (quote == Quote::None ? '>' : closing);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        __m128i ends = is(v, hash);
        if (quote != Quote::None) {
            ends = _mm_or_si128(ends, is(v, closing));
        } else {
            ends = _mm_or_si128(ends, _mm_or_si128(_mm_or_si128(is(v, ' '), is(v, '\t')),
                                                   _mm_or_si128(is(v, '\n'), is(v, '\r'))));
            ends = _mm_or_si128(ends, _mm_or_si128(is(v, '\f'), is(v, '>')));
        }
        if (const int mask = _mm_movemask_epi8(ends))
            return i + __builtin_ctz(unsigned(mask));
    }
#endif
    const uchar ends = endsOf(quote) | (fragment ? Fragment : 0);
    while (i < n && !(linkEnds[uchar(data[i])] & ends))
        ++i;
    return i;
}

// The marks the walk stops at: "f=" of "href=" and "<b" of "<base", in any letter case.
constexpr BytePair HrefMark{'f', '=', 0x20, 0};
constexpr BytePair BaseMark{'<', 'b', 0, 0x20};

// "href=" (any letter case) with the "=" at or after from: the position of its "f".
bool isHrefAt(const char *data, qsizetype f, qsizetype from)
{
    return f >= 3 && f + 1 >= from && data[f + 1] == '=' &&
           equalsLowerAscii(data + f - 3, "href", 4);
}

// "<base" and a blank, ending before end.
bool isBaseAt(const char *data, qsizetype i, qsizetype end)
{
    return i + 5 < end && data[i] == '<' && equalsLowerAscii(data + i + 1, "base", 4) &&
           isBlank(data[i + 5]);
}

// Position just after the next "href=" with its "=" at or after from, or -1.
qsizetype nextHref(QByteArrayView page, qsizetype from)
{
    const char *data = page.data();
    const qsizetype f =
        findBytePair(data, std::max<qsizetype>(from - 1, 0), page.size(), {HrefMark},
                     [data, from](qsizetype at) { return isHrefAt(data, at, from); });
    return f < 0 ? -1 : f + 2;
}

// The next "href=" (at its "f", the "=" at or after from) or, before baseEnd, the next
// "<base " (at its "<", at or after from), whichever comes first; -1 for none. Both are
// looked for in one walk over the page.
qsizetype nextMark(QByteArrayView page, qsizetype from, qsizetype baseEnd)
{
    if (baseEnd <= from)
        return nextHref(page, from) - 2;
    const char *data = page.data();
    return findBytePair(data, std::max<qsizetype>(from - 1, 0), page.size(), {HrefMark, BaseMark},
                        [&](qsizetype at) {
                            return data[at] == '<' ? at >= from && isBaseAt(data, at, baseEnd)
                                                   : isHrefAt(data, at, from);
                        });
}

struct RawLink
{
    QByteArrayView bytes; // up to the fragment
    bool ended = false;   // the value ends; one cut off by the end of the page is no link
};

// Cuts the attribute value that starts at pos (after "="), as HTML reads it: blanks, then a
// quote that opens it, if any. Blanks at its start are left out, so that the fast path takes
// it. pos moves on to the byte that ends the value, for the next search.
RawLink cutValue(QByteArrayView page, qsizetype &pos)
{
    const qsizetype n = page.size();
    const char *data = page.data();
    while (pos < n && isBlank(data[pos]))
        ++pos;
    Quote quote = Quote::None;
    if (pos < n && (data[pos] == '"' || data[pos] == '\'')) {
        quote = data[pos] == '"' ? Quote::Double : Quote::Single;
        ++pos;
        while (pos < n && isBlank(data[pos]))
            ++pos;
    }
    qsizetype end = pos;
    while ((end = linkEnd(data, end, n, quote, true)) < n) {
        // A "#" right after "&" opens a character reference, not the fragment.
        if (data[end] != '#' || end == pos || data[end - 1] != '&')
            break;
        ++end;
    }
    RawLink link;
    link.bytes = page.sliced(pos, end - pos);
    if (end < n && data[end] == '#') {
        // The fragment is no part of the link, but the value still has to end.
        if (quote == Quote::None) {
            end = linkEnd(data, end + 1, n, quote, false);
        } else {
            const auto *close = static_cast<const char *>(std::memchr(
                data + end + 1, quote == Quote::Double ? '"' : '\'', size_t(n - end - 1)));
            end = close ? close - data : n;
        }
    }
    link.ended = end < n;
    pos = end;
    return link;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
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
            m_charset = pageCharset(m_page, m_contentType); // as the address scan reads it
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

// The link as a browser reads the attribute value.
QString linkText(LinkCodec &codec, QByteArrayView value)
{
    return browserLinkText(codec.text(value));
}

// The base a <base href> value gives, resolved against the page's URL; empty when it is no
// web address.
QUrl baseFrom(QByteArrayView value, const QUrl &pageUrl, LinkCodec &codec)
{
    const QString resolved =
        LinkResolver(pageUrl).resolved(codec.encodeQuery(linkText(codec, value)));
    return resolved.isEmpty() ? QUrl() : QUrl(resolved);
}

} // namespace

QString directoryOf(const QString &url)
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
    const QString dir = directoryOf(startUrl);
    const QString prefix = normalisedWebUrl(QUrl(dir, QUrl::TolerantMode));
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
                  const LinkSink &sink, QByteArrayView encodedPageUrl)
{
    LinkCodec codec(page, contentType);
    // The values are gathered in one walk that also finds the document's <base href>, the
    // first <base> in the head that has one; they are resolved once the base is known.
    std::vector<QByteArrayView> values;
    QUrl base;
    qsizetype baseEnd = std::min(page.size(), HeadLimit); // 0 once the base is settled
    const char *data = page.data();
    qsizetype pos = 0;
    for (qsizetype at; (at = nextMark(page, pos, baseEnd)) >= 0;) {
        if (data[at] != '<') {
            pos = at + 2;
            const RawLink raw = cutValue(page, pos);
            if (!raw.ended)
                break;
            values.push_back(raw.bytes);
            continue;
        }
        const auto *gt =
            static_cast<const char *>(std::memchr(data + at, '>', size_t(baseEnd - at)));
        if (!gt) {
            baseEnd = 0;
            pos = at + 1;
            continue;
        }
        const QByteArrayView tag = page.sliced(at, gt + 1 - (data + at));
        const qsizetype href = nextHref(tag, 0);
        if (href < 0) {
            // A "<base" further on in this tag ends at the same ">" and has no href either;
            // and neither holds a link.
            pos = gt - data;
            continue;
        }
        // The value may run on past this ">" inside its quotes.
        qsizetype valueAt = at + href;
        const RawLink raw = cutValue(page, valueAt);
        if (raw.ended)
            base = baseFrom(raw.bytes, pageUrl, codec);
        baseEnd = 0;
        pos = at + 1; // the base's own href is a link too
    }

    LinkResolver resolver =
        base.isEmpty() ? LinkResolver(pageUrl, encodedPageUrl) : LinkResolver(base);
    for (const QByteArrayView value : values) {
        std::optional<QString> link = resolver.fast(value);
        if (!link && !isAscii(value)) {
            // Read in the page's set; a path in a legacy set is still a common shape.
            const QString text = codec.text(value);
            link = resolver.fast(text);
            if (!link)
                link = resolver.resolved(codec.encodeQuery(browserLinkText(text)));
        } else if (!link) {
            link = resolver.resolved(codec.encodeQuery(linkText(codec, value)));
        }
        if (!link->isEmpty())
            sink(*link);
    }
}

} // namespace trawl
