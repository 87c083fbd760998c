#include "mailtrawl/engine/linkscan.h"
#include "mailtrawl/engine/pagecharset.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/engine/urlresolve.h"
#include "support/rowtexts.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <ostream>

using trawl::test::bareRow;
using trawl::test::crawlRow;
using trawl::test::shownRows;

using namespace trawl;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The page sits in /bbs/, so a relative "x.htm" lands in /bbs/, "/x.htm" at the root, and an empty
// href gives index.htm itself.
const QUrl pageUrl(QStringLiteral("http://host.example/bbs/index.htm"));

// Links are kept in the order the sink gets them, duplicates included. An empty content type
// leaves the charset to the page's own declaration or the default.
QStringList linksOf(QByteArrayView page, const QUrl &url = pageUrl, QByteArrayView contentType = {})
{
    QStringList out;
    extractLinks(page, url, contentType, [&](const QString &link) { out.append(link); });
    return out;
}

QByteArray encoded(const char *charset, const QString &text)
{
    QStringEncoder encoder(charset);
    // hasError() has an answer about this text only after encode(). The check matters because a
    // character missing from the set would be replaced, and the page under test would then no
    // longer hold the link the test expects.
    QByteArray bytes = encoder.encode(text);
    EXPECT_FALSE(encoder.hasError()) << charset;
    return bytes;
}

} // namespace

