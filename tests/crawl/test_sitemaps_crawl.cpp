// A crawl that finds the pages only a site's sitemaps name, on 127.0.0.1.
#include "crawl/crawlrun.h"
#include "crawl/testsite.h"
#include "support/documentfixtures.h"
#include "support/manualclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace trawl;
using trawl::test::InProcessJob;
using trawl::test::RecordingPrompter;
using trawl::test::TestSite;

namespace {

std::string urlset(const std::vector<std::string> &urls)
{
    std::string xml = "<?xml version=\"1.0\"?><urlset "
                      "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (const std::string &url : urls)
        xml += "<url><loc>" + url + "</loc></url>";
    return xml + "</urlset>";
}

std::string addressPage(const std::string &address)
{
    return "<html><body>" + address + "</body></html>";
}

class SitemapCrawl : public trawl::test::CrawlRun
{
protected:
    SitemapCrawl()
    {
        const std::string a = site.origin();
        const std::string b = other.origin();
        site.add("/robots.txt", "User-agent: *\nDisallow: /private/\n"
                                "Sitemap: " +
                                    a + "/sitemap-index.xml\nSitemap: " + b + "/theirs.xml\n");
        site.add("/index.htm", addressPage("home@site.example.org"));
        site.add("/sitemap-index.xml",
                 "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                 "<sitemap><loc>" +
                     a + "/plain.xml</loc></sitemap><sitemap><loc>" + a +
                     "/maps/more.xml.gz</loc></sitemap><sitemap><loc>" + b +
                     "/theirs.xml</loc></sitemap></sitemapindex>");
        site.add("/plain.xml", urlset({a + "/only1.htm", a + "/only2.htm",
                                       a + "/private/secret.htm", b + "/listed.htm"}));
        TestSite::Page gz;
        gz.body = trawl::test::gzipped(QByteArray::fromStdString(urlset({a + "/only3.htm"})))
                      .toStdString();
        gz.contentType = "application/gzip";
        site.add("/maps/more.xml.gz", gz);
        site.add("/only1.htm", addressPage("one@site.example.org"));
        site.add("/only2.htm", addressPage("two@site.example.org"));
        site.add("/only3.htm", addressPage("three@site.example.org"));
        site.add("/private/secret.htm", addressPage("secret@site.example.org"));

        // The other site names no sitemap: its /sitemap.xml is read, as plain text.
        other.add("/robots.txt", "User-agent: *\nAllow: /\n");
        other.add("/index.htm", addressPage("other@site.example.org"));
        other.add("/sitemap.xml", b + "/t1.htm\n" + b + "/t2.htm\n");
        other.add("/t1.htm", addressPage("t1@site.example.org"));
        other.add("/t2.htm", addressPage("t2@site.example.org"));
        other.add("/theirs.xml", urlset({b + "/t1.htm"}));
        other.add("/listed.htm", addressPage("listed@site.example.org"));
    }

    bool run(const TestSite &start, int depth = 3) { return CrawlRun::run(start, depth); }

    TestSite site;
    TestSite other;
};

TEST_F(SitemapCrawl, PagesOnlyTheSitemapsOfRobotsTxtNameAreCrawled)
{
    ASSERT_TRUE(run(site));
    EXPECT_EQ(addresses(), QStringList({"home@site.example.org", "one@site.example.org",
                                        "three@site.example.org", "two@site.example.org"}));
    // A page of the sitemaps is a row below the start page.
    EXPECT_EQ(state.provenance("one@site.example.org")->depth, 2);
    // robots.txt holds for them as for any row; the other site's sitemap and pages are not
    // this site's to name.
    EXPECT_EQ(site.hits("/private/secret.htm"), 0);
    EXPECT_EQ(other.hits("/theirs.xml"), 0);
    EXPECT_EQ(other.hits("/listed.htm"), 0);
    EXPECT_EQ(site.hits("/sitemap.xml"), 0); // robots.txt named its sitemaps
    EXPECT_EQ(crawl.sitemapsRead(), 3);      // the index and its two sitemaps
    EXPECT_EQ(crawl.sitemapPages(), 4);      // the secret one queued, then kept out
    EXPECT_EQ(crawl.sitemapsUnreadable(), 0);
}

TEST_F(SitemapCrawl, SitemapXmlIsReadWhenRobotsTxtNamesNone)
{
    ASSERT_TRUE(run(other));
    EXPECT_EQ(addresses(), QStringList({"other@site.example.org", "t1@site.example.org",
                                        "t2@site.example.org"}));
    EXPECT_EQ(other.hits("/sitemap.xml"), 1);
}

TEST_F(SitemapCrawl, SiteWithoutSitemapsEndsTheSearchWhenItsLastFetchEnds)
{
    // Nothing but the start page: the search waits for /sitemap.xml's 404 alone, and no tick
    // of the (manual) clock comes to end it.
    TestSite bare;
    bare.add("/index.htm", addressPage("bare@site.example.org"));
    ASSERT_TRUE(run(bare));
    EXPECT_EQ(bare.hits("/sitemap.xml"), 1);
    EXPECT_EQ(crawl.sitemapsRead(), 0);
    EXPECT_EQ(crawl.sitemapsUnreadable(), 0); // no sitemap is no failure
}

TEST_F(SitemapCrawl, LeftOutWhenSitemapsAreOffOrTheDepthReadsTheStartPageAlone)
{
    state.settings().setReadSitemaps(false);
    ASSERT_TRUE(run(site));
    EXPECT_EQ(addresses(), QStringList({"home@site.example.org"}));
    EXPECT_EQ(site.hits("/sitemap-index.xml"), 0);

    state.settings().setReadSitemaps(true);
    ASSERT_TRUE(run(other, 1));
    EXPECT_EQ(other.hits("/sitemap.xml"), 0);
}

} // namespace
