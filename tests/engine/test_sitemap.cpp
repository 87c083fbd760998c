/*
 * Checks how sitemap addresses are collected from robots.txt text and how a sitemap's body becomes
 * a list of URLs. The read tests pass plain or gzipped bytes to sitemap::read() and look at what
 * comes back: whether the body was understood, whether it is an index of further sitemaps, and
 * whether a limit cut it short. The bodies are built in memory, so nothing is fetched.
 */
#include "mailtrawl/engine/robotstxt.h"
#include "mailtrawl/engine/sitemap.h"

#include "support/documentfixtures.h"

#include <gtest/gtest.h>

using namespace trawl;

namespace {

TEST(RobotsSitemapLines, KeptWhateverGroupTheyStandIn)
{
    // The lines stand before any group, inside the group for "other" and inside the one for "*".
    // They also vary in letter case, in the space after the colon and in a trailing comment. The
    // last has no value and must add no entry.
    const robots::Rules rules = robots::parse("Sitemap: http://a.example.org/one.xml\n"
                                              "User-agent: other\nDisallow: /\n"
                                              "sitemap:http://a.example.org/two.xml.gz # gz\n"
                                              "User-agent: *\nDisallow: /private\n"
                                              "SITEMAP: \n");
    EXPECT_EQ(rules.sitemaps, std::vector<QByteArray>({"http://a.example.org/one.xml",
                                                       "http://a.example.org/two.xml.gz"}));
    // The lines end no group: the rules for everyone still hold.
    EXPECT_FALSE(rules.allows("/private"));
    // "Disallow: /" belongs to "other" alone and must not reach the rules for everyone.
    EXPECT_TRUE(rules.allows("/"));
}

TEST(SitemapRead, EachShape)
{
    // The first address has spaces around it and the second an escaped ampersand; the expected
    // lists hold them trimmed and decoded.
    const QByteArray urlset =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
        "<url><loc> http://a.example.org/p1.htm </loc><lastmod>2024-01-01</lastmod></url>"
        "<url><loc>http://a.example.org/p2.htm?a=1&amp;b=2</loc></url></urlset>";
    const QByteArray index = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                             "<sitemap><loc>http://a.example.org/s1.xml</loc></sitemap>"
                             "</sitemapindex>";
    const struct
    {
        const char *name;
        QByteArray body;
        bool readable;
        bool index;
        QStringList urls;
    } cases[] = {
        {"urlset",
         urlset,
         true,
         false,
         {"http://a.example.org/p1.htm", "http://a.example.org/p2.htm?a=1&b=2"}},
        {"gzipped urlset",
         trawl::test::gzipped(urlset),
         true,
         false,
         {"http://a.example.org/p1.htm", "http://a.example.org/p2.htm?a=1&b=2"}},
        {"index", index, true, true, {"http://a.example.org/s1.xml"}},
        {"plain text",
         "\xef\xbb\xbfhttp://a.example.org/t1.htm\r\n\r\nnot a url\n"
         "https://a.example.org/t2.htm",
         true,
         false,
         {"http://a.example.org/t1.htm", "https://a.example.org/t2.htm"}},
        {"an HTML page",
         "<html><body><a href=\"http://a.example.org/x\">x</a></body></html>",
         false,
         false,
         {}},
        {"empty", "", false, false, {}},
        {"damaged gzip", "\x1f\x8b\x08garbage", false, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const sitemap::Content content = sitemap::read(c.body);
        EXPECT_EQ(content.readable, c.readable);
        EXPECT_EQ(content.index, c.index);
        EXPECT_EQ(content.urls, c.urls);
        EXPECT_FALSE(content.cut);
    }
}

TEST(SitemapRead, LimitsOfTheProtocol)
{
    QByteArray many = "<urlset>";
    // The bound is inclusive, so the body holds MaxUrls + 1 entries, one more than is kept.
    for (int i = 0; i <= sitemap::MaxUrls; ++i)
        many += "<url><loc>http://a.example.org/" + QByteArray::number(i) + "</loc></url>";
    many += "</urlset>";
    const sitemap::Content cut = sitemap::read(many);
    EXPECT_EQ(cut.urls.size(), sitemap::MaxUrls);
    EXPECT_TRUE(cut.cut);

    // Expands past 50 MiB: read up to there.
    QByteArray big = "http://a.example.org/first\n";
    // The filler is line breaks, which yield no URLs. The last line begins 1024 bytes past
    // MaxBytes, so finding it in the result would mean that reading went on beyond the limit.
    big.resize(sitemap::MaxBytes + 1024, '\n');
    big += "http://a.example.org/beyond\n";
    const sitemap::Content bomb = sitemap::read(trawl::test::gzipped(big));
    EXPECT_EQ(bomb.urls, QStringList({"http://a.example.org/first"}));
    EXPECT_TRUE(bomb.cut);
}

} // namespace
