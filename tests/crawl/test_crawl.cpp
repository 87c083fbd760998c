#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/results/listactions.h"

#include "crawl/testjobs.h"
#include "crawl/testsite.h"
#include "fetch/rawserver.h"
#include "fetch/testtls.h"
#include "support/manualclock.h"
#include "support/rowtexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using trawl::test::crawlRow;
using trawl::test::shownRows;

using namespace trawl;
using trawl::test::InProcessJob;
using trawl::test::RecordingPrompter;
using trawl::test::TestSite;

namespace {

constexpr int WaitMs = 15000;

// "p" + number + suffix, built by appending (GCC 12 at -O3 warns falsely about inserting a
// literal in front of a temporary string).
std::string numbered(const char *prefix, int n, const char *suffix = "")
{
    std::string text = prefix;
    text += std::to_string(n);
    text += suffix;
    return text;
}

std::string page(const std::string &address, const std::vector<std::string> &links = {})
{
    std::string body =
        "<html><head><meta charset=\"utf-8\"></head><body><p>联系 " + address + "</p>";
    for (const auto &link : links)
        body += "<a href=\"" + link + "\">link</a>\n";
    return body + "</body></html>";
}

class CrawlTest : public ::testing::Test
{
protected:
    CrawlTest()
    {
        test::configureJobNetwork(jobNetwork);
        state.settings().setUrlPageShown(true);
        state.settings().setParallelFetches(4);
        // robots.txt has tests of its own; here it would only add requests to count.
        state.settings().setIgnoreRobots(true);
    }

    void startCrawl(const std::string &startUrl, int depth, bool stay = false)
    {
        state.settings().setStartUrl(QString::fromStdString(startUrl));
        ASSERT_TRUE(state.settings().setDepth(depth));
        state.settings().setStaySite(stay);
        ASSERT_TRUE(commands.start());
    }

    // Runs the event loop until the search ends or the real-time bound passes.
    bool waitForEnd(int ms = WaitMs)
    {
        return waitFor([this] { return !state.running(); }, ms);
    }

    static bool waitFor(const std::function<bool()> &done, int ms = WaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            20);
        return done();
    }

    QStringList addresses() const { return state.addresses().rows(); }
    QStringList visited() const { return shownRows(state.visited()); }

    TestSite site;
    ManualClock clock;
    SearchState state;
    RecordingPrompter prompter;
    QNetworkAccessManager jobNetwork;
    QPointer<InProcessJob> lastJob; // the start page's
    CrawlEngine crawl{state, clock, prompter, [this] {
                          auto job = std::make_unique<InProcessJob>(jobNetwork);
                          lastJob = job.get();
                          return job;
                      }};
    SearchCommands commands{crawl, prompter};
};

// A chain: d0 (start) -> d1 -> d2 -> ... -> d8, each page with its own address.
class CrawlDepthTest : public CrawlTest, public ::testing::WithParamInterface<int>
{
};

// A page of a small site, served at /name.htm and holding name@site.example.org.
struct PathPage
{
    std::string name;
    std::vector<std::string> links; // names of the pages it links to
    std::string after = {};         // it answers only once this page was asked for
};

// Two paths to one page, the short one through a page that answers late.
struct PathCase
{
    const char *name;
    int depth;
    std::vector<PathPage> pages; // the first is the start page
    QStringList visited;         // the rows after the start URL: name and depth digit
    std::string fetchedTwice;    // the page fetched again, if any
};

void PrintTo(const PathCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShortestPathTest : public CrawlTest, public ::testing::WithParamInterface<PathCase>
{
};

} // namespace

