#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/sites.h"

#include "crawl/testjobs.h"
#include "crawl/testpages.h"
#include "crawl/testsite.h"
#include "support/manualclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace trawl;
using trawl::test::InProcessJob;
using trawl::test::RecordingPrompter;
using trawl::test::TestSite;

namespace {

using test::waitFor;

std::string page(const std::string &address, const std::vector<std::string> &links = {})
{
    return test::sitePage(address, links);
}

// Lets the event loop run for a while: what should not happen has its chance to.
void settle(int ms = 300)
{
    waitFor([] { return false; }, ms);
}

// A crawl that obeys robots.txt, as every search does unless told otherwise.
class PolitenessTest : public ::testing::Test
{
protected:
    PolitenessTest()
    {
        test::configureJobNetwork(jobNetwork);
        state.settings().setUrlPageShown(true);
        state.settings().setParallelFetches(50);
        state.settings().setTimeoutSeconds(50);
    }

    void startCrawl(const TestSite &at, int depth = 3)
    {
        state.settings().setStartUrl(QString::fromStdString(at.origin() + "/index.htm"));
        ASSERT_TRUE(state.settings().setDepth(depth));
        ASSERT_TRUE(commands.start());
    }
    bool waitForEnd(int ms = 15000)
    {
        return waitFor([this] { return !state.running(); }, ms);
    }

    TestSite site;
    ManualClock clock;
    SearchState state;
    RecordingPrompter prompter;
    QNetworkAccessManager jobNetwork;
    std::vector<std::pair<QString, int>> asked; // what jobs fetched, and the redirects allowed
    CrawlEngine crawl{state, clock, prompter, [this] {
                          auto job = std::make_unique<InProcessJob>(jobNetwork);
                          InProcessJob *raw = job.get();
                          QObject::connect(
                              raw, &PageJob::runningChanged, raw, [this, raw](bool on) {
                                  if (on)
                                      asked.emplace_back(raw->url(), raw->request().maxRedirects);
                              });
                          return job;
                      }};
    SearchCommands commands{crawl, prompter};
};

} // namespace

// Rows robots.txt disallows are not fetched, are counted, and stay out of the visited list;
// the file is read once, before the site's first page; the start page is checked too.
TEST_F(PolitenessTest, RobotsTxtKeepsOutWhatItDisallowsTheStartPageIncluded)
{
    site.add("/robots.txt", "User-agent: *\nDisallow: /private/\n\nUser-agent: Trawlmark\n"
                            "Disallow: /private/\nDisallow: /secret.htm$\n");
    site.add("/index.htm", page("start@site.example.org",
                                {"open.htm", "private/a.htm", "secret.htm", "secret.htm2"}));
    site.add("/open.htm", page("open@site.example.org"));
    site.add("/private/a.htm", page("private@site.example.org"));
    site.add("/secret.htm", page("secret@site.example.org"));
    site.add("/secret.htm2", page("secret2@site.example.org"));
    startCrawl(site);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(site.hits("/robots.txt"), 1);
    EXPECT_EQ(site.hits("/open.htm"), 1);
    EXPECT_EQ(site.hits("/secret.htm2"), 1);
    EXPECT_EQ(site.hits("/private/a.htm"), 0);
    EXPECT_EQ(site.hits("/secret.htm"), 0);
    EXPECT_EQ(crawl.robotsDisallowed(), 2);
    EXPECT_EQ(state.visited().size(), 3);
    EXPECT_FALSE(
        state.visited().contains(QString::fromStdString(site.origin() + "/private/a.htm")));

    // A start page its site disallows is not fetched, and the user hears why.
    TestSite closed;
    closed.add("/robots.txt", "User-agent: *\nDisallow: /\n");
    closed.add("/index.htm", page("never@closed.example.org"));
    state.settings().setStartUrl(QString::fromStdString(closed.origin() + "/index.htm"));
    ASSERT_TRUE(commands.start());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(closed.hits("/index.htm"), 0);
    EXPECT_EQ(crawl.robotsDisallowed(), 1);
    EXPECT_TRUE(crawl.endFailure().contains(QStringLiteral("robots.txt")))
        << qPrintable(crawl.endFailure());
}

