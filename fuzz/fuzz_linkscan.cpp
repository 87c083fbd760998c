// Link extraction over arbitrary pages: what comes out is always a web address that can be
// queued and names no user, plain relative links resolve exactly as the URL parser resolves them,
// the fast path gives what the QUrl path gives wherever it answers, and the queue gets rows at the
// page's depth only.
#include "mailtrawl/engine/linkscan.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/engine/urlresolve.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const char *const contentTypes[] = {
    "",
    "text/html; charset=gbk",
    "text/html; charset=utf-8",
    "text/html; charset=big5",
    "text/html; charset=shift_jis",
};

// Page addresses without default ports, userinfo or dot segments.
const char *const cleanBases[] = {
    "http://host.example/bbs/index.htm", "http://host.example/",
    "https://host.example:8443/a/b",     "http://host.example/list.asp?dir=/x/&id=1.5",
    "http://host.example/a//b/",
};

[[noreturn]] void fail(const char *what, const QString &detail, QByteArrayView page,
                       const QUrl &url)
{
    std::fprintf(stderr, "%s: [%s]\n  page url: [%s]\n  page: [%.*s]\n", what,
                 detail.toUtf8().constData(), url.toString().toUtf8().constData(), int(page.size()),
                 page.data());
    std::abort();
}

void checkLink(const QString &link, QByteArrayView page, const QUrl &url)
{
    if (!link.startsWith(u"http://") && !link.startsWith(u"https://"))
        fail("not a web address", link, page, url);
    if (link.contains(u'#'))
        fail("fragment kept", link, page, url);
    const qsizetype authority = link.indexOf(u"://") + 3;
    const qsizetype path = link.indexOf(u'/', authority);
    if (const qsizetype at = link.indexOf(u'@', authority); at >= 0 && (path < 0 || at < path))
        fail("a user in a link", link, page, url);
    if (std::any_of(link.begin(), link.end(),
                    [](QChar c) { return c.unicode() <= 0x20 || c.unicode() >= 0x7F; }))
        fail("not encoded", link, page, url);
    const QUrl parsed(link, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        fail("not a valid address", link, page, url);
}

bool isPlain(QByteArrayView href)
{
    return !href.isEmpty() && std::all_of(href.begin(), href.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               QByteArrayView("-._~/?!$&'()*+,;=@").contains(c);
    });
}

// The fast path, on the value as bytes and as UTF-8 text, against QUrl on the same base.
void checkFastPath(QByteArrayView value, const QUrl &base)
{
    trawl::LinkResolver resolver(base);
    const QString latin1 = QString::fromLatin1(value);
    if (const std::optional<QString> fast = resolver.fast(value)) {
        const QString reference = resolver.resolved(trawl::browserLinkText(latin1));
        if (*fast != reference)
            fail("fast path differs from QUrl", *fast + " vs " + reference, value, base);
    }
    const QString text = QString::fromUtf8(value);
    if (const std::optional<QString> fast = resolver.fast(text)) {
        const QString reference = resolver.resolved(trawl::browserLinkText(text));
        if (*fast != reference)
            fail("fast path differs from QUrl (text)", *fast + " vs " + reference, value, base);
    }
}

} // namespace

// Input: a flags byte, then the page's address up to the first line feed, then the page.
// With flag bit 7 the address is one of cleanBases and the rest one quoted href value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    QByteArrayView rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray contentType = contentTypes[flags % std::size(contentTypes)];

    if (flags & 0x80) {
        // One value in double quotes: plain relative links must come out as QUrl resolves them.
        const QUrl base(cleanBases[(flags >> 3) % std::size(cleanBases)]);
        const QByteArray page = "<a href=\"" + rest.toByteArray() + "\">";
        checkFastPath(rest, base);
        QStringList links;
        trawl::extractLinks(page, base, contentType, [&](const QString &l) { links.append(l); });
        for (const QString &l : links)
            checkLink(l, page, base);
        // "&" may start a reference: such values are not plain.
        if (isPlain(rest) && !rest.contains('&') && !rest.startsWith("//") &&
            !rest.startsWith('?')) {
            const QString expected =
                base.resolved(QUrl(QString::fromLatin1(rest))).toString(QUrl::FullyEncoded);
            if (links.value(0) != expected)
                fail("differs from QUrl", links.value(0) + " vs " + expected, page, base);
        }
        return 0;
    }

    const qsizetype newline = rest.indexOf('\n');
    const QByteArrayView urlText = newline < 0 ? QByteArrayView() : rest.first(newline);
    const QByteArrayView page = newline < 0 ? rest : rest.sliced(newline + 1);
    const QUrl url(QString::fromUtf8(urlText), QUrl::TolerantMode);
    // Short pages double as one value against any base at all.
    if (page.size() <= 4096)
        checkFastPath(page, url);

    qsizetype count = 0;
    trawl::extractLinks(page, url, contentType, [&](const QString &l) {
        checkLink(l, page, url);
        ++count;
    });

    // The same page through the state: rows are the links, each with the page's depth.
    trawl::SearchState state;
    state.zeroCounts();
    state.settings().setStaySite((flags >> 3) & 1);
    state.settings().setStartUrl(QString::fromUtf8(urlText));
    const int depth = 1 + (flags >> 4) % 8;
    state.queueLinks(page, url, depth, contentType);
    const trawl::RowList &rows = state.pending();
    QSet<QString> urls;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString &link = rows.at(i);
        if (rows.depthAt(i) != depth)
            fail("row without the page's depth", link, page, url);
        if (link.size() <= 13)
            fail("short link queued", link, page, url);
        if (urls.contains(link))
            fail("link queued twice", link, page, url);
        urls.insert(link);
    }
    if (rows.size() > count)
        fail("more rows than links", QString::number(rows.size()), page, url);
    if (state.counterText(trawl::Counter::PendingUrls) != QString::number(rows.size()))
        fail("pending counter", state.counterText(trawl::Counter::PendingUrls), page, url);
    return 0;
}