TEST_P(CrawlDepthTest, FetchesPagesUpToOneBelowTheDepthSetting)
{
    for (int d = 0; d <= 8; ++d)
        site.add(numbered("/d", d, ".htm"),
                 page(numbered("d", d, "@site.example.org"), {numbered("d", d + 1, ".htm")}));
    const int depth = GetParam();
    startCrawl(site.origin() + "/d0.htm", depth);
    ASSERT_TRUE(waitForEnd());

    QStringList expected;
    for (int d = 0; d < depth; ++d)
        expected << QStringLiteral("d%1@site.example.org").arg(d);
    EXPECT_EQ(addresses(), expected);
    for (int d = 0; d <= 8; ++d)
        EXPECT_EQ(site.hits("/d" + std::to_string(d) + ".htm"), d < depth ? 1 : 0) << "d" << d;
    // Visited rows carry their depth, shown as a digit; the start URL has none.
    ASSERT_EQ(visited().size(), depth);
    EXPECT_EQ(visited().first(), state.settings().startUrl());
    EXPECT_EQ(state.visited().depthAt(0), std::nullopt);
    for (int d = 1; d < depth; ++d) {
        const QString url =
            QString::fromStdString(site.origin()) + QStringLiteral("/d%1.htm").arg(d);
        EXPECT_EQ(state.visited().at(d), url);
        EXPECT_EQ(state.visited().depthAt(d), d);
        EXPECT_EQ(state.visited().endAt(d), VisitEnd::Fetched);
        EXPECT_EQ(visited().at(d), url + QString::number(d));
    }
    EXPECT_EQ(crawl.status(), "Search Completed.");
    EXPECT_FALSE(crawl.continueEnabled());
}

INSTANTIATE_TEST_SUITE_P(Depths, CrawlDepthTest, ::testing::Values(1, 3, 5));