// The start page's robots.txt comes the way the start page does, through a page job, with the
// bounds robots.txt is read within: five redirects followed, a sixth leaves no rules to obey.
TEST_F(PolitenessTest, TheStartPagesRobotsTxtComesThroughAJobWithinItsBounds)
{
    const struct
    {
        const char *name;
        int redirects;
        bool fetched;
    } cases[] = {
        {"rules after five redirects", 5, false},
        {"six redirects: none to obey", 6, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestSite start;
        for (int hop = 0; hop < c.redirects; ++hop)
            start.add(hop == 0 ? "/robots.txt" : "/hop" + std::to_string(hop),
                      TestSite::Page::redirect("/hop" + std::to_string(hop + 1)));
        start.add("/hop" + std::to_string(c.redirects), "User-agent: *\nDisallow: /index.htm\n");
        start.add("/index.htm", page("start@start.example.org"));
        asked.clear();
        state.settings().setStartUrl(QString::fromStdString(start.origin() + "/index.htm"));
        ASSERT_TRUE(state.settings().setDepth(1));
        ASSERT_TRUE(commands.start());
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(start.hits("/robots.txt"), 1);
        EXPECT_EQ(start.hits("/index.htm"), c.fetched ? 1 : 0);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front().first, QString::fromStdString(start.origin() + "/robots.txt"));
        EXPECT_EQ(asked.front().second, RobotsFetcher::MaxRedirects);
        // Nothing of the slots' own fetching was needed.
        EXPECT_EQ(crawl.fetches().connectionsOpened(), 0);
    }
}