TEST(DirectoryOf, DirectoryOfAUrl)
{
    const struct
    {
        const char *url;
        const char *dir;
    } cases[] = {
        {"http://host", "http://host/"},
        {"http://host/bbs/index.htm", "http://host/bbs/"},
        {"http://host/bbs", "http://host/bbs/"},
        {"http://host/bbs/", "http://host/bbs/"},
        {"http://host/list?id=1.5", "http://host/"},
        {"http://host/a.b/c", "http://host/a.b/c/"}, // a dotless last segment is a folder
        {"https://host", "https://host/"},
        {"https://host/bbs/index.htm", "https://host/bbs/"},
        {"HTTPS://Host/Bbs", "https://Host/Bbs/"},
        {"http://", "http:///"},
        {"https://", "https:///"},
        {"", "http:///"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(directoryOf(c.url), c.dir) << c.url;
}

TEST(SitePrefix, SchemeAndHostInLowerCasePathAsTyped)
{
    const struct
    {
        const char *startUrl;
        const char *prefix;
    } cases[] = {
        {"http://Host.Example/Bbs/index.htm", "http://host.example/Bbs/"},
        {"HTTP://HOST.EXAMPLE", "http://host.example/"},
        {"http://host.example:80/bbs/", "http://host.example/bbs/"},
        {"http://host.example:8080/bbs/", "http://host.example:8080/bbs/"},
        {"https://host.example/bbs", "https://host.example/bbs/"},
        {"http://", "http:///"},
        {"http://Host.Example/@Team/", "http://host.example/@Team/"},
        {"http://host.example/p/@scope/pkg.htm", "http://host.example/p/@scope/"},
        // no address to crawl: no link starts with it
        {"http://User@Host.Example/bbs/", "http://user@host.example/bbs/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sitePrefix(c.startUrl), c.prefix) << c.startUrl;
}

// One link per page, resolved against http://host.example/bbs/index.htm.
TEST(ExtractLinks, CuttingAndResolvingOneLink)
{
    const struct
    {
        const char *page;
        const char *link; // nullptr: no link
    } cases[] = {
        // quoting forms and delimiters
        {R"(<a href="page.htm">)", "http://host.example/bbs/page.htm"},
        {R"(<a href='page.htm'>)", "http://host.example/bbs/page.htm"},
        {R"(<a href="'page.htm'">)", "http://host.example/bbs/'page.htm'"},
        {"<a href=page.htm>", "http://host.example/bbs/page.htm"},
        {"<a href=page.htm class=x>", "http://host.example/bbs/page.htm"},
        {"<a href=page.htm\nclass=x>", "http://host.example/bbs/page.htm"},
        {"<a href=page.htm<br>", "http://host.example/bbs/page.htm%3Cbr"},
        {R"(<a HREF="page.htm">)", "http://host.example/bbs/page.htm"},
        {R"(<a HrEf="page.htm">)", "http://host.example/bbs/page.htm"},
        // fragments
        {R"(<a href="page.htm#top">)", "http://host.example/bbs/page.htm"},
        {"<a href=page.htm#top>", "http://host.example/bbs/page.htm"},
        {R"(<a href="#top">)", "http://host.example/bbs/index.htm"},
        {R"(<a href="">)", "http://host.example/bbs/index.htm"},
        {R"(<a href="page.htm&#35;top">)", "http://host.example/bbs/page.htm"},
        // relative forms
        {R"(<a href="../x.htm">)", "http://host.example/x.htm"},
        {R"(<a href="../../../x.htm">)", "http://host.example/x.htm"},
        {R"(<a href="./sub/./x.htm">)", "http://host.example/bbs/sub/x.htm"},
        {R"(<a href="/x.htm">)", "http://host.example/x.htm"},
        {R"(<a href="//other.example/x">)", "http://other.example/x"},
        {R"(<a href="?page=2">)", "http://host.example/bbs/index.htm?page=2"},
        {R"(<a href="sub\x.htm">)", "http://host.example/bbs/sub/x.htm"},
        {R"(<a href="x.asp?path=a\b">)", "http://host.example/bbs/x.asp?path=a%5Cb"},
        // absolute forms: any letter case of the scheme, host case folded, default port gone
        {R"(<a href="https://secure.example/a.htm">)", "https://secure.example/a.htm"},
        {R"(<a href="HTTP://Other.EXAMPLE/A.htm">)", "http://other.example/A.htm"},
        {R"(<a href="Https://other.example">)", "https://other.example/"},
        {R"(<a href="http://other.example:80/a">)", "http://other.example/a"},
        {R"(<a href="https://other.example:443/a">)", "https://other.example/a"},
        {R"(<a href="http://other.example:8080/a">)", "http://other.example:8080/a"},
        {R"(<a href="http://other.example/a/../b.htm">)", "http://other.example/b.htm"},
        // other schemes
        {R"x(<a href="javascript:void(0)">)x", nullptr},
        {R"x(<a href="JavaScript:go('x.htm')">)x", nullptr},
        {R"(<a href="ftp://files.example/x.zip">)", nullptr},
        {R"(<a href="tel:+861012345678">)", nullptr},
        {R"(<a href="data:text/html,hi">)", nullptr},
        {R"(<a href="news:comp.lang">)", nullptr},
        {R"(<a href="http:x.htm">)", nullptr},
        // mail and a user before the host; an "@" elsewhere stays
        {R"(<a href="mailto:info@host.example">)", nullptr},
        {R"(<a href="send.asp?to=info@host.example">)",
         "http://host.example/bbs/send.asp?to=info@host.example"},
        {R"(<a href="http://user@host.example/">)", nullptr},
        {R"(<a href="send.asp?to=info&#64;host.example">)",
         "http://host.example/bbs/send.asp?to=info@host.example"},
        // character references and white space
        {R"(<a href="list.asp?a=1&amp;b=2">)", "http://host.example/bbs/list.asp?a=1&b=2"},
        {R"(<a href="list.asp?a=1&#38;b=2&#x26;c=3">)",
         "http://host.example/bbs/list.asp?a=1&b=2&c=3"},
        {R"(<a href="&#47;x.htm">)", "http://host.example/x.htm"},
        {R"(<a href="a&unknown;b">)", "http://host.example/bbs/a&unknown;b"},
        {R"(<a href="a&#xD800;b">)", "http://host.example/bbs/a%EF%BF%BDb"},
        {R"(<a href="  page.htm  ">)", "http://host.example/bbs/page.htm"},
        {"<a href=\"\r\n\tpage.htm\r\n\">", "http://host.example/bbs/page.htm"},
        {"<a href=\"long/\n path.htm\">", "http://host.example/bbs/long/%20path.htm"},
        {"<a href=\"long/\npath.htm\">", "http://host.example/bbs/long/path.htm"},
        {R"(<a href="a b.htm">)", "http://host.example/bbs/a%20b.htm"},
        {R"(<a href="&#32;page.htm&#9;">)", "http://host.example/bbs/page.htm"},
        // a value the end of the page cuts off is no link
        {"<a href=", nullptr},
        {"<a href=\"", nullptr},
        {"<a href=\"page.htm", nullptr},
        {"<a href=page.htm", nullptr},
        // not an href
        {R"(<a hre="page.htm">)", nullptr},
        {R"(<a href = "page.htm">)", nullptr},
    };
    for (const auto &c : cases) {
        const QStringList expected = c.link ? QStringList{c.link} : QStringList{};
        EXPECT_EQ(linksOf(c.page), expected) << c.page;
    }
}

TEST(ExtractLinks, PageOrderWithDuplicates)
{
    const QByteArray page = R"(<a href="a.htm">A</a> <a href='b.htm'>B</a> <a href="a.htm">A</a>
        <a href="mailto:x@y.example">mail</a><img src="pic.gif"><a href=c.htm>C</a><a href=)";
    // The order of the page is kept and "a.htm" comes twice, since extraction does not look for
    // repeats; queueLinks does. The mail link, the image source and the cut-off last href give
    // nothing.
    EXPECT_EQ(linksOf(page),
              (QStringList{"http://host.example/bbs/a.htm", "http://host.example/bbs/b.htm",
                           "http://host.example/bbs/a.htm", "http://host.example/bbs/c.htm"}));
}

TEST(ExtractLinks, ResolvesAgainstThePageItsSchemeAndItsRoot)
{
    const struct
    {
        const char *pageUrl;
        const char *href;
        const char *link;
    } cases[] = {
        {"http://host.example/", "../../x.htm", "http://host.example/x.htm"},
        {"http://host.example", "x.htm", "http://host.example/x.htm"},
        {"http://host.example/bbs", "x.htm", "http://host.example/x.htm"},
        {"http://host.example/bbs/", "x.htm", "http://host.example/bbs/x.htm"},
        {"http://host.example/list.asp?dir=a/b", "x.htm", "http://host.example/x.htm"},
        {"https://host.example/bbs/", "//cdn.example/x", "https://cdn.example/x"},
        {"https://host.example/bbs/", "/x.htm", "https://host.example/x.htm"},
        {"http://host.example:8080/bbs/", "/x.htm", "http://host.example:8080/x.htm"},
        {"http://host.example:80/bbs/", "x.htm", "http://host.example/bbs/x.htm"},
        {"http://HOST.example/a/../bbs/i.htm", "x.htm", "http://host.example/bbs/x.htm"},
    };
    for (const auto &c : cases) {
        const QByteArray page = QByteArray("<a href=\"") + c.href + "\">";
        EXPECT_EQ(linksOf(page, QUrl(c.pageUrl)), QStringList{c.link})
            << c.pageUrl << " " << c.href;
    }
}

TEST(ExtractLinks, WithoutAWebPageUrlOnlyAbsoluteLinksCount)
{
    const QByteArray page = R"(<a href="x.htm"><a href="http://other.example/y.htm">)";
    EXPECT_EQ(linksOf(page, QUrl()), QStringList{"http://other.example/y.htm"});
    EXPECT_EQ(linksOf(page, QUrl("ftp://files.example/")),
              QStringList{"http://other.example/y.htm"});
}

// Plain relative links are joined as text; the result must be what full URL resolution gives.
TEST(ExtractLinks, PlainRelativeLinksMatchFullResolution)
{
    // The bases bring the spots where joining text could go wrong: a slash inside the query, an
    // empty path segment, a port, an existing escape and characters such as "'" and "(" that are
    // to stay unescaped.
    const char *bases[] = {
        "http://host.example/bbs/index.htm",
        "http://host.example/bbs/list.asp?id=1&x=/y",
        "http://host.example/",
        "https://host.example:8443/a%20b/c.htm",
        "http://host.example/a//b/",
        "http://host.example/~user/it's(1)/",
    };
    // None of these has a whole segment of "." or ".." in its path: "...", "a..b" and ".y" merely
    // look like one, and the dots in "?next=../y" are in the query, where they stay.
    const char *hrefs[] = {
        "x.htm",           "sub/x.htm", "/x.htm",      "/",
        "x.asp?a=1&b=2",   "x?q=/a?b",  "a//b",        "x.htm?",
        "x;y=1",           "~user/",    "its(2)!.htm", "a*b+c,d$e=f",
        "x.htm?next=../y", "...",       ".hidden",     "a..b/",
        "Upper/CASE.HTM",  "0",         "-._~",        "x/.y/z",
    };
    for (const char *base : bases) {
        const QUrl baseUrl(base);
        for (const char *href : hrefs) {
            // QUrl works out the expected text, so new bases and hrefs can be added without
            // writing results by hand, provided the href needs no clean-up first.
            const QString expected = baseUrl.resolved(QUrl(href)).toString(QUrl::FullyEncoded);
            const QByteArray page = QByteArray("<a href=\"") + href + "\">";
            EXPECT_EQ(linksOf(page, baseUrl), QStringList{expected}) << base << " + " << href;
        }
    }
}

// A base's own href is resolved against the page, then its result takes the page's place for links
// such as "x.htm". With "sub" the base becomes /bbs/sub, and "x.htm" replaces that last segment to
// give /bbs/x.htm. A base whose address is refused leaves the page's own in force.
TEST(ExtractLinks, BaseHrefDecidesWhereRelativeLinksGo)
{
    // Every "href=" is a link, the base's own too; the last link is the page's x.htm.
    const struct
    {
        const char *head;
        QStringList links;
    } cases[] = {
        {R"(<base href="http://cdn.example/docs/">)",
         {"http://cdn.example/docs/", "http://cdn.example/docs/x.htm"}},
        {R"(<BASE HREF="http://cdn.example/docs/">)",
         {"http://cdn.example/docs/", "http://cdn.example/docs/x.htm"}},
        {R"(<base target="_top" href='/root/'>)",
         {"http://host.example/root/", "http://host.example/root/x.htm"}},
        {R"(<base href="../up/">)", {"http://host.example/up/", "http://host.example/up/x.htm"}},
        {R"(<base href="sub">)", {"http://host.example/bbs/sub", "http://host.example/bbs/x.htm"}},
        {R"(<base href="https://Cdn.Example:443/d/i.htm">)",
         {"https://cdn.example/d/i.htm", "https://cdn.example/d/x.htm"}},
        // the first <base> with an href counts
        {R"(<base target="_blank"><base href="/b1/"><base href="/b2/">)",
         {"http://host.example/b1/", "http://host.example/b2/", "http://host.example/b1/x.htm"}},
        // bases that are no web addresses are left aside
        {R"x(<base href="javascript:void(0)">)x", {"http://host.example/bbs/x.htm"}},
        {R"(<base href="http://user@cdn.example/docs/">)", {"http://host.example/bbs/x.htm"}},
        {R"(<basefont href="/no/">)", {"http://host.example/no/", "http://host.example/bbs/x.htm"}},
    };
    for (const auto &c : cases) {
        const QByteArray page = QByteArray("<html><head>") + c.head +
                                "</head><body><a href=\"x.htm\">x</a></body></html>";
        EXPECT_EQ(linksOf(page), c.links) << c.head;
    }

    // The base of a page does not touch absolute links.
    EXPECT_EQ(linksOf(R"(<base href="http://cdn.example/"><a href="http://host.example/a">)"),
              (QStringList{"http://cdn.example/", "http://host.example/a"}));
}

// Pages in legacy sets: link text is read in the declared set; a browser sends the path in
// UTF-8 and the query in the page's own set.
TEST(ExtractLinks, NonAsciiLinksReadInThePagesCharset)
{
    const QString gbkLink = QString::fromUtf8("新闻/中文.htm?kw=中文");
    const QString expected = QStringLiteral(
        "http://host.example/bbs/%E6%96%B0%E9%97%BB/%E4%B8%AD%E6%96%87.htm?kw=%D6%D0%CE%C4");

    const QByteArray meta =
        encoded("GBK", QString::fromUtf8("<meta charset=gbk><a href=\"") + gbkLink + "\">");
    EXPECT_EQ(linksOf(meta), QStringList{expected});

    // The header names one set and the page text mentions UTF-8: the links are read in the
    // set pageCharset decides, the one the address scan reads the page in.
    const QByteArray mentions =
        encoded("GBK", QString::fromUtf8("<p>本站支持 UTF-8 编码</p><a href=\"") + gbkLink + "\">");
    const QByteArray decided = pageCharset(mentions, "text/html; charset=GB2312").name;
    EXPECT_EQ(linksOf(mentions, pageUrl, "text/html; charset=GB2312"),
              linksOf(mentions, pageUrl, "text/html; charset=" + decided))
        << decided.constData();

    // Undeclared pages are read in GB18030, the set our users' pages are written in.
    const QByteArray undeclared = encoded("GBK", QString::fromUtf8("<a href=\"") + gbkLink + "\">");
    EXPECT_EQ(linksOf(undeclared), QStringList{expected});

    // UTF-8 pages send the query in UTF-8 too.
    const QByteArray utf8 = "<meta charset=\"utf-8\"><a href=\"" + gbkLink.toUtf8() + "\">";
    EXPECT_EQ(linksOf(utf8),
              QStringList{"http://host.example/bbs/%E6%96%B0%E9%97%BB/%E4%B8%AD%E6%96%87.htm"
                          "?kw=%E4%B8%AD%E6%96%87"});

    // In Big5 "一" is A4 40: its second byte is an "@" only to a byte scan.
    const QByteArray big5 =
        encoded("Big5", QString::fromUtf8("<meta charset=big5><a href=\"一.htm\">"));
    ASSERT_TRUE(big5.contains('@'));
    EXPECT_EQ(linksOf(big5), QStringList{"http://host.example/bbs/%E4%B8%80.htm"});
}

// A browser reads a quoted value up to its closing quote and escapes the spaces in it; an
// unquoted value ends at the first blank.
TEST(ExtractLinks, QuotedValueEndsAtItsClosingQuote)
{
    // Inner spaces are escaped one by one, so "a  b" becomes "a%20%20b", while those at the ends
    // are trimmed. The same value without quotes stops at the first space: "/docs/My File.html" is
    // cut to "/docs/My". For a base this decides where the other links go.
    const struct
    {
        const char *page;
        QStringList links;
    } cases[] = {
        {R"(<a href="/docs/My File.html">)", {"http://host.example/docs/My%20File.html"}},
        {R"(<a href='/docs/My File.html'>)", {"http://host.example/docs/My%20File.html"}},
        {R"(<a href=/docs/My File.html>)", {"http://host.example/docs/My"}},
        {R"(<a href="a  b c.htm" title="x y">)", {"http://host.example/bbs/a%20%20b%20c.htm"}},
        {R"(<a href="  spaced.htm  ">)", {"http://host.example/bbs/spaced.htm"}},
        {R"(<a href="find.asp?q=two words">)", {"http://host.example/bbs/find.asp?q=two%20words"}},
        {R"(<a href="http://other.example/a b/">)", {"http://other.example/a%20b/"}},
        {"<a href=\"line\n break.htm\">", {"http://host.example/bbs/line%20break.htm"}},
        {R"(<base href="/my docs/"><a href="x.htm">)",
         {"http://host.example/my%20docs/", "http://host.example/my%20docs/x.htm"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linksOf(c.page), c.links) << c.page;
}

// Values end as the HTML tokenizer ends them: a quoted one at its own closing quote (the
// other quote, "<" and ">" are part of it), an unquoted one at a blank or ">" only. The
// fragment is dropped, but the value still runs to its end.
TEST(ExtractLinks, ValuesEndWhereHtmlEndsThem)
{
    const struct
    {
        const char *page;
        QStringList links;
    } cases[] = {
        // double quotes: an apostrophe inside is the link's
        {R"(<a href="/wiki/Ender's_Game">)", {"http://host.example/wiki/Ender's_Game"}},
        {R"(<a href="/q?x=it's">)", {"http://host.example/q?x=it's"}},
        {R"(<a href="http://other.example/it's/">)", {"http://other.example/it's/"}},
        {R"(<a href="a<b>c.htm">)", {"http://host.example/bbs/a%3Cb%3Ec.htm"}},
        // single quotes: a double quote inside is the link's, an apostrophe ends it
        {R"(<a href='/say?q="hi"'>)", {"http://host.example/say?q=%22hi%22"}},
        {R"(<a href='a"b.htm' title="x">)", {"http://host.example/bbs/a%22b.htm"}},
        {R"(<a href='it's.htm'>)", {"http://host.example/bbs/it"}},
        // unquoted: blanks and ">" end it; quotes, "<", "=" and "`" are kept
        {"<a href=x.htm\tclass=y>", {"http://host.example/bbs/x.htm"}},
        {"<a href=x.htm\fclass=y>", {"http://host.example/bbs/x.htm"}},
        {"<a href=x.htm\r\nclass=y>", {"http://host.example/bbs/x.htm"}},
        {"<a href=x.htm>x.htm</a>", {"http://host.example/bbs/x.htm"}},
        {R"(<a href=/x/it's>)", {"http://host.example/x/it's"}},
        {R"(<a href=a"b'c>)", {"http://host.example/bbs/a%22b'c"}},
        {"<a href=a=b`c>", {"http://host.example/bbs/a=b%60c"}},
        {"<a href=>", {"http://host.example/bbs/index.htm"}},
        // blanks after "=" come before the quote that opens a value
        {R"(<a href= "x.htm">)", {"http://host.example/bbs/x.htm"}},
        {"<a href=\n\t'x y.htm'>", {"http://host.example/bbs/x%20y.htm"}},
        // fragments, and the "#" of a reference
        {R"(<a href="p.htm#it's">)", {"http://host.example/bbs/p.htm"}},
        {R"(<a href='p.htm#say "hi"'>)", {"http://host.example/bbs/p.htm"}},
        {R"(<a href=p.htm#x'y>)", {"http://host.example/bbs/p.htm"}},
        {R"(<a href="#href=x.htm"><a href="y.htm">)",
         {"http://host.example/bbs/index.htm", "http://host.example/bbs/y.htm"}},
        {R"(<a href="/wiki/Ender&#39;s_Game#Plot">)", {"http://host.example/wiki/Ender's_Game"}},
        {R"(<a href='it&#39;s.htm'>)", {"http://host.example/bbs/it's.htm"}},
        {R"(<a href="q?a=&#39;&amp;b=&#x27;#x">)", {"http://host.example/bbs/q?a='&b='"}},
        // a value the end of the page cuts off is no link, a fragment in it neither
        {R"(<a href="it's.htm)", {}},
        {R"(<a href='say "hi")", {}},
        {R"(<a href="p.htm#top)", {}},
        {R"(<a href='p.htm#top)", {}},
        {"<a href=p.htm#top", {}},
        {R"(<a href="x.htm"><a href="y.htm>y</a>)", {"http://host.example/bbs/x.htm"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linksOf(c.page), c.links) << c.page;
}

// An "@" names a user only in front of a host: in a path, a query or a relative link it is
// kept as written. Links to mail and links that name a user are left out.
TEST(ExtractLinks, AtSignsStayWhereTheyNameNoUser)
{
    const struct
    {
        const char *href;
        const char *link; // nullptr: no link
    } cases[] = {
        {"/@user", "http://host.example/@user"},
        {"@scope/pkg", "http://host.example/bbs/@scope/pkg"},
        {"/p/@scope/pkg", "http://host.example/p/@scope/pkg"},
        {"/x?to=a@b.com", "http://host.example/x?to=a@b.com"},
        {"?to=a@b.com&amp;cc=c@d.com", "http://host.example/bbs/index.htm?to=a@b.com&cc=c@d.com"},
        {"&#64;team/", "http://host.example/bbs/@team/"},
        {"/x#@top", "http://host.example/x"},
        {"http://Other.Example/@user?to=a@b.com", "http://other.example/@user?to=a@b.com"},
        {"//cdn.example/@scope/pkg", "http://cdn.example/@scope/pkg"},
        {"https://other.example:8443/a@b", "https://other.example:8443/a@b"},
        {"/%40user", "http://host.example/%40user"},
        // not to be crawled
        {"mailto:info@host.example", nullptr},
        {"MAILTO:info@host.example", nullptr},
        {"javascript:send('a@b.com')", nullptr},
        {"http://user@host.example/", nullptr},
        {"//user:pw@host.example/x", nullptr},
        {"https://user:pw@other.example:8443/a@b", nullptr},
        {"http://@host.example/", nullptr},
        {"http://:@host.example/", nullptr},
        {"HTTP://User@Other.Example/", nullptr},
        {"http://other.example:80@evil.example/", nullptr},
        {"http://user&#64;host.example/", nullptr},
        {R"(\\user@host.example\x)", nullptr},
    };
    for (const auto &c : cases) {
        const QStringList expected = c.link ? QStringList{c.link} : QStringList{};
        EXPECT_EQ(linksOf(QByteArray("<a href=\"") + c.href + "\">"), expected) << c.href;
    }

    // A base or a page with an "@" in its path is joined to as any other.
    EXPECT_EQ(linksOf(R"(<base href="/@team/"><a href="x.htm">)"),
              (QStringList{"http://host.example/@team/", "http://host.example/@team/x.htm"}));
    EXPECT_EQ(linksOf(R"(<a href="x.htm">)", QUrl("http://host.example/@team/posts")),
              QStringList{"http://host.example/@team/x.htm"});
    // A page that names a user gives no relative links; absolute ones stay.
    EXPECT_EQ(linksOf(R"(<a href="x.htm"><a href="http://other.example/y">)",
                      QUrl("http://user@host.example/bbs/")),
              QStringList{"http://other.example/y"});
}

// The URL parser's tolerant mode escapes every escape again once one "%" is stray.
TEST(ExtractLinks, StrayPercentLeavesTheOtherEscapesAlone)
{
    // An escape is a "%" with two hex digits; a "%" without them becomes "%25" and the escapes
    // around it stay. In "A%26B&off=50%" the "%26" must survive: escaped again as "%2526" it would
    // name another value, decoded it would split the parameter. Lower-case digits come out in
    // upper case, "%2f" as "%2F".
    const struct
    {
        const char *href;
        const char *link;
    } cases[] = {
        {"q?name=A%26B&off=50%", "http://host.example/bbs/q?name=A%26B&off=50%25"},
        {"50%/a%20b.htm", "http://host.example/bbs/50%25/a%20b.htm"},
        {"http://other.example/100%?a=%2F", "http://other.example/100%25?a=%2F"},
        {"a%2fb.htm?%zz", "http://host.example/bbs/a%2Fb.htm?%25zz"},
        {"a&#37;b.htm", "http://host.example/bbs/a%25b.htm"},
        {"a%20b.htm", "http://host.example/bbs/a%20b.htm"},
    };
    for (const auto &c : cases) {
        const QByteArray page = QByteArray("<a href=\"") + c.href + "\">";
        EXPECT_EQ(linksOf(page), QStringList{c.link}) << c.href;
    }
}

// A reference is at most ten characters from "&" to ";"; the search for the ";" stops there,
// so that a link full of "&" costs its length (bench_scan shows the time).
TEST(ExtractLinks, ReferencesReachTenCharactersInLinksOfAnyLength)
{
    // In "&#00000038;" the ";" stands ten places after the "&" and the reference is decoded; one
    // more zero puts it at eleven. In "a&amp;&amp&amp;;b" the middle "&amp" has no ";" of its own
    // and stays as text, while its neighbours become "&".
    const struct
    {
        const char *href;
        const char *link;
    } cases[] = {
        {"a&#00000038;b", "http://host.example/bbs/a&b"},
        {"a&#000000038;b", "http://host.example/bbs/a&"}, // no reference: "#" starts the fragment
        {"a&abcdefghi;b", "http://host.example/bbs/a&abcdefghi;b"},
        {"a&amp;&amp&amp;;b", "http://host.example/bbs/a&&amp&;b"},
        {"a&&amp;b&;c", "http://host.example/bbs/a&&b&;c"},
    };
    for (const auto &c : cases) {
        const QByteArray page = QByteArray("<a href=\"") + c.href + "\">";
        EXPECT_EQ(linksOf(page), QStringList{c.link}) << c.href;
    }

    // About a million ampersands, each a possible start of a reference. Were each one to search on
    // to the far ";", the work would grow with the square of the length and the test would hardly
    // end.
    const qsizetype n = 1 << 20;
    const QString dir = QStringLiteral("http://host.example/bbs/");
    const QByteArray amps(n, '&');
    EXPECT_EQ(linksOf("<a href=\"" + amps + "\">"), QStringList{dir + QString(n, u'&')});
    // The last "&" belongs to "&amp;" and decodes to itself, so the count stays n. With "lt;"
    // further down, the last one becomes "<", written as "%3C", which leaves n - 1.
    EXPECT_EQ(linksOf("<a href=\"" + amps + "amp;\">"), QStringList{dir + QString(n, u'&')});
    // A numeric reference at the end takes the QUrl path, with the same search.
    EXPECT_EQ(linksOf("<a href=\"" + amps + "#38;x\">"), QStringList{dir + QString(n, u'&') + "x"});
    EXPECT_EQ(linksOf("<a href=" + amps + "lt;>"), QStringList{dir + QString(n - 1, u'&') + "%3C"});
}

// The first <base> with an href counts, however many come before it without one.
TEST(ExtractLinks, BaseTagsWithoutHrefBeforeTheOneThatCounts)
{
    // 3000 tags of 18 bytes are 54,000 bytes, so the base that counts still lies within the first
    // 65,536 where bases are looked for. A much higher count would push it out and change the
    // result.
    QByteArray head;
    for (int i = 0; i < 3000; ++i)
        head += "<base target=_top>";
    EXPECT_EQ(linksOf(head + R"(<base href="/b/"><a href="x.htm">)"),
              (QStringList{"http://host.example/b/", "http://host.example/b/x.htm"}));

    // An unclosed "<base" runs to the next ">"; a later "<base" inside it is the same tag.
    EXPECT_EQ(linksOf(QByteArray(5000, ' ').replace(0, 0, "<base <base ") +
                      R"(<base href="/c/"><a href="x.htm">)"),
              (QStringList{"http://host.example/c/", "http://host.example/c/x.htm"}));
    // After the link no ">" follows, so none of the 9,000 openings is a finished tag and the
    // page's own address stays the base.
    QByteArray unclosed = "<a href=\"x.htm\">";
    for (int i = 0; i < 3000; ++i)
        unclosed += "<base <base <base ";
    EXPECT_EQ(linksOf(unclosed), QStringList{"http://host.example/bbs/x.htm"});

    // Only the head, the first 64 KiB, is looked at.
    const QByteArray late = QByteArray(64 * 1024, ' ') + R"(<base href="/late/"><a href="x.htm">)";
    // Both hrefs are still extracted, as the limit concerns the base alone: "/late/" is a link,
    // but "x.htm" goes by the page's address.
    EXPECT_EQ(linksOf(late),
              (QStringList{"http://host.example/late/", "http://host.example/bbs/x.htm"}));
}

namespace {

// Attribute values of many shapes: what the fast path takes and what it leaves to QUrl.
const char *const linkShapes[] = {
    // relative paths, plain and with dot segments
    "x.htm",
    "sub/x.htm",
    "a//b",
    "x/",
    "~user/",
    "its(2)!.htm",
    "a*b+c,d$e=f",
    "-._~",
    "0",
    "...",
    ".hidden",
    "a..b/",
    "x/.y/z",
    ".",
    "..",
    "./",
    "../",
    "./a/./b/.",
    "a/..",
    "a/../..",
    "../../../../x.htm",
    "a/b/../../../c",
    "a//../b",
    "a/.//./b",
    "..//x",
    "x/..//y/.",
    // root-relative and query-only
    "/",
    "/x.htm",
    "//",
    "/a/../b",
    "/..",
    "/./",
    "?",
    "?page=2",
    "?a=/b/../c",
    "",
    "x.htm?",
    "x?q=/a?b",
    "x.htm?next=../y",
    "x;y=1",
    "list.php?a=1&amp;b=2",
    "a&b",
    "a&amp;b&amp",
    "a&x;b",
    "a&ampx;b",
    // absolute and scheme-relative
    "http://other.example",
    "http://other.example/",
    "HTTP://Other.EXAMPLE/A.htm",
    "https://other.example:443/a",
    "http://other.example:80/a",
    "http://other.example:8080/a",
    "http://other.example:080/a",
    "http://other.example:0/a",
    "http://other.example:65535/",
    "http://other.example:65536/",
    "http://other.example:/a",
    "http://other.example?x",
    "http://other.example/a/../b.htm",
    "http://other.example/./a/.",
    "https://a.b.c.example/x?y",
    "//cdn.example/x",
    "//cdn.example",
    "//cdn.example:81?q",
    "///x",
    "http:x.htm",
    "http:/x",
    "http://",
    "http:///x",
    "http://a..b/",
    "http://-a.example/",
    "http://a-.example/",
    "http://a_b.example/",
    "http://1.2.3.4/",
    "http://1.2.3/",
    "http://a.123/",
    "http://a.b1/",
    "http://xn--abc.example/",
    "http://host.example./",
    "http://[::1]/",
    "http://h.example/a:b",
    "http://h.example/a?b:c",
    "http://h.example/\"",
    "http://h.example/a%20b",
    // other schemes
    "mailto:info@host.example",
    "javascript:void(0)",
    "ftp://files.example/",
    "tel:+86",
    "a:b",
    "a1+-.:x",
    "1a:b",
    // "@" in paths and queries, and in front of a host
    "x@y",
    "@",
    "@scope/pkg",
    "/@user",
    "/p/@scope/pkg",
    "x?to=a@b.com",
    "?to=a@b&amp;c=@",
    "a@b/../c@d",
    "http://h.example/@u?to=a@b",
    "//cdn.example/@x",
    "http://u@h.example/",
    "http://u:p@h.example:8080/x",
    "http://@h.example/",
    "http://h.example@/",
    "http://h.example:80@evil.example/",
    "https://a@b@c.example/",
    "//u@cdn.example/x",
    "//@cdn.example",
    // apostrophes and quotes, which values may now hold
    "it's",
    "/wiki/Ender's_Game",
    "?x=it's",
    "http://h.example/it's?q='",
    "a\"b",
    "'x'",
    "a'b@c",
    // characters the parser escapes or drops
    "a b",
    " a",
    "a\tb",
    "a\\b",
    "a%zz",
    "a%41",
    "a^b",
    "a`b",
    "a{b}",
    "a|b",
    "a[b]",
    "a<b",
    "a&lt;b",
    "a&#47;b",
    "a&#x41;",
    "&nbsp;",
    "&quot;x",
};

const char *const linkBases[] = {
    "http://host.example/bbs/index.htm",
    "http://host.example/bbs/list.asp?id=1&x=/y",
    "http://host.example/",
    "http://host.example",
    "https://host.example:8443/a%20b/c.htm",
    "http://host.example:80/a//b/",
    "http://host.example/~user/it's(1)/",
    "http://host.example/a:b/c?d:e",
    "http://host.example/x?",
    "http://127.0.0.1:8080/p/q.htm#frag",
    "http://xn--fiqs8s.example/p/",
    "http://HOST.example/a/../bbs/i.htm",
    "http://user@host.example/bbs/",
    "http://@host.example/bbs/",
    "http://host.example/@team/it's/",
    "http://host.example/p/@scope?to=a@b",
    "http://[::1]/bbs/",
    "ftp://files.example/pub/",
    "",
};

// The slow but plain route: the value is cleaned up by browserLinkText and then resolved by the
// same resolver, so a fast result is compared with one for the same base.
QString referenceLink(const LinkResolver &resolver, const QString &value)
{
    return resolver.resolved(browserLinkText(value));
}

} // namespace

TEST(LinkResolver, FastPathGivesWhatQUrlGives)
{
    for (const char *base : linkBases) {
        LinkResolver resolver{QUrl(base)};
        for (const char *shape : linkShapes) {
            const QByteArray value(shape);
            const QString expected = referenceLink(resolver, QString::fromLatin1(value));
            // No value from fast() means that it leaves the case to the slow route, which is no
            // failure here; an answer that differs would be. Shapes that must get an answer are
            // listed in CommonShapesTakeTheFastPath.
            if (const std::optional<QString> fast = resolver.fast(value)) {
                EXPECT_EQ(*fast, expected) << base << " + " << shape;
            }
            if (const std::optional<QString> fast = resolver.fast(QString::fromLatin1(value))) {
                EXPECT_EQ(*fast, expected) << base << " + " << shape << " (as text)";
            }
        }
    }
}

// Decoded values: non-ASCII characters in a path are escaped in UTF-8 as QUrl does; in a
// host or a query they are left to QUrl (and a query to the page's set).
TEST(LinkResolver, FastPathEscapesNonAsciiPathsAsQUrlDoes)
{
    QStringList values;
    for (const char *utf8 : {"新闻/中文.htm", "/tag/中文.html", "../中/文/", "é.htm", "a\uFFFD.htm",
                             "x/😀/y", "中文.htm?kw=中文", "?kw=中", "http://例子.example/",
                             "//例子.example/", "http://h.example/中文?q=1", "a\u00A0b", "中 文",
                             "mailto:张@example.org", "中&amp;文", "\u0080\u07FF\u0800\uFFFF"})
        values += QString::fromUtf8(utf8);
    // Lone surrogates, which no decoder gives but a caller might.
    values += QString::fromUtf8("中") + QChar(0xD800) + QStringLiteral(".htm");
    // A low half alone, as the high half before ".htm" above: neither forms a character, so the
    // quick route has to do with it what QUrl does, or decline.
    values += QString(QChar(0xDC00));
    for (const char *base : linkBases) {
        LinkResolver resolver{QUrl(base)};
        for (const QString &text : values) {
            if (const std::optional<QString> fast = resolver.fast(text)) {
                EXPECT_EQ(*fast, referenceLink(resolver, text))
                    << base << " + " << text.toStdString();
            }
        }
    }
}

TEST(NormalisedWebUrl, FromTheEncodedTextAsFromTheUrl)
{
    // The page's alias is read from the URL's encoded text where its shape allows: it must be
    // what the long way through QUrl gives, whatever the URL.
    const char *const urls[] = {
        "http://host.example/bbs/index.htm",
        "HTTP://Host.Example:80/A/b?x=1#top",
        "https://host.example:443",
        "https://host.example:80/",
        "http://host.example:443/",
        "http://host.example:8080?q",
        "http://host.example?q=a/b",
        "http://host.example#only",
        "http://127.0.0.1:18080/page-1.html",
        "http://[::1]:8080/x",
        "http://user@host.example/",
        "http://user:pw@host.example:80/",
        "http://@host.example/",
        "http://host.example:80@evil.example/",
        "http://host.example/a@b",
        "http://Host.Example/@user?to=a@b.com#top@x",
        "http://host.example/wiki/Ender's_Game?q=it's",
        "http://例子.测试/路径?查询=值",
        "http://xn--fsqu00a.xn--0zwm56d/",
        "http://host.example./trailing-dot",
        "http://host_name.example/",
        "http://host.example/a%20b%2Fc?d=%25",
        "http://host.example/%7Euser/",
        "https://host.example/a/../b/./c",
        "ftp://host.example/file",
        "mailto:someone@host.example",
        "http:///no-host",
        "http://host.example:99999/",
        "",
    };
    for (const char *text : urls) {
        const QUrl url(QString::fromUtf8(text), QUrl::TolerantMode);
        EXPECT_EQ(normalisedWebUrl(url, url.toEncoded(QUrl::RemoveFragment)), normalisedWebUrl(url))
            << text;
    }
}

TEST(NormalisedWebUrl, AnAtSignRefusesOnlyAUser)
{
    const struct
    {
        const char *url;
        const char *normal;
    } cases[] = {
        {"http://host.example/@user", "http://host.example/@user"},
        {"HTTP://Host.Example:80/p/@scope/pkg?to=a@b.com#x@y",
         "http://host.example/p/@scope/pkg?to=a@b.com"},
        {"https://host.example?to=a@b", "https://host.example/?to=a@b"},
        {"http://user@host.example/", ""},
        {"http://user:pw@host.example/x", ""},
        {"http://@host.example/", ""},
        {"http://host.example:80@evil.example/", ""},
        {"mailto:someone@host.example", ""},
    };
    for (const auto &c : cases) {
        const QUrl url(QString::fromUtf8(c.url), QUrl::TolerantMode);
        EXPECT_EQ(normalisedWebUrl(url), c.normal) << c.url;
        EXPECT_EQ(normalisedWebUrl(url, url.toEncoded(QUrl::RemoveFragment)), c.normal) << c.url;
    }
}

// The common shapes must not drift to the slow path unnoticed.
TEST(LinkResolver, CommonShapesTakeTheFastPath)
{
    LinkResolver resolver{QUrl("http://host.example/bbs/index.htm")};
    const struct
    {
        const char *value;
        bool fast;
    } cases[] = {
        {"x.htm", true},
        {"/news/2015/1234.html", true},
        {"../news/index.html", true},
        {"./detail.asp?id=5", true},
        {"list.php?cid=3&amp;page=2", true},
        {"show.aspx?id=7&type=news", true},
        {"http://www.other.example/news/1.shtml", true},
        {"HTTPS://BBS.Other.Example:8443/thread-1-1.html", true},
        {"//cdn.other.example/static/1.html", true},
        {"", true},
        {"?page=2", true},
        {"javascript:void(0);", true},
        {"mailto:info@host.example?subject=x", true},
        {"/@user", true},
        {"@scope/pkg", true},
        {"/x?to=a@b.com", true},
        {"http://other.example/@user?to=a@b.com", true},
        {"/wiki/Ender's_Game", true},
        {"?x=it's", true},
        {"a%20b.htm", false},
        {"a\\b.htm", false},
        {"a&#47;b", false},
        {"http://127.0.0.1/", false},
        {"http://[::1]/", false},
        {"x/a:b", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolver.fast(QByteArrayView(c.value)).has_value(), c.fast) << c.value;
    EXPECT_TRUE(resolver.fast(QStringView(u"/tag/中文.html")).has_value());
    EXPECT_FALSE(resolver.fast(QStringView(u"x.htm?kw=中文")).has_value());
    EXPECT_FALSE(resolver.fast(QByteArrayView("\xd6\xd0.htm")).has_value());
}

namespace {

// A directed crawl in progress: start URL http://host.example/bbs/index.htm visited (bare),
// counters as a search start leaves them.
class QueueLinksTest : public ::testing::Test
{
protected:
    // Flushing at the end gets rid of notices the setup itself caused, so a test that counts
    // changes starts from nothing.
    QueueLinksTest()
    {
        zeroCounters(state);
        state.settings().setStartUrl(QStringLiteral("http://host.example/bbs/index.htm"));
        state.flushNotifications();
    }

    // Just the rows added by this call are returned: the list's size beforehand marks where they
    // begin, which relies on new rows going to the end. Each shown row is the URL with the depth
    // written after it, so "a.htm" at depth 2 reads "a.htm2".
    QStringList queued(QByteArrayView page, const QUrl &url = pageUrl, int depth = 2)
    {
        const qsizetype before = state.pending().size();
        EXPECT_TRUE(state.queueLinks(page, url, depth));
        return shownRows(state.pending()).mid(before);
    }

    // As a search start leaves them.
    static void zeroCounters(SearchState &s) { s.zeroCounts(); }

    // Hrefs go into the markup as they are, so they must not hold a double quote.
    static QByteArray pageLinking(const QStringList &hrefs)
    {
        QByteArray page;
        for (const QString &href : hrefs)
            page += "<a href=\"" + href.toUtf8() + "\">x</a>\n";
        return page;
    }

    SearchState state;
};

} // namespace

TEST_F(QueueLinksTest, OnlyLinksLongerThanThirteenCharacters)
{
    const QUrl shortSite("http://ab/");
    EXPECT_EQ(queued("<a href=\"cd/\">", shortSite), QStringList{}); // http://ab/cd/
    EXPECT_EQ(queued("<a href=\"cde/\">", shortSite), QStringList{"http://ab/cde/2"});
    EXPECT_EQ(queued("<a href=\"http://ab\">", shortSite), QStringList{}); // http://ab/
}

TEST_F(QueueLinksTest, StayWithinTheStartSite)
{
    // For the start directory /bbs/ five of these eight remain: /news/ lies outside, /BBS/ differs
    // in case, and the https link has another scheme. HOST in capitals and port 80 make no
    // difference, since links are normalised before the comparison.
    const QStringList hrefs = {
        "http://host.example/news/a.htm",
        "http://HOST.example/bbs/a.htm",
        "http://host.example/bbs/sub/b.htm",
        "http://host.example/BBS/c.htm",
        "https://host.example/bbs/d.htm",
        "e.htm",
        "/bbs/f.htm",
        "http://host.example:80/bbs/g.htm",
    };
    const struct
    {
        const char *startUrl;
        bool staySite;
        QStringList rows;
    } cases[] = {
        {"http://host.example/bbs/index.htm",
         true,
         {"http://host.example/bbs/a.htm2", "http://host.example/bbs/sub/b.htm2",
          "http://host.example/bbs/e.htm2", "http://host.example/bbs/f.htm2",
          "http://host.example/bbs/g.htm2"}},
        {"HTTP://Host.Example/bbs/",
         true,
         {"http://host.example/bbs/a.htm2", "http://host.example/bbs/sub/b.htm2",
          "http://host.example/bbs/e.htm2", "http://host.example/bbs/f.htm2",
          "http://host.example/bbs/g.htm2"}},
        {"https://host.example/bbs", true, {"https://host.example/bbs/d.htm2"}},
        // no start site given: the directory http:/// holds nothing
        {"http://", true, {}},
        {"http://",
         false,
         {"http://host.example/news/a.htm2", "http://host.example/bbs/a.htm2",
          "http://host.example/bbs/sub/b.htm2", "http://host.example/BBS/c.htm2",
          "https://host.example/bbs/d.htm2", "http://host.example/bbs/e.htm2",
          "http://host.example/bbs/f.htm2", "http://host.example/bbs/g.htm2"}},
    };
    for (const auto &c : cases) {
        // A state used for an earlier row would already know the links queued there and leave them
        // out.
        SearchState fresh;
        zeroCounters(fresh);
        fresh.settings().setStartUrl(c.startUrl);
        fresh.settings().setStaySite(c.staySite);
        EXPECT_TRUE(fresh.queueLinks(pageLinking(hrefs), pageUrl, 2));
        EXPECT_EQ(shownRows(fresh.pending()), c.rows) << c.startUrl << " checked " << c.staySite;
    }
}

TEST_F(QueueLinksTest, KnownLinksAreNotQueuedAgain)
{
    // queueRow followed by recordVisit moves a row from pending to visited, so the page meets two
    // visited URLs and one waiting. Of its seven hrefs, "index.htm#top" is the start URL once the
    // fragment is gone and the second "new.htm" is known from the first; "Seen.htm" is new because
    // the case of a path counts.
    state.queueRow(bareRow(state.settings().startUrl()));
    state.recordVisit(); // the bare start URL is visited
    state.queueRow(crawlRow("http://host.example/bbs/seen.htm1"));
    state.recordVisit();
    state.queueRow(crawlRow("http://host.example/bbs/waiting.htm3"));

    const QByteArray page = pageLinking({"index.htm", "seen.htm", "waiting.htm", "new.htm",
                                         "index.htm#top", "new.htm", "Seen.htm"});
    EXPECT_EQ(queued(page), (QStringList{"http://host.example/bbs/new.htm2",
                                         "http://host.example/bbs/Seen.htm2"}));
}

// Known means the same URL: a depth is no part of it, so /p/1 fetched at depth 1 (shown as
// /p/11) leaves /p/11 new, and an imported /item/123 leaves /item/12 new.
TEST_F(QueueLinksTest, UrlsEndingInDigitsAreComparedWhole)
{
    // crawlRow takes the last digit as the depth, so this is /p/1 at depth 1, while bareRow below
    // keeps 123 as part of the URL.
    state.queueRow(crawlRow("http://host.example/bbs/p/11"));
    state.recordVisit();
    state.queueRow(bareRow("http://host.example/bbs/item/123"));

    const QByteArray page =
        pageLinking({"p/1", "p/11", "p/", "item/123", "item/12", "item/1234", "p/1#top"});
    const QStringList rows = queued(page);
    EXPECT_EQ(rows, (QStringList{"http://host.example/bbs/p/112", "http://host.example/bbs/p/2",
                                 "http://host.example/bbs/item/122",
                                 "http://host.example/bbs/item/12342"}));
    // Shown rows are ambiguous, as /p/112 could be a bare URL or /p/11 at depth 2, so the URLs are
    // checked by themselves. The first pending row is the imported /item/123 and is skipped.
    EXPECT_EQ(
        state.pending().rows().mid(1),
        (QStringList{"http://host.example/bbs/p/11", "http://host.example/bbs/p/",
                     "http://host.example/bbs/item/12", "http://host.example/bbs/item/1234"}));
}

TEST_F(QueueLinksTest, RowsCarryTheDepthDigitAndCountersFollow)
{
    state.queueRow(crawlRow("http://host.example/bbs/first.htm1"));
    state.recordVisit();
    // One URL was visited but the counter says 4. The total of 7 below is this 4 plus the 3
    // pending, so it follows the counter and not the length of the visited list.
    state.setCount(Counter::VisitedUrls, 4); // as restored, say

    const QStringList rows = queued(pageLinking({"a.htm", "b.htm", "c.htm"}), pageUrl, 5);
    EXPECT_EQ(rows, (QStringList{"http://host.example/bbs/a.htm5", "http://host.example/bbs/b.htm5",
                                 "http://host.example/bbs/c.htm5"}));
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(state.pending().depthAt(i), 5);
    EXPECT_EQ(state.counterText(Counter::PendingUrls), "3");
    EXPECT_EQ(state.counterText(Counter::AllUrls), "7");
    EXPECT_EQ(state.pending().at(1), "http://host.example/bbs/b.htm");
}

TEST_F(QueueLinksTest, PageWithoutLinksChangesNothing)
{
    int changes = 0;
    // The signal is connected after the fixture's flush, and the flush below comes before the
    // count is read: a notice still held back at that point would otherwise go unseen.
    QObject::connect(&state, &SearchState::changed, [&] { ++changes; });
    EXPECT_EQ(queued("<p>no links, only mailto text info@host.example</p><a href="), QStringList{});
    state.flushNotifications();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(state.counterText(Counter::PendingUrls), "0");
}

// Pages under a path with "@" are a site like any other: crawled, kept within, and known once
// visited under another spelling.
TEST_F(QueueLinksTest, AtSignsInPathsAreCrawledAndKnown)
{
    SearchState team;
    zeroCounters(team);
    team.settings().setStartUrl(QStringLiteral("http://host.example/@team/index.htm"));
    team.settings().setStaySite(true);
    const QByteArray page = pageLinking({"a.htm", "/@team/b?to=x@y.example", "/@other/c.htm",
                                         "http://user@host.example/@team/d.htm"});
    EXPECT_TRUE(team.queueLinks(page, QUrl("http://host.example/@team/index.htm"), 2));
    EXPECT_EQ(shownRows(team.pending()),
              (QStringList{"http://host.example/@team/a.htm2",
                           "http://host.example/@team/b?to=x@y.example2"}));

    team.addVisitedAlias(QStringLiteral("http://Host.Example:80/@team/e.htm#top"));
    EXPECT_FALSE(team.isNewUrl("http://host.example/@team/e.htm"));
    team.addVisitedAlias(QStringLiteral("http://user@host.example/@team/f.htm"));
    EXPECT_TRUE(team.isNewUrl("http://user@host.example/@team/f.htm"));
}