// Whichever parent arrives first, a page takes the depth of its shortest path, and the pages
// behind it are fetched as that depth allows: the gates make the long path win the race.
TEST_P(ShortestPathTest, PageTakesTheDepthOfItsShortestPath)
{
    const PathCase &c = GetParam();
    for (const PathPage &p : c.pages) {
        std::vector<std::string> links;
        for (const std::string &link : p.links)
            links.push_back(link + ".htm");
        const std::string body = page(p.name + "@site.example.org", links);
        site.add("/" + p.name + ".htm",
                 p.after.empty() ? TestSite::Page::withStatus(body, 200)
                                 : TestSite::Page::answeredAfter(body, "/" + p.after + ".htm"));
    }
    startCrawl(site.origin() + "/" + c.pages.front().name + ".htm", c.depth);
    ASSERT_TRUE(waitForEnd());

    QStringList expectedVisited{state.settings().startUrl()};
    QStringList expectedAddresses{QString::fromStdString(c.pages.front().name) +
                                  "@site.example.org"};
    for (const QString &row : c.visited) {
        expectedVisited << QString::fromStdString(site.origin()) + "/" + row.chopped(1) + ".htm" +
                               row.back();
        expectedAddresses << row.chopped(1) + "@site.example.org";
    }
    EXPECT_EQ(visited(), expectedVisited);
    QStringList found = addresses();
    found.sort();
    expectedAddresses.sort();
    EXPECT_EQ(found, expectedAddresses);
    for (const PathPage &p : c.pages) {
        int fetches =
            expectedAddresses.contains(QString::fromStdString(p.name) + "@site.example.org");
        if (p.name == c.fetchedTwice)
            fetches = 2;
        EXPECT_EQ(site.hits("/" + p.name + ".htm"), fetches) << p.name;
    }
    // One visited row for a page fetched twice: the counters count rows.
    EXPECT_EQ(state.counterText(Counter::VisitedUrls), QString::number(visited().size()));
    EXPECT_EQ(state.counterText(Counter::PendingUrls), "0");
    EXPECT_EQ(state.counterText(Counter::AllUrls), QString::number(visited().size()));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ShortestPathTest,
    ::testing::Values(
        // target is fetched at 4 through b, c and e, where its links are not followed; a
        // arrives once target's page is in, and target is fetched again at 2.
        PathCase{"FetchedPageFoundWhereItsLinksAreFollowed",
                 5,
                 {{"index", {"a", "b"}},
                  {"a", {"target"}, "sentinel"},
                  {"b", {"c"}},
                  {"c", {"e"}},
                  {"e", {"target", "sentinel"}},
                  {"target", {"behind"}},
                  {"sentinel", {}},
                  {"behind", {"deeper"}},
                  {"deeper", {"beyond"}},
                  {"beyond", {}}},
                 {"a1", "b1", "c2", "e3", "target2", "sentinel4", "behind3", "deeper4"},
                 "target"},
        // target is queued at 3 while a, which links to it at 2, waits: an idle slot takes it
        // at once, so it is in flight at 3 when a arrives; its links at 3 are followed and
        // nothing is fetched twice (a pending row found at a smaller depth is a search-state
        // case).
        PathCase{"RowInFlightWhenAShorterPathArrives",
                 5,
                 {{"index", {"a", "b"}},
                  {"a", {"target"}, "f"},
                  {"b", {"c"}},
                  {"c", {"f", "target"}},
                  {"f", {}, "target"},
                  {"target", {"child"}},
                  {"child", {"grandchild"}},
                  {"grandchild", {"beyond"}},
                  {"beyond", {}}},
                 {"a1", "b1", "c2", "f3", "target3", "child4"},
                 ""},
        // target was fetched at 3 and its links followed: found at 2, it is not fetched again.
        PathCase{"FetchedPageWhoseLinksWereFollowed",
                 5,
                 {{"index", {"a", "b"}},
                  {"a", {"target"}, "sentinel"},
                  {"b", {"c"}},
                  {"c", {"target", "sentinel"}},
                  {"target", {"child"}},
                  {"sentinel", {}},
                  {"child", {}}},
                 {"a1", "b1", "c2", "target3", "sentinel3", "child4"},
                 ""}),
    [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

TEST_F(CrawlTest, StaysWithinTheStartDirectory)
{
    const std::string other = "http://localhost:" + std::to_string(site.port());
    site.add("/bbs/index.htm",
             page("start@site.example.org",
                  {"a.htm", "sub/b.htm", "/news/c.htm", other + "/bbs/d.htm",
                   "HTTP://127.0.0.1:" + std::to_string(site.port()) + "/bbs/e.htm"}));
    for (const char *path :
         {"/bbs/a.htm", "/bbs/sub/b.htm", "/news/c.htm", "/bbs/d.htm", "/bbs/e.htm"})
        site.add(path, page(std::string(path + 1, std::strchr(path + 1, '/')) + "@x.example.org"));
    startCrawl(site.origin() + "/bbs/index.htm", 3, true);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(site.hits("/bbs/a.htm"), 1);
    EXPECT_EQ(site.hits("/bbs/sub/b.htm"), 1);
    EXPECT_EQ(site.hits("/bbs/e.htm"), 1); // scheme and host compare without regard to case
    EXPECT_EQ(site.hits("/news/c.htm"), 0);
    EXPECT_EQ(site.hits("/bbs/d.htm"), 0); // another host name
}

// A page is read up to the page limit: what straddles it or lies past it is never read, and
// the page counts as read in part. Under the limit, the whole page counts (an address past the
// old 131,072 bytes among them).
TEST_F(CrawlTest, LongPageGivesWhatItsBytesUpToThePageLimitHold)
{
    const struct
    {
        const char *name;
        int limitMiB;
        qsizetype limit; // where the page is cut
        QStringList found;
        QStringList fetched;
        qint64 readInPart;
    } cases[] = {
        {"under the default limit",
         16,
         131072,
         {"start@site.example.org", "early@site.example.org", "cut@site.example.org",
          "late@site.example.org", "reached@site.example.org"},
         {"/early.htm", "/late.htm", "/later.htm"},
         0},
        {"over a limit of 1 MiB",
         1,
         1024 * 1024,
         {"start@site.example.org", "early@site.example.org", "reached@site.example.org"},
         {"/early.htm"},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = "<html>early@site.example.org <a href=\"early.htm\">e</a>";
        body.resize(size_t(c.limit) - 6, ' ');
        body += "cut@site.example.org <a href=\"late.htm\">l</a>"; // straddles the cut
        body.resize(size_t(c.limit) + 70000, ' ');
        body += "late@site.example.org <a href=\"later.htm\">l</a></html>";
        TestSite local;
        local.add("/index.htm", page("start@site.example.org", {"long.htm"}));
        local.add("/long.htm", body);
        for (const char *path : {"/early.htm", "/late.htm", "/later.htm"})
            local.add(path, page("reached@site.example.org"));
        ASSERT_TRUE(state.settings().setPageLimitMiB(c.limitMiB));
        startCrawl(local.origin() + "/index.htm", 5);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(addresses(), c.found);
        QStringList fetched;
        for (const char *path : {"/early.htm", "/late.htm", "/later.htm"}) {
            if (local.hits(path) > 0)
                fetched << QString::fromLatin1(path);
        }
        EXPECT_EQ(fetched, c.fetched);
        EXPECT_EQ(crawl.pagesReadInPart(), c.readInPart);
    }
}

TEST_F(CrawlTest, ErrorPagesAreScannedAndRedirectsResolveAgainstTheirTarget)
{
    site.add("/index.htm", page("start@site.example.org", {"gone.htm", "old/"}));
    site.add("/gone.htm", TestSite::Page::withStatus(page("webmaster@site.example.org"), 404));
    site.add("/old/", TestSite::Page::redirect("/new/deep/page.htm"));
    site.add("/new/deep/page.htm", page("moved@site.example.org", {"next.htm"}));
    site.add("/new/deep/next.htm", page("next@site.example.org"));
    startCrawl(site.origin() + "/index.htm", 5);
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(addresses().contains("webmaster@site.example.org"));
    EXPECT_TRUE(addresses().contains("moved@site.example.org"));
    EXPECT_TRUE(addresses().contains("next@site.example.org"));
    EXPECT_EQ(site.hits("/new/deep/next.htm"), 1);
    EXPECT_EQ(site.hits("/old/next.htm"), 0);
}

TEST_F(CrawlTest, SlowPageTimesOutFreesItsSlotAndTheSearchEnds)
{
    state.settings().setTimeoutSeconds(10); // read at each dispatch
    site.add("/index.htm", page("start@site.example.org", {"slow.htm", "fast.htm"}));
    site.add("/slow.htm", TestSite::Page::slow(page("slow@site.example.org"), 10000));
    site.add("/fast.htm", page("fast@site.example.org"));
    startCrawl(site.origin() + "/index.htm", 5);
    ASSERT_TRUE(waitFor([&] { return site.hits("/slow.htm") == 1 && addresses().size() == 2; }));
    EXPECT_TRUE(state.running()); // the tick does not end a crawl with a page in flight
    for (int i = 0; i < 4 && state.running(); ++i) {
        clock.advance(10000);
        waitFor([&] { return !state.running(); }, 200);
    }
    EXPECT_FALSE(state.running());
    EXPECT_EQ(addresses(), (QStringList{"start@site.example.org", "fast@site.example.org"}));
    EXPECT_TRUE(crawl.allSlotsFree());
}

TEST_F(CrawlTest, SlowStartPageOutlivesTheFirstTick)
{
    site.add("/index.htm", TestSite::Page::slow(page("start@site.example.org", {"a.htm"}), 300));
    site.add("/a.htm", page("a@site.example.org"));
    startCrawl(site.origin() + "/index.htm", 3);
    clock.advance(10000);
    EXPECT_TRUE(state.running());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(addresses(), (QStringList{"start@site.example.org", "a@site.example.org"}));
}

// The start page is a crawled page: asked with the timeout set then and the slots' body limit.
// When the fetch helper keeps stopping, the search ends once, without it.
TEST_F(CrawlTest, StartPageKeepsTheSlotsLimitsAndEndsWithTheFetchHelper)
{
    site.add("/index.htm", TestSite::Page::slow(page("start@site.example.org", {"a.htm"}), 1000));
    site.add("/a.htm", page("a@site.example.org"));
    ASSERT_TRUE(state.settings().setTimeoutSeconds(12));
    int ends = 0;
    QObject::connect(&crawl, &CrawlEngine::searchEnded, [&] { ++ends; });
    startCrawl(site.origin() + "/index.htm", 3);
    ASSERT_TRUE(lastJob);
    EXPECT_EQ(lastJob->request().timeoutSeconds, 12);
    EXPECT_EQ(lastJob->request().maxBytes, state.settings().pageLimitBytes());
    ASSERT_TRUE(waitFor([&] { return site.hits("/index.htm") == 1; }));

    crawl.fetchHelperKeepsStopping();
    EXPECT_FALSE(state.running());
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(lastJob) << "the start page's job was kept";
    EXPECT_TRUE(crawl.endFailure().isEmpty());
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(site.hits("/a.htm"), 0);
    EXPECT_TRUE(addresses().isEmpty());
}

TEST_F(CrawlTest, StopKeepsPendingRowsAndContinueResumesFromThem)
{
    std::vector<std::string> links;
    for (int i = 0; i < 30; ++i) {
        const std::string name = numbered("p", i);
        links.push_back(name + ".htm");
        site.add("/" + name + ".htm", TestSite::Page::slow(page(name + "@site.example.org"), 30));
    }
    site.add("/index.htm", page("start@site.example.org", links));
    state.settings().setParallelFetches(2);
    startCrawl(site.origin() + "/index.htm", 3);
    ASSERT_TRUE(waitFor([&] { return visited().size() >= 6; }));
    // The rows whose fetch Stop cuts short wait again at the front of the pending list, in
    // the order they were handed out, and leave the visited list.
    QStringList cutShort;
    for (qsizetype i = 0; i < state.visited().size(); ++i) {
        if (state.visited().endAt(i) == VisitEnd::InFlight)
            cutShort << state.visited().at(i);
    }
    ASSERT_FALSE(cutShort.isEmpty());
    const QStringList pendingBefore = state.pending().rows();
    commands.stop();
    EXPECT_FALSE(state.running());
    EXPECT_EQ(state.pending().rows(), cutShort + pendingBefore);
    for (const QString &url : cutShort)
        EXPECT_FALSE(state.visited().contains(url)) << url.toStdString();
    EXPECT_EQ(state.count(Counter::VisitedUrls), state.visited().size());
    EXPECT_EQ(state.count(Counter::PendingUrls), state.pending().size());
    EXPECT_TRUE(crawl.continueEnabled());
    EXPECT_TRUE(state.saved.directed);
    const qsizetype visitedAtStop = visited().size();

    state.settings().setUrlPageShown(false); // Continue brings the saved mode back
    ASSERT_TRUE(commands.continueSearch());
    EXPECT_TRUE(state.directedCrawl());
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(state.pending().isEmpty());
    EXPECT_EQ(visited().size(), 31);
    EXPECT_GT(visited().size(), visitedAtStop);
    EXPECT_EQ(addresses().size(), 31);
    // Only a page cut short may be asked for twice.
    for (const auto &link : links) {
        const bool cut = cutShort.contains(QString::fromStdString(site.origin() + "/" + link));
        EXPECT_GE(site.hits("/" + link), 1) << link;
        EXPECT_LE(site.hits("/" + link), cut ? 2 : 1) << link;
    }
    EXPECT_EQ(site.hits("/index.htm"), 1); // the start page is not fetched again
}

TEST_F(CrawlTest, CrawlsOverHttps)
{
    trawl::test::SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.isValid());
    trawl::test::ScopedTrust trust(certificate.certificate());
    TestSite secure(
        std::make_unique<httplib::SSLServer>(certificate.certificatePath().toUtf8().constData(),
                                             certificate.keyPath().toUtf8().constData()));
    secure.add("/index.htm", page("tls@site.example.org", {"b.htm"}));
    secure.add("/b.htm", page("tls-b@site.example.org"));
    startCrawl(secure.origin("https") + "/index.htm", 3);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(addresses(), (QStringList{"tls@site.example.org", "tls-b@site.example.org"}));
}

TEST_F(CrawlTest, SlotFreedByAnErrorTakesTheNextRowAtOnce)
{
    // Refused links come first; the good ones must not wait for a tick of the clock, which
    // never moves here.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();
    std::vector<std::string> links;
    for (int i = 0; i < 10; ++i)
        links.push_back(refused + numbered("/r", i, ".htm"));
    for (int i = 0; i < 3; ++i) {
        links.push_back(numbered("g", i, ".htm"));
        site.add(numbered("/g", i, ".htm"), page(numbered("good", i, "@site.example.org")));
    }
    site.add("/index.htm", page("start@site.example.org", links));
    startCrawl(site.origin() + "/index.htm", 3);
    ASSERT_TRUE(waitForEnd());
    // The good pages arrive in whatever order their slots finish.
    QStringList found = addresses();
    found.sort();
    EXPECT_EQ(found, (QStringList{"good0@site.example.org", "good1@site.example.org",
                                  "good2@site.example.org", "start@site.example.org"}));
    EXPECT_EQ(crawl.failures()[size_t(FetchFailure::Refused)], 10);
    // Each refused page is among the search's failed pages, at the depth it was queued at.
    ASSERT_EQ(state.failedPages().size(), 10);
    for (const FailedPage &failed : state.failedPages()) {
        EXPECT_TRUE(failed.url.startsWith(QString::fromStdString(refused)))
            << failed.url.toStdString();
        EXPECT_EQ(failed.outcome.failure, FetchFailure::Refused);
        EXPECT_EQ(failed.depth, 1);
    }
}

// The pages that failed for good are kept with the search, with their cause and time; pages
// that arrived are not, and a new search starts without the last one's.
TEST_F(CrawlTest, FailedPagesAreKeptWithTheirCause)
{
    site.add("/index.htm", page("start@site.example.org", {"gone.htm", "broken.htm", "ok.htm"}));
    site.add("/gone.htm", TestSite::Page::withStatus(page("gone@site.example.org"), 404));
    site.add("/broken.htm", TestSite::Page::withStatus("<html>oops</html>", 500));
    site.add("/ok.htm", page("ok@site.example.org", {"deeper-gone.htm"}));
    site.add("/deeper-gone.htm", TestSite::Page::withStatus("<html>no</html>", 410));
    startCrawl(site.origin() + "/index.htm", 5);
    ASSERT_TRUE(waitForEnd());
    QMap<QString, FailedPage> byPath;
    for (const FailedPage &failed : state.failedPages())
        byPath.insert(QUrl(failed.url).path(), failed);
    ASSERT_EQ(byPath.keys(), (QStringList{"/broken.htm", "/deeper-gone.htm", "/gone.htm"}));
    EXPECT_EQ(byPath["/gone.htm"].outcome.failure, FetchFailure::Http4xx);
    EXPECT_EQ(byPath["/gone.htm"].outcome.httpStatus, 404);
    EXPECT_EQ(byPath["/gone.htm"].depth, 1);
    EXPECT_EQ(byPath["/deeper-gone.htm"].depth, 2);
    EXPECT_EQ(byPath["/broken.htm"].outcome.failure, FetchFailure::Http5xx);
    EXPECT_EQ(byPath["/broken.htm"].time, clock.now().toUTC());
    EXPECT_EQ(failedPagesSummary(crawl.failures()), "3 个网页失败（HTTP 4xx 2，HTTP 5xx 1）");

    startCrawl(site.origin() + "/ok.htm", 1);
    EXPECT_TRUE(state.failedPages().isEmpty());
    ASSERT_TRUE(waitForEnd());
}

TEST_F(CrawlTest, KeptConnectionClosedByTheServerBetweenPagesIsOpenedAgain)
{
    // Each connection answers one request as if it stayed open, then takes the next request
    // and closes without a word. The pages form a chain, p0 -> p1 -> p2 -> p3, so each is
    // asked for once the last has arrived, whichever slot takes it.
    test::RawServer other([](test::RawServer &self, int fd) {
        const std::string request = self.readRequest(fd);
        const size_t space = request.find(' ', 4);
        if (request.empty() || space == std::string::npos)
            return;
        const std::string name = request.substr(5, space - 5); // "GET /p0.htm ..."
        const int n = name.size() > 1 ? name[1] - '0' : 0;
        std::vector<std::string> next;
        if (n < 3)
            next.push_back(numbered("p", n + 1, ".htm"));
        const std::string body = page(name.substr(0, 2) + "@other.example.org", next);
        test::RawServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                  "Content-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body);
        self.readRequest(fd);
    });
    ASSERT_TRUE(other.isUp());
    site.add("/index.htm",
             page("start@site.example.org", {other.url(QStringLiteral("/p0.htm")).toStdString()}));
    startCrawl(site.origin() + "/index.htm", 5);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(addresses(),
              (QStringList{"start@site.example.org", "p0@other.example.org", "p1@other.example.org",
                           "p2@other.example.org", "p3@other.example.org"}));
    EXPECT_EQ(crawl.failures()[size_t(FetchFailure::Unreachable)], 0);
    // Pages 1 to 3 went out on the kept connection first, then again on a new one.
    EXPECT_EQ(other.requestLines().size(), 7u);
    EXPECT_EQ(other.connections(), 4);
}

TEST_F(CrawlTest, RowThatCannotBeFetchedFreesItsSlot)
{
    site.add("/ok.htm", page("ok@site.example.org"));
    state.saved.directed = true;
    state.settings().setParallelFetches(2);
    state.zeroCounts();
    for (const char *bad : {"ftp://x.example/a1", "http://1", "not a url1", "http://2"})
        state.queueRow(crawlRow(QString::fromLatin1(bad)));
    state.queueRow(crawlRow(QString::fromStdString(site.origin() + "/ok.htm1")));
    ASSERT_TRUE(state.settings().setDepth(3));
    ASSERT_TRUE(commands.continueSearch());
    for (int i = 0; i < 5 && state.running(); ++i) {
        waitFor([&] { return !state.running(); }, 300);
        clock.advance(10000);
    }
    EXPECT_FALSE(state.running());
    EXPECT_EQ(addresses(), QStringList{"ok@site.example.org"});
    EXPECT_EQ(site.hits("/ok.htm"), 1);
}

// Clear leaves the counters empty and an import leaves them so: the continued crawl counts
// from there and takes every address, past the duplicates and rejected ones on each page.
TEST_F(CrawlTest, ContinueAfterClearAndImportCountsFromEmptyCounters)
{
    constexpr int Pages = 4;
    QByteArray list;
    for (int i = 0; i < Pages; ++i) {
        const std::string name = numbered("p", i);
        site.add("/" + name + ".htm", "<html><body>shared@site.example.org x@spam.example.org " +
                                          name + "@site.example.org <a href=\"q" + name +
                                          ".htm\">q</a>" + "</body></html>");
        site.add("/q" + name + ".htm", page("q" + name + "@site.example.org"));
        list += QByteArray::fromStdString(site.origin() + "/" + name + ".htm\r\n");
    }
    state.addresses().append("old@site.example.org");
    clearResults(state);
    ASSERT_EQ(importUrlText(list, state).added, Pages);
    for (int i = 0; i < CounterCount; ++i)
        ASSERT_FALSE(state.hasValue(Counter(i))) << i;

    state.settings().setFilterText(AddressFilter::ExcludeDomains, "spam.example.org");
    ASSERT_TRUE(state.settings().setDepth(3));
    state.saved.directed = true;
    ASSERT_TRUE(commands.continueSearch());
    ASSERT_TRUE(waitForEnd());

    QStringList expected{"shared@site.example.org"};
    for (int i = 0; i < Pages; ++i)
        expected << QStringLiteral("p%1@site.example.org").arg(i)
                 << QStringLiteral("qp%1@site.example.org").arg(i);
    QStringList found = addresses();
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(state.counterText(Counter::Addresses), QString::number(2 * Pages + 1));
    EXPECT_EQ(state.counterText(Counter::Duplicates), QString::number(Pages - 1));
    EXPECT_EQ(state.counterText(Counter::Rejected), QString::number(Pages));
    EXPECT_EQ(state.counterText(Counter::VisitedUrls), QString::number(2 * Pages));
    EXPECT_EQ(state.counterText(Counter::PendingUrls), "0");
    EXPECT_EQ(state.counterText(Counter::AllUrls), QString::number(2 * Pages));
}

// An imported line is one whole URL: /item/123 is fetched as itself, and a page /p/1 found in
// a crawl at depth 1 does not make its link /p/11 count as visited.
TEST_F(CrawlTest, UrlsEndingInDigitsAreFetchedWhole)
{
    site.add("/item/123", page("item123@site.example.org"));
    site.add("/item/12", page("item12@site.example.org"));
    site.add("/p/1", page("p1@site.example.org", {"11"}));
    site.add("/p/11", page("p11@site.example.org"));
    const QByteArray list =
        QByteArray::fromStdString(site.origin() + "/item/123\r\n" + site.origin() + "/p/1\r\n");
    ASSERT_EQ(importUrlText(list, state).added, 2);
    ASSERT_TRUE(state.settings().setDepth(3));
    state.saved.directed = true;
    ASSERT_TRUE(commands.continueSearch());
    ASSERT_TRUE(waitForEnd());

    EXPECT_EQ(site.hits("/item/123"), 1);
    EXPECT_EQ(site.hits("/item/12"), 0);
    EXPECT_EQ(site.hits("/p/1"), 1);
    EXPECT_EQ(site.hits("/p/11"), 1);
    const QString origin = QString::fromStdString(site.origin());
    EXPECT_EQ(visited(), (QStringList{origin + "/item/123", origin + "/p/1", origin + "/p/112"}));
    EXPECT_EQ(state.visited().rows(),
              (QStringList{origin + "/item/123", origin + "/p/1", origin + "/p/11"}));
}

TEST_F(CrawlTest, DepthOneEndsRightAfterTheStartPage)
{
    site.add("/index.htm", page("start@site.example.org", {"a.htm"}));
    startCrawl(site.origin() + "/index.htm", 1);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(site.totalHits(), 1);
    EXPECT_TRUE(state.pending().isEmpty());
}

TEST_F(CrawlTest, StartChecksTheFormAndAsksBeforeClearing)
{
    const struct
    {
        const char *url;
        bool usable;
    } urls[] = {
        {"http://a.b.cd", true},     {"http://a.bcd", true},
        {"http://a.bc", false},      {"https://a.bc", false},
        {"https://a.bcd", true},     {"HTTPS://A.BCD", true},
        {"HTTP://www.x.com", true},  {"ftp://www.x.com", false},
        {"http://localhost", false}, {"", false},
        {"www.example.com", false},  {"httpſ://www.x.com", false},
        {"https://", false},
    };
    for (const auto &c : urls)
        EXPECT_EQ(SearchCommands::isUsableStartUrl(c.url), c.usable) << c.url;

    state.addresses().append("kept@site.example.org");
    prompter.answer = false;
    EXPECT_FALSE(commands.start());
    EXPECT_EQ(prompter.questions, QStringList{"程序将清空所有信息，您确定继续吗？"});
    EXPECT_EQ(addresses(), QStringList{"kept@site.example.org"});

    prompter.answer = true;
    state.settings().setStartUrl("http://");
    EXPECT_FALSE(commands.start());
    EXPECT_TRUE(addresses().isEmpty()); // the lists go before the checks
    EXPECT_EQ(prompter.messages.last(), "请输入真实网址以便搜索！");
    EXPECT_EQ(prompter.lastFocus, InputField::StartUrl);
    EXPECT_FALSE(state.running());

    state.settings().setUrlPageShown(false);
    state.settings().setKeyword(QString());
    EXPECT_FALSE(commands.start());
    EXPECT_EQ(prompter.messages.last(), "请输入关键字以便搜索！");
    EXPECT_EQ(prompter.lastFocus, InputField::Keyword);
    EXPECT_EQ(prompter.questions.size(), 2); // empty lists are not asked about
}

TEST_F(CrawlTest, SearchWithoutAddressesSaysSoOnce)
{
    site.add("/index.htm", page("no address here"));
    startCrawl(site.origin() + "/index.htm", 3);
    ASSERT_TRUE(waitForEnd());
    crawl.endSearch(); // a second end of the same search
    EXPECT_EQ(prompter.messages,
              QStringList{"十分抱歉，没有找到任何相关邮件地址，请再试试其它关键字吧！"});
    EXPECT_TRUE(state.counterText(Counter::Elapsed).endsWith(" 秒"));
}

TEST_F(CrawlTest, StartPageIsNotFetchedAgainUnderAnotherSpelling)
{
    const std::string origin = site.origin();
    const std::string port = std::to_string(site.port());
    site.add("/", page("root@site.example.org", {"/", "a.htm", origin + "/", origin + ":80/x"}));
    site.add("/a.htm", page("a@site.example.org", {"/", "HTTP://127.0.0.1:" + port}));
    startCrawl("HTTP://127.0.0.1:" + port, 5);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(site.hits("/"), 1);
    EXPECT_EQ(site.hits("/a.htm"), 1);
}