// What another site's robots.txt answer means for its pages: rules, none (4xx), or a site
// kept out for this search (5xx, no answer).
TEST_F(PolitenessTest, AnotherSitesAnswerDecidesItsPages)
{
    const struct
    {
        const char *name;
        int status;
        const char *robots;
        bool fetched;
    } cases[] = {
        {"missing", 404, "", true},
        {"another bot's rules", 200, "User-agent: OtherBot\nDisallow: /\n", true},
        {"our rules", 200, "User-agent: trawlmark\nDisallow: /b\n", false},
        {"a server error", 500, "", false},
        {"a server error with rules", 503, "User-agent: *\nAllow: /\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestSite other;
        if (c.status != 404)
            other.add("/robots.txt", TestSite::Page::withStatus(c.robots, c.status));
        other.add("/b.htm", page("b@other.example.org"));
        site.add("/index.htm", page("start@site.example.org", {other.origin() + "/b.htm"}));
        state.addresses().clear();
        startCrawl(site);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(other.hits("/robots.txt"), 1);
        EXPECT_EQ(other.hits("/b.htm"), c.fetched ? 1 : 0);
        EXPECT_EQ(state.addresses().contains(QStringLiteral("b@other.example.org")), c.fetched);
        EXPECT_EQ(crawl.robotsDisallowed(), c.fetched ? 0 : 1);
    }
}

// A site's Crawl-delay spaces its requests (on the crawl's clock), however many slots wait.
TEST_F(PolitenessTest, CrawlDelaySpacesTheRequestsToASite)
{
    site.add("/robots.txt", "User-agent: *\nCrawl-delay: 5\n");
    site.add("/index.htm", page("start@site.example.org", {"a.htm", "b.htm", "c.htm"}));
    for (const char *name : {"a", "b", "c"})
        site.add(std::string("/") + name + ".htm", page(std::string(name) + "@site.example.org"));
    startCrawl(site);
    ASSERT_TRUE(waitFor([&] { return site.hits("/a.htm") == 1; }));
    settle();
    EXPECT_EQ(site.hits("/b.htm"), 0);
    clock.advance(4000);
    settle();
    EXPECT_EQ(site.hits("/b.htm"), 0);
    clock.advance(1000);
    ASSERT_TRUE(waitFor([&] { return site.hits("/b.htm") == 1; }));
    settle();
    EXPECT_EQ(site.hits("/c.htm"), 0);
    clock.advance(5000);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(state.addresses().size(), 4);
}

// A site that answers 429 or 503 with Retry-After gets its pause: the page waits in the pending
// list and is asked again once the pause is over; other sites go on meanwhile.
TEST_F(PolitenessTest, ASiteThatAsksToWaitIsPausedAndThePageAskedAgain)
{
    // An HTTP date ten seconds ahead of the crawl's clock when the case starts.
    const auto inTenSeconds = [this] {
        return TestSite::Page::withHeader(
            503, "Retry-After",
            QLocale::c()
                .toString(clock.now().toUTC().addSecs(10),
                          QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                .toStdString());
    };
    const struct
    {
        const char *name;
        std::function<TestSite::Page()> answer;
        qint64 pause;
    } cases[] = {
        {"429 with seconds", [] { return TestSite::Page::withHeader(429, "Retry-After", "7"); }, 7},
        {"503 with a date", inTenSeconds, 10},
        {"429 past the cap", [] { return TestSite::Page::withHeader(429, "Retry-After", "3600"); },
         120},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestSite busy;
        busy.addTarget("/p.htm",
                       {c.answer(), TestSite::Page::withStatus(page("p@busy.example.org"), 200)});
        busy.add("/q.htm", page("q@busy.example.org"));
        site.add("/index.htm", page("start@site.example.org", {busy.origin() + "/p.htm", "own.htm",
                                                               busy.origin() + "/q.htm"}));
        site.add("/own.htm", page("own@site.example.org"));
        state.settings().setParallelFetches(1);
        startCrawl(site);
        ASSERT_TRUE(waitFor([&] { return busy.hits("/p.htm") == 1; }));
        ASSERT_TRUE(waitFor([&] { return site.hits("/own.htm") >= 1; }));
        settle();
        // Waiting at the front, its site paused: neither it nor its site's other page is asked.
        EXPECT_EQ(state.pending().at(0), QString::fromStdString(busy.origin() + "/p.htm"));
        EXPECT_FALSE(state.visited().contains(QString::fromStdString(busy.origin() + "/p.htm")));
        EXPECT_EQ(busy.hits("/q.htm"), 0);
        EXPECT_EQ(crawl.sitePauses().value(siteOf(QByteArray::fromStdString(busy.origin()))),
                  c.pause);
        clock.advance(c.pause * 1000 - 1000);
        settle();
        EXPECT_EQ(busy.hits("/p.htm"), 1);
        clock.advance(1000);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(busy.hits("/p.htm"), 2);
        EXPECT_TRUE(state.addresses().contains(QStringLiteral("p@busy.example.org")));
        EXPECT_TRUE(state.addresses().contains(QStringLiteral("q@busy.example.org")));
    }
}

// 429 without Retry-After pauses 5 s, then 10 s; the third answer counts as a failed page.
TEST_F(PolitenessTest, A429WithoutAHeaderDoublesItsPauseAndTheThirdTryFails)
{
    site.addTarget("/p.htm", TestSite::Page::withStatus("slow down", 429));
    site.add("/index.htm", page("start@site.example.org", {"p.htm"}));
    startCrawl(site);
    ASSERT_TRUE(waitFor([&] { return site.hits("/p.htm") == 1; }));
    settle();
    clock.advance(5000);
    ASSERT_TRUE(waitFor([&] { return site.hits("/p.htm") == 2; }));
    settle();
    clock.advance(9000);
    settle();
    EXPECT_EQ(site.hits("/p.htm"), 2);
    clock.advance(1000);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(site.hits("/p.htm"), 3);
    EXPECT_EQ(crawl.failures()[size_t(FetchFailure::Http4xx)], 1);
    const qsizetype row =
        state.visited().lastIndexOf(QString::fromStdString(site.origin() + "/p.htm"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(state.visited().endAt(row), VisitEnd::Failed);
    EXPECT_EQ(crawl.sitePauses().value(siteOf(QByteArray::fromStdString(site.origin()))), 10);
}

// Fifty slots, one site: never more than six of its pages at once; two sites get six each.
TEST_F(PolitenessTest, ThePerSiteLimitHoldsWithFiftySlots)
{
    TestSite second;
    std::vector<std::string> links;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "/p" + std::to_string(i) + ".htm";
        site.add(name,
                 TestSite::Page::slow(page("p" + std::to_string(i) + "@site.example.org"), 150));
        second.add(
            name, TestSite::Page::slow(page("s" + std::to_string(i) + "@second.example.org"), 150));
        links.push_back(site.origin() + name);
        links.push_back(second.origin() + name);
    }
    site.add("/index.htm", page("start@site.example.org", links));
    startCrawl(site, 2);
    ASSERT_TRUE(waitForEnd(30000));
    EXPECT_EQ(state.addresses().size(), 49);
    EXPECT_EQ(site.peakInFlight(), 6);
    EXPECT_EQ(second.peakInFlight(), 6);
}

// --ignore-robots: robots.txt is neither asked for nor obeyed.
TEST_F(PolitenessTest, IgnoringRobotsTxtFetchesWhatItWouldForbid)
{
    state.settings().setIgnoreRobots(true);
    site.add("/robots.txt", "User-agent: *\nDisallow: /\n");
    site.add("/index.htm", page("start@site.example.org", {"a.htm"}));
    site.add("/a.htm", page("a@site.example.org"));
    startCrawl(site);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(site.hits("/robots.txt"), 0);
    EXPECT_EQ(site.hits("/a.htm"), 1);
    EXPECT_EQ(crawl.robotsDisallowed(), 0);
}

// Stop while a row waits for its site: it is a pending row like any other, and Continue asks
// the site for robots.txt again and fetches it.
TEST_F(PolitenessTest, StopAndContinueWhileARowWaits)
{
    site.addTarget("/p.htm", {TestSite::Page::withHeader(429, "Retry-After", "100"),
                              TestSite::Page::withStatus(page("p@site.example.org"), 200)});
    site.add("/index.htm", page("start@site.example.org", {"p.htm"}));
    startCrawl(site);
    ASSERT_TRUE(waitFor([&] { return site.hits("/p.htm") == 1; }));
    settle();
    commands.stop();
    EXPECT_EQ(state.pending().rows(),
              QStringList{QString::fromStdString(site.origin() + "/p.htm")});
    ASSERT_TRUE(crawl.continueEnabled());
    ASSERT_TRUE(commands.continueSearch());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(site.hits("/robots.txt"), 2);
    EXPECT_EQ(site.hits("/p.htm"), 2);
    EXPECT_TRUE(state.addresses().contains(QStringLiteral("p@site.example.org")));
}

// Sites as the limits count them, and the paths robots.txt rules are matched against.
TEST(Sites, KeysPathsAndRetryAfter)
{
    const struct
    {
        const char *url;
        const char *site;
        const char *path;
    } urls[] = {
        {"http://Example.ORG/a?b#c", "http://example.org:80", "/a?b"},
        {"https://example.org", "https://example.org:443", "/"},
        {"https://user:pw@example.org:8443/x", "https://example.org:8443", "/x"},
        {"http://[::1]:8080/y", "http://[::1]:8080", "/y"},
        {"http://example.org./é", "http://example.org:80", "/%C3%A9"},
        {"ftp://example.org/", "", "/"},
    };
    for (const auto &u : urls) {
        SCOPED_TRACE(u.url);
        EXPECT_EQ(siteOf(u.url), QByteArray(u.site));
        EXPECT_EQ(robotsPathOf(u.url), QByteArray(u.path));
    }
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());
    EXPECT_EQ(retryAfterSeconds("120", now), 120);
    EXPECT_EQ(retryAfterSeconds(" 0 ", now), 0);
    EXPECT_EQ(retryAfterSeconds("Fri, 18 Dec 2026 09:00:30 GMT", now), 30);
    EXPECT_EQ(retryAfterSeconds("Fri, 18 Dec 2026 08:00:00 GMT", now), 0);
    EXPECT_EQ(retryAfterSeconds("-5", now), std::nullopt);
    EXPECT_EQ(retryAfterSeconds("soon", now), std::nullopt);
}
