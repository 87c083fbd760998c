#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/search/baidusource.h"
#include "mailtrawl/search/bravesource.h"
#include "mailtrawl/search/googlesource.h"
#include "mailtrawl/search/keywordsearch.h"
#include "mailtrawl/search/metasearchsource.h"
#include "mailtrawl/search/querybuilder.h"

#include "crawl/testjobs.h"
#include "crawl/testsite.h"
#include "support/manualclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "support/rowtexts.h"
#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using trawl::test::bareRow;
using trawl::test::crawlRow;
using trawl::test::shownRows;

using namespace trawl;
using trawl::test::InProcessJob;
using trawl::test::RecordingPrompter;
using trawl::test::TestSite;

// Failure messages show texts as texts.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Google's next position, or -50 when its paging is over, as the tests' tables write it.
qint64 googlePage(const trawl::SearchState &state)
{
    // Index 0 of the paging arrays is Google and index 1 is Baidu throughout these tests. An empty
    // optional is the live "paging is over", which becomes -50 here so that tables and
    // expectations can use plain numbers.
    return state.paging.nextPage[0].value_or(-50);
}

// The inverse of googlePage: -50, like any negative number, clears the optional. Position 0 must
// stay a value, since it is Google's first page and not the absence of one.
void setGooglePage(trawl::SearchState &state, qint64 position)
{
    state.paging.nextPage[0] = position >= 0 ? std::optional<qint64>(position) : std::nullopt;
}

// The position the state file keeps for Continue.
qint64 savedPage(const trawl::SearchState &state)
{
    // This is kept apart from the live position that googlePage reads. After a stop the two
    // differ: the saved one may be 400 while the live one is already -50. Without a saved position
    // the answer is -20 for a directed search and -50 otherwise.
    return state.saved.mainPosition.value_or(state.saved.directed ? -20 : -50);
}

// A bound in real milliseconds, not on the manual clock. A search that hangs makes the waiting
// helpers return false after it, so that the test fails instead of blocking.
constexpr int WaitMs = 15000;

// The request targets of the two services' result pages for the keyword "mail", any language
// and any country, as they must arrive.
std::string googleTarget(int position)
{
    // The "%20" after lr is what language selector index 0 puts there. An index of -1 leaves lr
    // empty, as the request table further down shows.
    const std::string head = "/search?q=mail&num=100&hl=en&lr=%20";
    // Positions 0 to 900 are the web pages and 1000 to 1900 the directory pages, whose start value
    // counts from 0 again. Position 1300 thus becomes "&cat=gwd/Top&lr=&start=300", with lr
    // standing in the target a second time.
    if (position < 1000)
        return head + "&start=" + std::to_string(position) + "&sa=N&filter=0&cr=";
    return head + "&cat=gwd/Top&lr=&start=" + std::to_string(position - 1000) +
           "&sa=N&filter=0&cr=";
}

std::string baiduTarget(int offset)
{
    // The wd value ends in a fixed "+mail" after the user's own words. With the keyword "mail" and
    // no extra keyword this gives "mail+mail"; the request table has a case where the extra
    // keyword comes in between.
    return "/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=mail+mail&pn=" + std::to_string(offset) + "&cl=3";
}

// Both ends are included, so 0 to 1900 gives 20 targets and 0 to 300 gives 4. Index i holds
// position i * 100, which the insertions into expected lists count on.
std::vector<std::string> googleTargets(int from, int to)
{
    std::vector<std::string> targets;
    for (int position = from; position <= to; position += 100)
        targets.push_back(googleTarget(position));
    return targets;
}

std::vector<std::string> only(const std::vector<std::string> &targets, const std::string &prefix)
{
    std::vector<std::string> kept;
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // It separates Baidu's result pages ("/s?") from the result links under "/go/" that the same
    // site serves.
    std::copy_if(targets.begin(), targets.end(), std::back_inserter(kept),
                 [&](const std::string &t) { return t.rfind(prefix, 0) == 0; });
    return kept;
}

std::string hostOf(const TestSite &site)
{
    return "127.0.0.1:" + std::to_string(site.port());
}

// The address stands as plain text and the page has no link, so crawling it yields one address and
// no further URL. The totals in the tests rest on that.
std::string addressPage(const std::string &address)
{
    return "<html><body><p>" + address + "</p></body></html>";
}

// A page job that notes the URLs it is given and the ends it delivers, then fetches in this
// process as InProcessJob does.
class LoggedJob final : public PageJob
{
public:
    // Filled by every job of the fixture, for result pages and crawled pages alike. An entry of
    // limits belongs to the entry of started with the same index, because start() appends to both.
    struct Log
    {
        QStringList started;
        QStringList ended;                   // after the finished handlers ran
        QList<QPair<int, qsizetype>> limits; // the timeout and body limit of each start
    };

    LoggedJob(QNetworkAccessManager &network, Log &log) : m_inner(network), m_log(log)
    {
        connect(&m_inner, &PageJob::runningChanged, this, &PageJob::runningChanged);
        connect(&m_inner, &PageJob::finished, this, &PageJob::finished);
        connect(&m_inner, &PageJob::finished, this, [this] { m_log.ended << m_url; });
    }

    void start(const fetch::Request &request) override
    {
        m_url = request.url;
        m_log.started << request.url;
        m_log.limits << qMakePair(request.timeoutSeconds, request.maxBytes);
        m_inner.start(request);
    }
    QUrl finalUrl() const override { return m_inner.finalUrl(); }
    QByteArray contentType() const override { return m_inner.contentType(); }
    FetchOutcome outcome() const override { return m_inner.outcome(); }
    bool truncated() const override { return m_inner.truncated(); }
    QByteArray answerHeader(QByteArrayView name) const override
    {
        return m_inner.answerHeader(name);
    }

private:
    InProcessJob m_inner;
    // A reference into the fixture, so the log must outlive every job. The fixture declares it
    // ahead of the engine and the paging object for that reason.
    Log &m_log;
    QString m_url;
};

// The shared setting of the search tests: three local sites, a clock that moves only on request,
// the search state and the objects under test. Commands go in through commands; the results are
// read from state, from the request lists of the sites and from the job log.
class KeywordSearchTest : public ::testing::Test
{
protected:
    // The body runs after all members are built, so the host variables are set later than the
    // engine and the paging object are constructed. This works because the hosts are looked up
    // when requests are made; the NoNetwork case changes them later still and depends on the same
    // thing.
    KeywordSearchTest()
    {
        test::configureJobNetwork(jobNetwork);
        qputenv("TRAWLMARK_GOOGLE_HOST", QByteArray::fromStdString(hostOf(google)));
        qputenv("TRAWLMARK_BAIDU_HOST", QByteArray::fromStdString(hostOf(baidu)));
        // The commands reach the paging object through these two functions alone: one begins
        // paging anew, the other takes it up from the saved position.
        commands.setKeywordSearch({[this](const QString &q) { keyword.start(q); },
                                   [this](const QString &q) {
                                       keyword.resume(q);
                                   }});
        state.settings().setUrlPageShown(false);
        state.settings().setKeyword(QStringLiteral("mail"));
        state.settings().setParallelFetches(4);
        // robots.txt has tests of its own; here it would only add requests to count.
        state.settings().setIgnoreRobots(true);
    }

    // Environment variables belong to the whole process. Left set, they would point tests without
    // this fixture at ports that have since been closed.
    ~KeywordSearchTest() override
    {
        qunsetenv("TRAWLMARK_GOOGLE_HOST");
        qunsetenv("TRAWLMARK_BAIDU_HOST");
    }

    // Canned result pages for every paging position. Google position p links to two pages of
    // the target site (written as the service writes them, with attributes and quotes), to
    // itself, to a page an earlier result page already gave and to a relative address; Baidu
    // offset n has an address and a link to a page of its own host.
    void serveAllPages(const std::vector<int> &withoutLinks = {})
    {
        const std::string t = targetSite.origin();
        const std::string g = google.origin();
        for (int p = 0; p <= 1900; p += 100) {
            const std::string n = std::to_string(p);
            std::string body = "<html><head><title>mail - Google Search</title></head><body>";
            // A position listed in withoutLinks still gets a complete page, so paging moves on
            // past it, but it adds no links and no target pages. Without exceptions there are 20
            // positions with two links each, 40 target pages; with {300} there are 38.
            if (std::find(withoutLinks.begin(), withoutLinks.end(), p) == withoutLinks.end()) {
                body += "<p><a href=" + t + "/t/" + n + "a.htm target=_blank>A " + n + "</a>\n" +
                        "<p><A HREF=\"" + t + "/t/" + n + "b.htm\" class=l>B " + n + "</A>\n" +
                        "<a href=" + g + "/search?q=mail&start=" + std::to_string(p + 100) +
                        ">Next</a>\n<a href=" + t + "/t/0a.htm>again</a>\n" +
                        "<a href=/preferences?hl=en>Preferences</a>\n";
                // The address names the position and link it came from. A missing or doubled page
                // therefore shows up as a particular address in a failed comparison and not merely
                // as a wrong total.
                targetSite.add("/t/" + n + "a.htm", addressPage("p" + n + "a@target.example.org"));
                targetSite.add("/t/" + n + "b.htm", addressPage("p" + n + "b@target.example.org"));
            }
            // Either letter case of the closing tag makes a page complete.
            body += p % 200 == 0 ? "</body></html>" : "</BODY></HTML>";
            google.addTarget(googleTarget(p), body);
        }
        for (int n = 0; n <= 900; n += 100) {
            const std::string s = std::to_string(n);
            baidu.addTarget(baiduTarget(n), "<html><body>baidu" + s + "@baidu.example.org " +
                                                "<a href=\"/go/b" + s + ".htm\">result</a>" +
                                                "</body></html>");
            // Baidu's links are given relative to its own host and are crawled, unlike relative
            // links on a Google page. Ten pages with one address each and ten linked pages with
            // one more make 20 addresses from Baidu.
            baidu.add("/go/b" + s + ".htm", addressPage("go" + s + "@baidu.example.org"));
        }
    }

    // Baidu result pages with an address but nothing to crawl, so that nothing is left pending
    // when Google paging ends.
    void serveBaiduWithoutLinks()
    {
        // After serveAllPages this replaces the Baidu pages set there, since the page added last
        // for a target is the one served. All ten pages give the same address.
        for (int n = 0; n <= 900; n += 100)
            baidu.addTarget(baiduTarget(n), addressPage("baidu@baidu.example.org"));
    }

    // Every target page the canned Google pages link to, by path.
    static std::vector<std::string> targetPaths(int from, int to, const std::vector<int> &skip = {})
    {
        // Gives two paths for each position, both ends included. Positions in skip must be the
        // ones passed to serveAllPages, because their target pages were not added to the site.
        std::vector<std::string> paths;
        for (int p = from; p <= to; p += 100) {
            if (std::find(skip.begin(), skip.end(), p) != skip.end())
                continue;
            paths.push_back("/t/" + std::to_string(p) + "a.htm");
            paths.push_back("/t/" + std::to_string(p) + "b.htm");
        }
        return paths;
    }

    // One turn of the event loop, with what a running loop does besides: released jobs go.
    static void serveEvents()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        // Qt holds back objects released with deleteLater while processEvents is called outside a
        // running event loop. Without this line finished jobs would pile up until the end of the
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the event loop until done() or the real-time bound.
    static bool waitFor(const std::function<bool()> &done, int ms = WaitMs)
    {
        // Time is looked at between turns only, and done() is asked once more after the loop, so a
        // condition that comes true in the last turn still counts. The manual clock stands still
        // here: whatever waits for it needs an advance by the test.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            serveEvents();
        return done();
    }
    // The same until the search has ended; an end that waits for a result-page job is retried
    // on the engine's clock, which moves here.
    bool waitForEnd()
    {
        QElapsedTimer timer;
        timer.start();
        while (state.running() && timer.elapsed() < WaitMs) {
            serveEvents();
            // The clock moves only while an end is pending. A search that is waiting for a retry
            // pause gets no help from this loop, so tests that cause such a pause must run the
            // clock past it before calling this.
            if (crawl.endPending())
                clock.advance(CrawlEngine::EndRetryMs);
        }
        return !state.running();
    }
    // Lets real time pass with the events served (for what must not happen).
    void idle(int ms)
    {
        // Always takes the full time, as there is no condition to wait for. The manual clock
        // doesn't move, so a request seen after this call was not triggered by a pause or tick
        // running out.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            serveEvents();
    }

    // Compares whole URLs built from the Google site's own origin. A test that points the service
    // at another host has to count with its own URL instead.
    int googleStarts(const std::string &target) const
    {
        return int(jobs.started.count(QString::fromStdString(google.origin() + target)));
    }
    // An end is logged after the page has been handled, so a count here is the right thing to wait
    // for before checking what the page led to. A start says only that the request was made.
    int googleEnds(const std::string &target) const
    {
        return int(jobs.ended.count(QString::fromStdString(google.origin() + target)));
    }

    bool allSlotsFree() const { return crawl.allSlotsFree(); }

    QStringList sortedAddresses() const
    {
        // Several pages are fetched in parallel and their order of arrival is not fixed, so whole
        // lists of addresses are compared sorted.
        QStringList rows = state.addresses().rows();
        rows.sort();
        return rows;
    }

    // The order of declaration matters. Members are destroyed in reverse, so the commands, the
    // paging object and the engine go first, while the sites, clock, state, network and log they
    // refer to still exist.
    TestSite google;
    TestSite baidu;
    TestSite targetSite;
    ManualClock clock;
    SearchState state;
    RecordingPrompter prompter;
    QNetworkAccessManager jobNetwork;
    LoggedJob::Log jobs;
    // The one source of jobs for both the engine and the paging object. That is why the log can
    // show that no request of either kind went out.
    PageJobFactory newJob = [this] {
        return std::make_unique<LoggedJob>(jobNetwork, jobs);
    };
    CrawlEngine crawl{state, clock, prompter, newJob};
    KeywordSearch keyword{crawl, newJob};
    SearchCommands commands{crawl, prompter};
};

} // namespace

TEST_F(KeywordSearchTest, PagesThroughBothServicesCrawlsTheResultsAndEndsByItself)
{
    serveAllPages();
    // Each report of the result-page jobs matches the flags it follows and turns the last one.
    std::vector<bool> jobsRunning;
    // A report must come after the flags have changed, since it is compared with them at once. It
    // must also be a real change: the first one has to be true, and each later one has to differ
    // from the one before.
    QObject::connect(&keyword, &KeywordSearch::resultJobsRunningChanged, [&](bool anyRunning) {
        EXPECT_EQ(anyRunning, state.paging.jobRunning[0] || state.paging.jobRunning[1]);
        EXPECT_NE(anyRunning, !jobsRunning.empty() && jobsRunning.back());
        jobsRunning.push_back(anyRunning);
    });
    ASSERT_TRUE(commands.start());
    EXPECT_TRUE(keyword.progressVisible());
    // No event has been served since start(), so a width of one step shows that the first page is
    // asked for within the call itself.
    EXPECT_EQ(keyword.progressWidth(), KeywordSearch::ProgressStep); // the first page asked for
    ASSERT_TRUE(waitForEnd());

    // Ten web pages, then ten directory pages, each asked for once.
    EXPECT_EQ(google.targets(), googleTargets(0, 1900));
    // These two are written out in full so that the expectation doesn't lean on googleTarget
    // alone. Index 9 is position 900, the last web page, and index 10 is position 1000, where the
    // directory pages begin with start=0.
    EXPECT_EQ(google.targets().at(9),
              "/search?q=mail&num=100&hl=en&lr=%20&start=900&sa=N&filter=0&cr=");
    EXPECT_EQ(google.targets().at(10),
              "/search?q=mail&num=100&hl=en&lr=%20&cat=gwd/Top&lr=&start=0&sa=N&filter=0&cr=");
    std::vector<std::string> baiduPages;
    for (int n = 0; n <= 900; n += 100)
        baiduPages.push_back(baiduTarget(n));
    EXPECT_EQ(only(baidu.targets(), "/s?"), baiduPages);

    // Each result link fetched once, as far as its address goes; the service's own links,
    // relative links and a link given twice fetched no more.
    for (const auto &path : targetPaths(0, 1900))
        EXPECT_EQ(targetSite.hits(path), 1) << path;
    // 20 positions with two links each. The link to 0a.htm stands on every page, so a total above
    // 40 would mean that a repeated link was fetched again.
    EXPECT_EQ(targetSite.totalHits(), 40);
    for (int n = 0; n <= 900; n += 100)
        EXPECT_EQ(baidu.hits("/go/b" + std::to_string(n) + ".htm"), 1) << n;

    QStringList expected;
    for (int p = 0; p <= 1900; p += 100)
        expected << QStringLiteral("p%1a@target.example.org").arg(p)
                 << QStringLiteral("p%1b@target.example.org").arg(p);
    for (int n = 0; n <= 900; n += 100)
        expected << QStringLiteral("baidu%1@baidu.example.org").arg(n)
                 << QStringLiteral("go%1@baidu.example.org").arg(n);
    // Google's target pages give 40 addresses, Baidu's result pages 10 and the pages they link to
    // another 10: the 60 that the address counter must show as well.
    expected.sort();
    EXPECT_EQ(sortedAddresses(), expected);

    // Result links and Baidu's links stand in the visited list without a depth: a keyword
    // search follows no links beyond them.
    const QStringList visited = shownRows(state.visited());
    const QString t = QString::fromStdString(targetSite.origin());
    EXPECT_TRUE(visited.contains(t + "/t/0a.htm"));
    EXPECT_TRUE(visited.contains(t + "/t/1900b.htm"));
    EXPECT_TRUE(visited.contains(QString::fromStdString(baidu.origin()) + "/go/b900.htm"));
    // 40 target pages and 10 Baidu links. Result pages themselves are not counted as visited, or
    // the number would be 80.
    EXPECT_EQ(visited.size(), 50);
    EXPECT_EQ(state.counterText(Counter::VisitedUrls), "50");
    EXPECT_EQ(state.counterText(Counter::PendingUrls), "0");
    EXPECT_EQ(state.counterText(Counter::AllUrls), "50");
    EXPECT_EQ(state.counterText(Counter::Addresses), "60");

    EXPECT_EQ(crawl.status(), "Search Completed.");
    // Paging ran to its last page, so neither a live nor a saved position is left, and with
    // nothing to take up again Continue stays disabled.
    EXPECT_EQ(googlePage(state), -50);
    EXPECT_EQ(savedPage(state), -50);
    EXPECT_FALSE(crawl.continueEnabled());
    EXPECT_EQ(keyword.progressWidth(), KeywordSearch::ProgressFull);
    EXPECT_FALSE(keyword.progressVisible());
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_FALSE(state.paging.jobRunning[0]);
    EXPECT_FALSE(state.paging.jobRunning[1]);
    ASSERT_FALSE(jobsRunning.empty());
    EXPECT_TRUE(jobsRunning.front());
    EXPECT_FALSE(jobsRunning.back());
}

// Calls the handler directly, without a request. The signal stands for "either job runs", so it
// may fire only when the two flags together go from none to some or back.
TEST_F(KeywordSearchTest, ResultJobsRunningIsReportedWhenEitherJobTurnsIt)
{
    std::vector<bool> reported;
    QObject::connect(&keyword, &KeywordSearch::resultJobsRunningChanged,
                     [&](bool anyRunning) { reported.push_back(anyRunning); });
    // These two hide the fixture's sites of the same names within this test; here they are the
    // services.
    const Service google = Service::Google;
    const Service baidu = Service::Baidu;
    const struct
    {
        const char *step;
        Service service;
        bool running;
        std::vector<bool> reported;
    } steps[] = {
        {"Google starts", google, true, {true}},
        {"Google says so again", google, true, {}},
        {"Baidu starts as well", baidu, true, {}},
        {"Google ends, Baidu still runs", google, false, {}},
        {"Baidu ends", baidu, false, {false}},
        {"Baidu says so again", baidu, false, {}},
        {"Baidu starts alone", baidu, true, {true}},
        {"Baidu ends alone", baidu, false, {false}},
    };
    // The steps build on each other: each begins with the flags the step before left, so they
    // can't be reordered or run singly. The list is cleared first, so an empty expectation means
    // that this step reported nothing.
    for (const auto &s : steps) {
        reported.clear();
        keyword.onJobRunning(s.service, s.running);
        EXPECT_EQ(reported, s.reported) << s.step;
    }
    EXPECT_FALSE(state.paging.jobRunning[0]);
    EXPECT_FALSE(state.paging.jobRunning[1]);
}

// One result page given to the handler, with the paging position before and after it.
struct HarvestCase
{
    const char *name;
    qint64 resultPage;
    qint64 nextPage;  // Google's next position after the page, -50 for none
    bool asksForNext; // a request for nextPage goes out
};

class HarvestTest : public KeywordSearchTest, public ::testing::WithParamInterface<HarvestCase>
{
};

// A result page straight into the handler, with the lists as a search left them.
TEST_P(HarvestTest, QueuesNewWholeRowsAndMovesPagingOn)
{
    const HarvestCase &c = GetParam();
    const QString t = QString::fromStdString(targetSite.origin());
    const QString g = QString::fromStdString(google.origin());
    // The row is a URL with its depth attached: "/crawl.htm5" is /crawl.htm with depth 5. A
    // comparison of plain row texts would miss that the page's link to /crawl.htm is the same URL.
    state.pending().append(crawlRow(t + "/crawl.htm5"));
    state.pending().append(t + "/pending.htm");
    state.visited().append(t + "/visited.htm");
    // The rows above were put into the lists directly, so the counters are set here to agree with
    // them: one visited, two pending.
    state.setCount(Counter::VisitedUrls, 1);
    state.setCount(Counter::PendingUrls, 2);
    // The handler is given the service and the body but no position. It takes the page to be the
    // one the paging state stands at, so that has to be set first.
    setGooglePage(state, c.resultPage);
    state.paging.query = QStringLiteral("mail");
    // Six links, of which one may be queued: /New.htm, once, although it is given twice. The
    // others are pending with a depth, pending without one, visited already, or lead to the
    // service itself. The mixed case of tags and of the file name is part of the check.
    const QString page = QStringLiteral("<html><body>"
                                        "<a href=%1/crawl.htm>same URL as a crawl row</a>"
                                        "<a href=%1/pending.htm>pending</a>"
                                        "<a href=\"%1/visited.htm\">visited</a>"
                                        "<a href=%2/search?q=mail&start=100>own</a>"
                                        "<A HREF=%1/New.htm target=_blank>new</A>"
                                        "<a href=%1/New.htm>again</a>"
                                        "</body></HTML>")
                             .arg(t, g);
    keyword.onResultPage(Service::Google, page.toUtf8());

    // A URL pending with a depth is the same URL: it is not queued again.
    const QStringList expected{t + "/crawl.htm5", t + "/pending.htm", t + "/New.htm"};
    // Two rows were there and one is added, so three are pending; with the one visited URL the
    // total is four. New rows go to the end, which leaves the order of the earlier ones alone.
    EXPECT_EQ(shownRows(state.pending()), expected);
    EXPECT_EQ(state.counterText(Counter::VisitedUrls), "1");
    EXPECT_EQ(state.counterText(Counter::PendingUrls), QString::number(expected.size()));
    EXPECT_EQ(state.counterText(Counter::AllUrls), QString::number(expected.size() + 1));
    EXPECT_EQ(googlePage(state), c.nextPage);
    // With a next page its request goes out while the handler runs, so it can be checked without
    // serving events. After position 1900 nothing may be started and the progress bar is full.
    if (c.asksForNext) {
        ASSERT_FALSE(jobs.started.isEmpty());
        EXPECT_EQ(jobs.started.last(), g + QString::fromStdString(googleTarget(int(c.nextPage))));
    } else {
        EXPECT_TRUE(jobs.started.isEmpty());
        EXPECT_EQ(keyword.progressWidth(), KeywordSearch::ProgressFull);
    }
}

// The cases sit at the turning points. 900 is the last web page, yet paging goes on to 1000, the
// first directory page; after 1900 there is no further page and the position is cleared.
INSTANTIATE_TEST_SUITE_P(Pages, HarvestTest,
                         ::testing::Values(HarvestCase{"WebPage", 500, 600, true},
                                           HarvestCase{"LastWebPage", 900, 1000, true},
                                           HarvestCase{"LastDirectoryPage", 1900, -50, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeywordSearchTest, SecondSearchAsksBothServicesFromTheirFirstPagesAgain)
{
    serveAllPages();
    ASSERT_TRUE(commands.start());
    ASSERT_TRUE(waitForEnd());
    // A site's list of requests grows across searches. The length after the first search is where
    // the second one's requests begin.
    const size_t firstGoogle = google.targets().size();
    const size_t firstBaidu = only(baidu.targets(), "/s?").size();
    ASSERT_EQ(firstBaidu, 10u);

    ASSERT_TRUE(commands.start());
    EXPECT_EQ(prompter.questions.size(), 1); // the lists of the first search are cleared
    ASSERT_TRUE(waitForEnd());
    const auto googleAll = google.targets();
    const std::vector<std::string> googleAgain(googleAll.begin() + long(firstGoogle),
                                               googleAll.end());
    EXPECT_EQ(googleAgain, googleTargets(0, 1900));
    const auto baiduAll = only(baidu.targets(), "/s?");
    // Ten pages in each search, so index 10 is the first request of the second one. It has to be
    // offset 0 again and not a continuation of the first search's paging.
    ASSERT_EQ(baiduAll.size(), 20u);
    EXPECT_EQ(baiduAll.at(10), baiduTarget(0));
    EXPECT_EQ(baiduAll.back(), baiduTarget(900));
    // 60 and not 120: the lists were cleared, and the second search found the same addresses
    // again.
    EXPECT_EQ(state.addresses().size(), 60);
}

TEST_F(KeywordSearchTest, IncompleteResultPageIsAskedForAgainAfterAPause)
{
    serveAllPages();
    // The page has a usable link but no closing tag. If the link were followed, /cut.htm would be
    // hit, which is checked at the end.
    const std::string cut = "<html><body><a href=" + targetSite.origin() + "/cut.htm>cut";
    targetSite.add("/cut.htm", addressPage("cut@target.example.org"));
    // Complete but without links, so positions 300 and 600 move paging on without adding anything
    // to crawl.
    const auto complete = TestSite::Page::withStatus("<html></html>", 200);
    const auto empty = TestSite::Page::withStatus("", 200);
    // The answers are given one per request, in this order. Three empty ones use up all the
    // retries of this position, and the fourth request gets the complete page. The retry already
    // spent on position 300 must not count against it.
    google.addTarget(googleTarget(300), {TestSite::Page::withStatus(cut, 200), complete});
    // The bound is per position: three repeats still get a page that comes the fourth time.
    google.addTarget(googleTarget(600), {empty, empty, empty, complete});
    ASSERT_TRUE(commands.start());

    // Each time asked again at the same position, after three seconds and not before.
    const auto retryAfterPause = [&](int position, int attempt) {
        // Waits for the given attempt to end, then shows that real time alone brings no new
        // request. One millisecond short of the pause there is still none, and with the last
        // millisecond it goes out within advance(). The position must not have moved in the
        // meantime.
        const std::string target = googleTarget(position);
        ASSERT_TRUE(waitFor([&] { return googleEnds(target) == attempt; })) << position;
        idle(200);
        EXPECT_EQ(googleStarts(target), attempt);
        clock.advance(KeywordSearch::RetryDelayMs - 1);
        EXPECT_EQ(googleStarts(target), attempt);
        clock.advance(1);
        EXPECT_EQ(googleStarts(target), attempt + 1);
        EXPECT_EQ(googlePage(state), position);
    };
    retryAfterPause(300, 1);
    for (int attempt = 1; attempt <= GoogleSource::Retries; ++attempt)
        retryAfterPause(600, attempt);

    ASSERT_TRUE(waitForEnd());
    auto expected = googleTargets(0, 1900);
    // Position 600 is at index 6, so its three repeats go in at 7; position 300 is at index 3, so
    // its repeat goes in at 4. The later one is inserted first, because the other order would
    // shift it by one.
    expected.insert(expected.begin() + 7, 3, googleTarget(600));
    expected.insert(expected.begin() + 4, googleTarget(300));
    EXPECT_EQ(google.targets(), expected);
    // The cut-off page gave nothing; the complete ones moved paging on.
    EXPECT_EQ(targetSite.hits("/cut.htm"), 0);
    // 40 target pages less the two each of positions 300 and 600, whose complete answers had no
    // links.
    EXPECT_EQ(targetSite.totalHits(), 36);
    EXPECT_EQ(savedPage(state), -50);
    EXPECT_EQ(keyword.progressWidth(), KeywordSearch::ProgressFull);
}

// One way for a result page to fail for good: the answer given every time, or no answer at all.
struct FailureCase
{
    const char *name;
    std::optional<TestSite::Page> answer; // none: nothing listens any more
};

class ResultPageFailureTest : public KeywordSearchTest,
                              public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(ResultPageFailureTest, IsAskedForThreeMoreTimesThenPagingIsOver)
{
    serveAllPages();
    serveBaiduWithoutLinks();
    std::string failing = googleTarget(100);
    if (GetParam().answer) {
        google.addTarget(failing, *GetParam().answer);
    } else {
        // No network: neither service answers.
        int closedPort = 0;
        {
            TestSite gone;
            closedPort = gone.port();
        }
        const QByteArray host = "127.0.0.1:" + QByteArray::number(closedPort);
        qputenv("TRAWLMARK_GOOGLE_HOST", host);
        qputenv("TRAWLMARK_BAIDU_HOST", host);
        failing = googleTarget(0);
    }
    const QString failingUrl = QString::fromStdString(
        "http://" + qEnvironmentVariable("TRAWLMARK_GOOGLE_HOST").toStdString() + failing);
    const auto starts = [&] {
        return int(jobs.started.count(failingUrl));
    };
    const auto ends = [&] {
        return int(jobs.ended.count(failingUrl));
    };

    ASSERT_TRUE(commands.start());
    for (int attempt = 1; attempt <= 1 + GoogleSource::Retries; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return ends() == attempt; })) << attempt;
        if (attempt > GoogleSource::Retries)
            break;
        EXPECT_GE(googlePage(state), 0);
        clock.advance(KeywordSearch::RetryDelayMs - 1);
        EXPECT_EQ(starts(), attempt);
        clock.advance(1);
        EXPECT_EQ(starts(), attempt + 1);
    }
    // As if the last page had been read.
    EXPECT_EQ(googlePage(state), -50);
    EXPECT_EQ(keyword.progressWidth(), KeywordSearch::ProgressFull);
    ASSERT_TRUE(waitForEnd());

    // The service is left alone from now on.
    const qsizetype asked = jobs.started.size();
    for (int i = 0; i < 6; ++i) {
        clock.advance(CrawlEngine::TickMs);
        idle(50);
    }
    EXPECT_EQ(jobs.started.size(), asked);
    EXPECT_EQ(starts(), 1 + GoogleSource::Retries);
    // A search that reached no service says why; one that was answered completed.
    if (!GetParam().answer) {
        EXPECT_FALSE(crawl.endFailure().isEmpty());
    }
    EXPECT_EQ(crawl.status(), crawl.endFailure().isEmpty() ? QStringLiteral("Search Completed.")
                                                           : crawl.endFailure());
    EXPECT_EQ(savedPage(state), -50);
    EXPECT_FALSE(crawl.continueEnabled());
    if (!GetParam().answer) {
        EXPECT_EQ(prompter.messages.size(), 1); // nothing found
    } else {
        EXPECT_EQ(targetSite.totalHits(), 2); // the links of the first page
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ResultPageFailureTest,
    ::testing::Values(FailureCase{"EmptyAnswer", TestSite::Page::withStatus("", 200)},
                      FailureCase{"CutOff", TestSite::Page::withStatus("<html><body>more", 200)},
                      // 503 is how the services turn programs away: a refusal, not retried.
                      FailureCase{"ServerError", TestSite::Page::withStatus("", 500)},
                      FailureCase{"NoNetwork", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeywordSearchTest, StopDuringPagingSavesThePositionAndContinueGoesOnFromThere)
{
    // Page 300 arrives after the stop. Without links on it the pending list stays empty, and the
    // test can look at the paging position alone.
    serveAllPages({300});
    // Page 300 is on its way while the user stops.
    google.addTarget(googleTarget(300),
                     TestSite::Page::slow("<html><body>no results</body></html>", 2500));
    ASSERT_TRUE(commands.start());
    // Four requests means that position 300 has been asked for and is still held back by its
    // delay. An empty position for Baidu means that its paging is over.
    ASSERT_TRUE(waitFor([&] { return google.targets().size() == 4 && !state.paging.nextPage[1]; }));
    // Baidu's links wait for the progress tick to set idle slots going.
    clock.advance(CrawlEngine::TickMs);
    // All crawling has to be finished before the stop, so that the outstanding result page is the
    // one thing the end can be waiting for.
    ASSERT_TRUE(waitFor([&] { return state.pending().isEmpty() && allSlotsFree(); }));
    ASSERT_EQ(google.targets().size(), 4u);
    ASSERT_TRUE(state.paging.jobRunning[0]);

    commands.stop();
    EXPECT_TRUE(state.running()); // the end waits for the result page
    EXPECT_TRUE(crawl.endPending());
    // waitFor leaves the manual clock alone, so the state between the page's arrival and the
    // retried end can be seen here. Page 300 has been read, the position is 400, and the search
    // still counts as running until the clock moves.
    ASSERT_TRUE(waitFor([&] { return googlePage(state) == 400; }, 5000));
    clock.advance(CrawlEngine::EndRetryMs);
    ASSERT_FALSE(state.running());
    // The end moves the position over: it is saved for Continue and cleared from live paging. 400
    // and not 300, because the page that was on its way was still read.
    EXPECT_EQ(savedPage(state), 400);
    EXPECT_EQ(googlePage(state), -50);
    EXPECT_TRUE(state.pending().isEmpty());
    EXPECT_TRUE(crawl.continueEnabled());
    EXPECT_FALSE(keyword.progressVisible());

    // Nothing more is asked of the services once the search has ended.
    idle(500);
    clock.advance(KeywordSearch::RetryDelayMs);
    idle(100);
    EXPECT_EQ(google.targets(), googleTargets(0, 300));
    EXPECT_EQ(googlePage(state), -50);
    EXPECT_EQ(savedPage(state), 400);
    EXPECT_TRUE(crawl.continueEnabled());
    const QStringList before = state.addresses().rows();
    const auto baiduBefore = only(baidu.targets(), "/s?");

    ASSERT_TRUE(commands.continueSearch());
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_FALSE(state.paging.nextPage[1]); // Baidu is not asked again
    ASSERT_TRUE(waitForEnd());
    // Positions 0 to 300 from the first part and 400 to 1900 from the second. Page 300 was read
    // before the end and must not be asked for twice.
    auto expected = googleTargets(0, 300);
    const auto rest = googleTargets(400, 1900);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(google.targets(), expected);
    EXPECT_EQ(only(baidu.targets(), "/s?"), baiduBefore); // Baidu is not asked again
    for (const auto &path : targetPaths(0, 1900, {300}))
        EXPECT_EQ(targetSite.hits(path), 1) << path;
    // The addresses of the stopped search stay, the new ones join them.
    const QStringList after = state.addresses().rows();
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(after.mid(0, before.size()), before);
    // 38 addresses from Google's links, since position 300 has none, and 20 from Baidu.
    EXPECT_EQ(after.size(), 58);
    EXPECT_EQ(savedPage(state), -50);
    EXPECT_FALSE(crawl.continueEnabled());
}

TEST_F(KeywordSearchTest, StopDuringTheRetryPauseKeepsTheSavedPosition)
{
    serveAllPages();
    serveBaiduWithoutLinks();
    google.addTarget(googleTarget(200), "");
    ASSERT_TRUE(commands.start());
    // Waits until the first empty answer for position 200 has been handled and all other work is
    // done. The retry pause is then the only thing left open when the stop comes.
    ASSERT_TRUE(waitFor([&] {
        return googleEnds(googleTarget(200)) == 1 && !state.paging.nextPage[1] &&
               state.pending().isEmpty() && allSlotsFree();
    }));
    commands.stop();
    ASSERT_TRUE(waitForEnd());
    // The page at 200 was never read whole, so that position itself is saved and not the one after
    // it.
    EXPECT_EQ(savedPage(state), 200);
    EXPECT_TRUE(crawl.continueEnabled());

    // The pause runs out after the end: no request, and the end stays as it was.
    clock.advance(KeywordSearch::RetryDelayMs);
    idle(300);
    EXPECT_EQ(googleStarts(googleTarget(200)), 1);
    EXPECT_EQ(savedPage(state), 200);
    EXPECT_TRUE(crawl.continueEnabled());

    ASSERT_TRUE(commands.continueSearch());
    // Continue asks for the saved position again at once. The count of 2 includes the try made
    // before the stop.
    ASSERT_TRUE(waitFor([&] { return googleStarts(googleTarget(200)) == 2; }));
    commands.stop();
}

// Settings as the user makes them, and the first request that each service must receive for them.
struct RequestCase
{
    const char *name;
    const char *keyword;
    const char *extra;
    // Language and country are indexes into the selectors; -1 stands for no selection, which
    // differs from index 0.
    int language; // selector index
    int country;
    const char *google;
    const char *baidu;
};

class RequestTest : public KeywordSearchTest, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(RequestTest, FirstResultPagesAreAskedForWithQueryLanguageAndCountry)
{
    const RequestCase &c = GetParam();
    state.settings().setKeyword(QString::fromUtf8(c.keyword));
    state.settings().setExtraKeyword(QString::fromUtf8(c.extra));
    state.settings().setLanguageIndex(c.language);
    state.settings().setCountryIndex(c.country);
    ASSERT_TRUE(commands.start());
    // Only the first request to each service is compared, so the test doesn't wait for paging and
    // stops the search as soon as both have arrived.
    ASSERT_TRUE(waitFor([&] { return !google.targets().empty() && !baidu.targets().empty(); }));
    EXPECT_EQ(google.targets().front(), c.google);
    EXPECT_EQ(baidu.targets().front(), c.baidu);
    commands.stop();
}

// Language indexes 33 and 6 both give lang_es. The bar between two countries is sent as %7C, and a
// percent sign typed by the user as %25, while a typed plus stays a plus. Chinese keywords reach
// Google in UTF-8 with three bytes a character, and Baidu in GB2312 with two.
INSTANTIATE_TEST_SUITE_P(
    Queries, RequestTest,
    ::testing::Values(
        RequestCase{"AnyLanguageAnyCountry", "mail", "", 0, 0,
                    "/search?q=mail&num=100&hl=en&lr=%20&start=0&sa=N&filter=0&cr=",
                    "/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=mail+mail&pn=0&cl=3"},
        RequestCase{"SpanishGreatBritain", "mail", "", 33, 11,
                    "/search?q=mail&num=100&hl=en&lr=lang_es&start=0&sa=N&filter=0"
                    "&cr=countryUK%7CcountryGB",
                    "/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=mail+mail&pn=0&cl=3"},
        RequestCase{"OtherSpanishUnitedKingdom", "mail", "", 6, 29,
                    "/search?q=mail&num=100&hl=en&lr=lang_es&start=0&sa=N&filter=0&cr=countryUK",
                    "/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=mail+mail&pn=0&cl=3"},
        RequestCase{"ChineseKeywordsWithSpace", "邮件 列表", "a+b%", 26, 6,
                    "/search?q=%E9%82%AE%E4%BB%B6%20%E5%88%97%E8%A1%A8+a+b%25&num=100&hl=en"
                    "&lr=lang_zh-CN&start=0&sa=N&filter=0&cr=countryCN",
                    "/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=%D3%CA%BC%FE%20%C1%D0%B1%ED+a+b%25"
                    "+mail&pn=0&cl=3"},
        RequestCase{"NothingSelected", "mail", "", -1, -1,
                    "/search?q=mail&num=100&hl=en&lr=&start=0&sa=N&filter=0&cr=",
                    "/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=mail+mail&pn=0&cl=3"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeywordSearchTest, EmptyKeywordIsRefusedByStartAndContinue)
{
    // The extra keyword is set and the main one is not, which shows that the extra one alone isn't
    // enough.
    state.settings().setKeyword(QString());
    state.settings().setExtraKeyword(QStringLiteral("mail"));
    EXPECT_FALSE(commands.start());
    // A saved position gives Continue something to take up, so its refusal can only be due to the
    // keyword.
    state.saved.mainPosition = 300;
    EXPECT_FALSE(commands.continueSearch());
    const QString needKeyword = QStringLiteral("请输入关键字以便搜索！");
    EXPECT_EQ(prompter.messages, (QStringList{needKeyword, needKeyword}));
    EXPECT_EQ(prompter.lastFocus, InputField::Keyword);
    EXPECT_FALSE(state.running());
    idle(300);
    EXPECT_TRUE(jobs.started.isEmpty());
}

// The paging loop walks each service from its first page to its last, each page followed by
// its successor.
TEST(ResultSources, NumberTheirPagesAsTheirServicesCount)
{
    // No request is made in this test; the readers' page numbers are asked for directly. The
    // second value says whether the meta-search is to be used alone.
    const MetaSearchConfig config{QStringLiteral("http://127.0.0.1:1/"), false};
    const GoogleSource google;
    const BaiduSource baidu;
    const MetaSearchSource meta(config);
    // Lists the expected pages with both ends included, independently of the sources: 0 to 1900 by
    // 100 gives 20, 0 to 900 gives 10 and 1 to 10 by 1 gives 10.
    const auto steps = [](qint64 from, qint64 to, qint64 step) {
        std::vector<qint64> pages;
        for (qint64 page = from; page <= to; page += step)
            pages.push_back(page);
        return pages;
    };
    const struct
    {
        const ResultSource *source;
        std::vector<qint64> pages;
    } cases[] = {
        {&google, steps(0, 1900, 100)},
        {&baidu, steps(0, 900, 100)},
        {&meta, steps(1, 10, 1)},
    };
    for (const auto &c : cases) {
        // The loop ends only if pageAfter goes past lastPage at the end of the walk. A source that
        // repeated a page would keep it running for ever.
        std::vector<qint64> walked;
        for (qint64 page = c.source->firstPage(); page <= c.source->lastPage();
             page = c.source->pageAfter(page))
            walked.push_back(page);
        EXPECT_EQ(walked, c.pages) << c.source->name().toStdString();
    }
    // Google's incomplete pages are asked for again, up to three times. With no retries the other
    // two get a single request for each page.
    EXPECT_EQ(google.retries(), 3);
    EXPECT_EQ(baidu.retries(), 0);
    EXPECT_EQ(meta.retries(), 0);
}

// What each service's reading makes of its pages: refusals, pages to ask for again, the links
// to fetch and the end of paging.
TEST(ResultSources, ReadTheirPages)
{
    const MetaSearchConfig config{QStringLiteral("http://127.0.0.1:1/"), false};
    const GoogleSource google;
    const BaiduSource baidu;
    const MetaSearchSource meta(config);
    // A default outcome is a successful fetch; the other two are an HTTP error with a page and a
    // failure without one.
    const FetchOutcome ok;
    const FetchOutcome notFound{FetchFailure::Http4xx, 404, {}};
    const FetchOutcome refused{FetchFailure::Refused, 0, {}};
    const QUrl moved(QStringLiteral("http://127.0.0.1/s?moved"));
    // Complete decides whether a page is asked for again, so a refused page counts as complete: it
    // must end paging, not start retries. A failed Baidu page is complete too and paging moves on,
    // while a meta-search without an answer is not. The ftp link among the JSON results is
    // dropped. Baidu's list of links stays empty because its pages are scanned instead, with
    // pageUrl as the base.
    const struct
    {
        const char *name;
        const ResultSource &source;
        FetchOutcome outcome;
        QUrl finalUrl;
        QByteArray body;
        Refusal refusal;
        bool complete;
        bool lastPage;
        QStringList links;
    } cases[] = {
        {"GoogleResults",
         google,
         ok,
         {},
         "<html><a href=http://a.example/x>a</a></HTML>",
         Refusal::None,
         true,
         false,
         {"http://a.example/x"}},
        {"GoogleCutOffGivesNothing",
         google,
         ok,
         {},
         "<html><a href=http://a.example/x>a</a>",
         Refusal::None,
         false,
         false,
         {}},
        {"GoogleErrorPageIsStillRead",
         google,
         notFound,
         {},
         "<html><a href=http://a.example/>a</a></html>",
         Refusal::None,
         true,
         false,
         {"http://a.example/"}},
        {"GoogleRefusalGivesNothing",
         google,
         {FetchFailure::Http4xx, 429, {}},
         {},
         "<html><a href=http://a.example/>a</a></html>",
         Refusal::TooManyRequests,
         true,
         false,
         {}},
        {"BaiduFailedPageStillMovesOn", baidu, refused, {}, "", Refusal::None, true, false, {}},
        {"BaiduSecurityCheck",
         baidu,
         ok,
         QUrl("http://127.0.0.1/x/captcha/y"),
         "",
         Refusal::SecurityCheck,
         true,
         false,
         {}},
        {"MetaResults",
         meta,
         ok,
         {},
         "{\"results\":[{\"url\":\"http://a.example/\"},{\"url\":\"ftp://b.example/\"}]}",
         Refusal::None,
         true,
         false,
         {"http://a.example/"}},
        {"MetaNoResultsIsTheLastPage",
         meta,
         ok,
         {},
         "{\"results\":[]}",
         Refusal::None,
         true,
         true,
         {}},
        {"MetaJsonOff",
         meta,
         {FetchFailure::Http4xx, 403, {}},
         {},
         "{\"results\":[]}",
         Refusal::JsonDisabled,
         true,
         false,
         {}},
        {"MetaUnavailable",
         meta,
         {FetchFailure::Http5xx, 503, {}},
         {},
         "",
         Refusal::Unavailable,
         true,
         false,
         {}},
        {"MetaNoAnswer", meta, refused, {}, "", Refusal::None, false, false, {}},
        {"MetaNotJson", meta, ok, {}, "<html></html>", Refusal::NotJson, true, false, {}},
    };
    for (const auto &c : cases) {
        // Reading needs the body, the outcome and the final URL together, since each can carry a
        // mark: the missing closing tag, the status, or the path a redirect led to.
        const PageReading reading = c.source.read({c.body, c.outcome, c.finalUrl});
        EXPECT_EQ(reading.refusal, c.refusal) << c.name;
        EXPECT_EQ(reading.complete, c.complete) << c.name;
        EXPECT_EQ(reading.lastPage, c.lastPage) << c.name;
        EXPECT_EQ(reading.links, c.links) << c.name;
    }
    // A scanned page's links lead from where it came, or from the service's front page.
    EXPECT_EQ(baidu.read({"<html></html>", ok, moved}).pageUrl, moved);
    EXPECT_EQ(baidu.read({"<html></html>", ok, {}}).pageUrl,
              QUrl(u"http://"_qs + baiduHost() + u'/'));
}

TEST(ResultPageRefusal, TellsTheRefusalsFromTheirMarks)
{
    const QUrl plain(QStringLiteral("http://127.0.0.1/search?q=mail"));
    // The marks are the status, the final URL and the page's text. A 404 is no refusal, while 429
    // and 503 are. "sorry" counts only as the first part of the path, but "captcha" counts deeper
    // in it too. The title of the security check has to be known in both encodings.
    const struct
    {
        const char *name;
        int status;
        QUrl finalUrl;
        QByteArray page;
        Refusal expected;
    } cases[] = {
        {"Results", 200, plain, "<html><a href=http://example.org/>x</a></html>", Refusal::None},
        {"ErrorPageOfAnotherKind", 404, plain, "<html>not here</html>", Refusal::None},
        {"TooManyRequests", 429, plain, "<html>slow down</html>", Refusal::TooManyRequests},
        {"Unavailable", 503, plain, "", Refusal::Unavailable},
        {"SorryPage", 200, QUrl("http://127.0.0.1/sorry/index?continue=x"), "<html>unusual</html>",
         Refusal::Captcha},
        {"SorryOnlyAtTheStart", 200, QUrl("http://127.0.0.1/search/sorry/"), "<html></html>",
         Refusal::None},
        {"WappassHost", 200, QUrl("https://wappass.example.com/static/captcha/tuxing.html"), "",
         Refusal::SecurityCheck},
        {"CaptchaPath", 200, QUrl("http://127.0.0.1/x/captcha/y"), "", Refusal::SecurityCheck},
        {"SecurityCheckTitleUtf8", 200, plain,
         "<html><title>\xe7\x99\xbe\xe5\xba\xa6\xe5\xae\x89\xe5\x85\xa8\xe9\xaa\x8c\xe8\xaf\x81"
         "</title></html>",
         Refusal::SecurityCheck},
        {"SecurityCheckTitleGbk", 200, plain,
         "<title>\xb0\xd9\xb6\xc8\xb0\xb2\xc8\xab\xd1\xe9\xd6\xa4</title>", Refusal::SecurityCheck},
        {"EnableJavaScript", 200, plain,
         "<meta http-equiv=refresh content=\"0;url=/httpservice/retry/enablejs?sei=1\">",
         Refusal::JavaScriptOnly},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resultPageRefusal(c.status, c.finalUrl, c.page), c.expected) << c.name;
}

namespace {

// The search with reports and messages recorded, and a fake meta-search service beside the
// two others.
class RefusalTest : public KeywordSearchTest
{
protected:
    RefusalTest()
    {
        QObject::connect(&crawl, &CrawlEngine::failureReported,
                         [this](const QString &text) { reports << text; });
        // Twenty seconds on the engine's clock, which runToEnd passes in about two seconds of real
        // time.
        state.settings().setTimeoutSeconds(20);
    }

    // Google pages with nothing to crawl, so that paging alone decides when the search ends.
    void serveGoogleWithoutLinks()
    {
        // The pages are complete, so all 20 positions are asked for one after the other without a
        // single retry.
        for (int p = 0; p <= 1900; p += 100)
            google.addTarget(googleTarget(p), "<html><body>nothing</body></html>");
    }

    void useMetaSearch(bool only)
    {
        // With only set, neither Google nor Baidu is asked. The service's address is its origin
        // with a closing slash.
        keyword.setMetaSearch({QString::fromStdString(searx.origin() + "/"), only});
    }

    static std::string searxTarget(int page)
    {
        return "/search?q=mail&format=json&pageno=" + std::to_string(page);
    }

    // Runs the search to its end with the engine's clock moving ten times as fast as real
    // time, so that answer timeouts and retry pauses pass while real fetches stay well inside
    // theirs.
    bool runToEnd()
    {
        commands.start();
        return runOn();
    }
    // The same for a search that runs already.
    bool runOn()
    {
        QElapsedTimer timer;
        timer.start();
        qint64 shown = 0;
        while (state.running() && timer.elapsed() < WaitMs) {
            serveEvents();
            const qint64 now = timer.elapsed();
            clock.advance((now - shown) * 10);
            shown = now;
        }
        return !state.running();
    }

    TestSite searx;
    QStringList reports;
};

// One way for a service to refuse its first page, with the reason the user must be told.
struct RefusalCase
{
    const char *name;
    bool baidu; // which service refuses
    // Sets up the refusal at the given site for the target of its first page, including any page a
    // redirect leads to.
    std::function<void(TestSite &site, const std::string &target)> serve;
    const char *reason;
};

class ServiceRefusalTest : public RefusalTest, public ::testing::WithParamInterface<RefusalCase>
{
protected:
    // The longest timeout: at ten times real time a refusal that comes through a redirect
    // still has five seconds on a busy machine before its page would be asked for again.
    ServiceRefusalTest() { state.settings().setTimeoutSeconds(Settings::MaxTimeout); }
};

// The title marks the refusal; the link is there to be caught. If the page were harvested all the
// same, /go/refused.htm would be hit and its address would appear in the list.
const char SecurityTitle[] =
    "<html><head><title>\xe7\x99\xbe\xe5\xba\xa6\xe5\xae\x89\xe5\x85\xa8\xe9\xaa\x8c\xe8\xaf\x81"
    "</title></head><body><a href=\"/go/refused.htm\">x</a></body></html>";
const char EnableJs[] = "<html><head><meta http-equiv=\"refresh\" "
                        "content=\"0;url=/httpservice/retry/enablejs?sei=1\"></head>"
                        "<body><a href=\"/go/refused.htm\">x</a></body></html>";

} // namespace

// A refused page is not harvested and ends its service's paging at once; the user hears once
// which service refused and why, the other service goes on, and the search ends by itself.
TEST_P(ServiceRefusalTest, EndsThatServicesPagingAndIsToldOnce)
{
    const RefusalCase &c = GetParam();
    serveGoogleWithoutLinks();
    serveBaiduWithoutLinks();
    TestSite &refusing = c.baidu ? baidu : google;
    c.serve(refusing, c.baidu ? baiduTarget(0) : googleTarget(0));
    refusing.add("/go/refused.htm", addressPage("refused@baidu.example.org"));
    ASSERT_TRUE(runToEnd());

    const std::string service = c.baidu ? "Baidu" : "Google";
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    EXPECT_EQ(reports.first(),
              QStringLiteral("搜索服务 %1 拒绝了请求：%2")
                  .arg(QString::fromStdString(service), QString::fromUtf8(c.reason)));
    // Asked once (and, after a redirect, where it led), never again. Counted as the search
    // asked, not as the server saw: the network layer may send a request twice when the server
    // drops a kept connection under it.
    const QString refusingPath =
        QString::fromStdString(refusing.origin()) + QLatin1String(c.baidu ? "/s?" : "/search?");
    EXPECT_EQ(std::count_if(jobs.started.cbegin(), jobs.started.cend(),
                            [&](const QString &url) { return url.startsWith(refusingPath); }),
              1)
        << jobs.started.join('\n').toStdString();
    EXPECT_GE(refusing.hits(c.baidu ? "/s" : "/search"), 1);
    EXPECT_EQ(refusing.hits("/go/refused.htm"), 0);
    EXPECT_FALSE(state.addresses().rows().contains("refused@baidu.example.org"));
    // The other service went on to its last page.
    if (c.baidu)
        EXPECT_EQ(google.hits("/search"), 20);
    else
        EXPECT_EQ(baidu.hits("/s"), 10);
    // Results came from the other service, so the plain end applies.
    EXPECT_TRUE(crawl.endFailure().isEmpty());
    EXPECT_NE(keyword.sourceStatus(c.baidu ? Service::Baidu : Service::Google).refusal,
              Refusal::None);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ServiceRefusalTest,
    ::testing::Values(
        RefusalCase{"GoogleTooManyRequests", false,
                    [](TestSite &s, const std::string &t) {
                        // The page also carries the JavaScript mark, but the reason told has to be
                        // that of the status. The Baidu case with 429 does the same with the
                        // security title.
                        s.addTarget(t, TestSite::Page::withStatus(EnableJs, 429));
                    },
                    "请求太多（HTTP 429）"},
        RefusalCase{"GoogleUnavailable", false,
                    [](TestSite &s, const std::string &t) {
                        s.addTarget(t, TestSite::Page::withStatus("<html></html>", 503));
                    },
                    "服务不可用（HTTP 503），这是它对程序的回答"},
        RefusalCase{"GoogleSorry", false,
                    [](TestSite &s, const std::string &t) {
                        // The first answer itself has no mark of a refusal. It shows in the final
                        // URL after the redirect, whose path begins with "sorry".
                        s.addTarget(t, TestSite::Page::redirect("/sorry/index?continue=1"));
                        s.add("/sorry/index", "<html>unusual traffic <a href=/go/refused.htm>"
                                              "x</a></html>");
                    },
                    "它发现了异常流量，要求输入验证码"},
        RefusalCase{"GoogleEnableJs", false,
                    [](TestSite &s, const std::string &t) { s.addTarget(t, EnableJs); },
                    "它只要求启用 JavaScript"},
        RefusalCase{"BaiduSecurityCheck", true,
                    [](TestSite &s, const std::string &t) { s.addTarget(t, SecurityTitle); },
                    "它要求通过安全验证"},
        RefusalCase{"BaiduCaptchaRedirect", true,
                    [](TestSite &s, const std::string &t) {
                        s.addTarget(t, TestSite::Page::redirect("/x/captcha/check"));
                        s.add("/x/captcha/check", SecurityTitle);
                    },
                    "它要求通过安全验证"},
        RefusalCase{"BaiduTooManyRequests", true,
                    [](TestSite &s, const std::string &t) {
                        s.addTarget(t, TestSite::Page::withStatus(SecurityTitle, 429));
                    },
                    "请求太多（HTTP 429）"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RefusalTest, ASearchThatEverySourceRefusedSaysSo)
{
    google.addTarget(googleTarget(0), TestSite::Page::withStatus("<html></html>", 429));
    baidu.addTarget(baiduTarget(0), SecurityTitle);
    ASSERT_TRUE(runToEnd());
    // One report for each service, but a single message box at the end, which must name both.
    EXPECT_EQ(reports.size(), 2);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().startsWith(
        QStringLiteral("所有搜索服务都拒绝了程序的请求，所以没有找到结果。")))
        << prompter.messages.first().toStdString();
    EXPECT_TRUE(prompter.messages.first().contains(QStringLiteral("Google")));
    EXPECT_TRUE(prompter.messages.first().contains(QStringLiteral("Baidu")));
    // One request to each: a refusal is not retried, even when no other service is left.
    EXPECT_EQ(google.totalHits() + baidu.totalHits(), 2);
}

TEST_F(RefusalTest, StopSendsNoFurtherResultPageRequest)
{
    serveAllPages();
    // Both first pages are still on their way when Stop comes.
    google.addTarget(googleTarget(0), TestSite::Page::slow("<html><body></body></html>", 400));
    // Both answers are complete pages, so without the stop each would lead to a request for
    // position 100. They arrive while the end is pending and must not.
    baidu.addTarget(baiduTarget(0), TestSite::Page::slow("<html><body></body></html>", 400));
    commands.start();
    ASSERT_TRUE(waitFor([&] { return state.paging.jobRunning[0] && state.paging.jobRunning[1]; }));
    commands.stop();
    ASSERT_TRUE(waitForEnd());
    idle(600);
    EXPECT_EQ(google.targets(), std::vector<std::string>{googleTarget(0)});
    EXPECT_EQ(baidu.targets(), std::vector<std::string>{baiduTarget(0)});
}

// Google's page never comes: each try is given up after the request timeout, the bounded
// retries follow, and the user hears once that it does not answer.
TEST_F(RefusalTest, AServiceThatNeverAnswersIsGivenUpInTheUsersTime)
{
    serveBaiduWithoutLinks();
    google.addTarget(googleTarget(0), TestSite::Page::answeredAfter("<html></html>", "/never"));
    // Four tries of 20 seconds and three pauses of three seconds make about 89 seconds on the
    // engine's clock. At ten times real speed that is some nine seconds, inside the bound of 15. A
    // longer timeout setting or more retries would have to be checked against this.
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(google.hits("/search"), 1 + GoogleSource::Retries);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first(), QStringLiteral("搜索服务 Google 无法访问：在规定时间内没有回应"));
    EXPECT_EQ(baidu.hits("/s"), 10);
}

TEST_F(RefusalTest, MetaSearchResultsAreCrawledAndItsPagingEnds)
{
    const std::string t = targetSite.origin();
    // Three pages with two web links each give the six crawled pages and six addresses expected
    // below.
    for (int page = 1; page <= 3; ++page) {
        std::string body = "{\"query\":\"mail\",\"results\":[";
        for (int i = 0; i < 2; ++i) {
            const std::string n = std::to_string(page) + "_" + std::to_string(i);
            targetSite.add("/m/" + n + ".htm", addressPage("m" + n + "@target.example.org"));
            body += (i ? "," : "") + std::string("{\"url\":\"") + t + "/m/" + n +
                    ".htm\",\"title\":\"x\"}";
        }
        // Ends the list with an address that isn't fetched over the web. It must be passed over
        // without a report and without counting as a result.
        body += ",{\"url\":\"ftp://example.org/file\"}]}";
        searx.addTarget(searxTarget(page), body);
    }
    // An empty list of results ends paging here, so page 5 is not asked for although the source
    // counts up to 10.
    searx.addTarget(searxTarget(4), "{\"results\":[]}");
    useMetaSearch(true);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(searx.targets(), (std::vector<std::string>{searxTarget(1), searxTarget(2),
                                                         searxTarget(3), searxTarget(4)}));
    EXPECT_EQ(google.totalHits() + baidu.totalHits(), 0);
    EXPECT_EQ(state.addresses().size(), 6);
    EXPECT_EQ(targetSite.totalHits(), 6);
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(RefusalTest, MetaSearchAnswersThatAreNoResultsAreTold)
{
    const struct
    {
        const char *name;
        TestSite::Page answer;
        const char *reason;
    } cases[] = {
        {"JsonOff", TestSite::Page::withStatus("<html>forbidden</html>", 403),
         "它没有开启 JSON 输出（HTTP 403）"},
        {"TooMany", TestSite::Page::withStatus("{}", 429), "请求太多（HTTP 429）"},
        {"Html", TestSite::Page::withStatus("<html><body>results</body></html>", 200),
         "它的回答不是 JSON"},
        {"CutShort", TestSite::Page::withStatus("{\"results\":[{\"url\":\"http://exa", 200),
         "它的回答不是 JSON"},
    };
    useMetaSearch(true);
    // All cases run in one fixture, each as a new search, so reports and messages are cleared and
    // the hits are counted as a difference. A refusal in one search must not keep the next from
    // asking the service again.
    for (const auto &c : cases) {
        reports.clear();
        prompter.messages.clear();
        searx.addTarget(searxTarget(1), c.answer);
        const int before = searx.totalHits();
        ASSERT_TRUE(runToEnd()) << c.name;
        // JSON that is cut short counts as an answer of the wrong kind and not as an incomplete
        // page, so it isn't asked for again.
        EXPECT_EQ(searx.totalHits() - before, 1) << c.name;
        const QString told =
            QStringLiteral("搜索服务 SearXNG 拒绝了请求：%1").arg(QString::fromUtf8(c.reason));
        EXPECT_EQ(reports, QStringList{told}) << c.name;
        ASSERT_EQ(prompter.messages.size(), 1) << c.name;
        // The closing message repeats the report word for word at its end, so a change to the
        // wording of one has to keep the two alike.
        EXPECT_TRUE(prompter.messages.first().endsWith(told)) << c.name;
    }
}

// Each result page is asked with the timeout set when it is asked for, and with the fetcher's
// own body limit: a service's page is read only when it came whole.
TEST_F(KeywordSearchTest, ResultPagesAreAskedWithTheTimeoutSetWhenAsked)
{
    serveAllPages();
    ASSERT_TRUE(state.settings().setTimeoutSeconds(15));
    ASSERT_TRUE(commands.start());
    ASSERT_TRUE(waitFor([&] { return googleEnds(googleTarget(0)) == 1; }));
    ASSERT_TRUE(state.settings().setTimeoutSeconds(40));
    ASSERT_TRUE(waitForEnd());
    ASSERT_GT(jobs.limits.size(), 2);
    // Result pages keep their own body limit, whatever the page limit is.
    const qsizetype resultLimit = fetch::DefaultPageLimitMiB * fetch::MiB;
    EXPECT_EQ(jobs.limits.first(), qMakePair(15, resultLimit));
    EXPECT_EQ(jobs.limits.last(), qMakePair(40, resultLimit));
}

// The fetch helper died again soon after it was restarted: the search ends at once, without
// waiting for the result page it held and without blaming the service, and Continue takes up
// Google's paging where it stood.
TEST_F(KeywordSearchTest, FetchHelperThatKeepsStoppingEndsTheSearchAtOnce)
{
    serveAllPages();
    serveBaiduWithoutLinks();
    // Held back far longer than the test takes, so the page cannot arrive and save the search from
    // having to drop it.
    google.addTarget(googleTarget(100), TestSite::Page::slow("<html></html>", 5000));
    QStringList told;
    QObject::connect(&crawl, &CrawlEngine::failureReported,
                     [&](const QString &text) { told << text; });
    int ends = 0;
    QObject::connect(&crawl, &CrawlEngine::searchEnded, [&] { ++ends; });
    ASSERT_TRUE(commands.start());
    ASSERT_TRUE(
        waitFor([&] { return google.targets().size() == 2 && state.paging.jobRunning[0]; }));

    // A first restart is told to the user but the search goes on; only the second call ends it.
    crawl.fetchHelperRestarted();
    EXPECT_TRUE(state.running());
    crawl.fetchHelperKeepsStopping();
    // Checked without serving events or moving the clock: the end comes within the call and is not
    // put off as it is after a stop with a result page on its way.
    EXPECT_FALSE(state.running());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(told, (QStringList{fetchHelperRestartedText(), fetchHelperKeepsStoppingText()}));
    EXPECT_TRUE(crawl.endFailure().isEmpty());
    // The page at 100 was asked for but not read, so Continue has to begin with it again.
    EXPECT_EQ(savedPage(state), 100);
    EXPECT_TRUE(crawl.continueEnabled());
    idle(300);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(googleStarts(googleTarget(100)), 1);
    // The dropped job delivers no end and no retry follows it, and the count of searchEnded stays
    // at one even after more events.
    EXPECT_EQ(googleEnds(googleTarget(100)), 0);
}

namespace {

const char BraveKey[] = "BSA-test-key-0042";

// A fake Brave Search API beside the other services, with a key set.
class BraveTest : public RefusalTest
{
protected:
    BraveTest()
    {
        BraveConfig config;
        config.key = QString::fromLatin1(BraveKey);
        config.endpoint = QString::fromStdString(brave.origin() + "/res/v1/web/search");
        keyword.setBrave(config);
    }

    static std::string braveTarget(int offset, const std::string &selectors = {})
    {
        return "/res/v1/web/search?q=mail&count=20&offset=" + std::to_string(offset) + selectors;
    }

    // An answer with links to two pages of the target site, each with an address.
    std::string resultsAt(int offset)
    {
        std::string body = R"({"type":"search","web":{"type":"search","results":[)";
        for (int i = 0; i < 2; ++i) {
            const std::string n = std::to_string(offset) + "_" + std::to_string(i);
            targetSite.add("/b/" + n + ".htm", addressPage("b" + n + "@target.example.org"));
            body += (i ? "," : "") + std::string(R"({"title":"x","url":")") + targetSite.origin() +
                    "/b/" + n + R"(.htm"})";
        }
        return body + R"(,{"url":"mailto:x@example.org"}]}})";
    }

    static std::vector<std::string> braveTargets(int from, int to)
    {
        std::vector<std::string> targets;
        for (int offset = from; offset <= to; ++offset)
            targets.push_back(braveTarget(offset));
        return targets;
    }

    int braveHits() const { return brave.hits("/res/v1/web/search"); }

    TestSite brave;
};

} // namespace

// Offsets 0 to 9, each asked once with the key and for JSON; every http(s) result is crawled
// as a result link of the search "Brave: mail".
TEST_F(BraveTest, PagesThroughOffsetsZeroToNineWithTheKeyAndCrawlsTheResults)
{
    for (int offset = 0; offset <= 9; ++offset)
        brave.addTarget(braveTarget(offset), resultsAt(offset));
    keyword.setSources(QList<Service>{Service::Brave});
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(brave.targets(), braveTargets(0, 9));
    EXPECT_EQ(brave.requestHeaders("X-Subscription-Token"), std::vector<std::string>(10, BraveKey));
    EXPECT_EQ(brave.requestHeaders("Accept"), std::vector<std::string>(10, "application/json"));
    EXPECT_EQ(google.totalHits() + baidu.totalHits(), 0);
    EXPECT_EQ(state.addresses().size(), 20);
    EXPECT_EQ(targetSite.totalHits(), 20);
    ASSERT_EQ(state.visited().size(), 20);
    for (qsizetype i = 0; i < state.visited().size(); ++i)
        EXPECT_EQ(state.visited().originAt(i), QStringLiteral("Brave: mail"));
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// The first answer without results is the last page asked; the selectors' codes go along
// where the API has them, and Baidu goes on beside it.
TEST_F(BraveTest, PagingEndsAtTheFirstPageWithoutResults)
{
    serveBaiduWithoutLinks();
    keyword.setSources(QList<Service>{Service::Baidu, Service::Brave});
    state.settings().setLanguageIndex(int(languageEntries().indexOf(QStringLiteral("德文"))));
    state.settings().setCountryIndex(int(countryEntries().indexOf(QStringLiteral("Germany"))));
    const std::string selectors = "&search_lang=de&country=DE";
    brave.addTarget(braveTarget(0, selectors), resultsAt(0));
    brave.addTarget(braveTarget(1, selectors), resultsAt(1));
    brave.addTarget(braveTarget(2, selectors), R"({"type":"search","query":{"original":"mail"}})");
    brave.addTarget(braveTarget(3, selectors), resultsAt(3));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(brave.targets(),
              (std::vector<std::string>{braveTarget(0, selectors), braveTarget(1, selectors),
                                        braveTarget(2, selectors)}));
    EXPECT_EQ(google.totalHits(), 0);
    EXPECT_EQ(baidu.hits("/s"), 10);
    EXPECT_EQ(targetSite.totalHits(), 4);
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

// At most one request a second on the engine's clock: the next page waits for it, however
// soon the answer came.
TEST_F(BraveTest, AsksAtMostOnceASecond)
{
    for (int offset = 0; offset <= 9; ++offset)
        brave.addTarget(braveTarget(offset), R"({"web":{"results":[{"url":"ftp://x/"}]}})");
    keyword.setSources(QList<Service>{Service::Brave});
    ASSERT_TRUE(commands.start());
    for (int asked = 1; asked <= 3; ++asked) {
        ASSERT_TRUE(waitFor([&] { return braveHits() == asked && !state.paging.jobRunning[3]; }));
        idle(100);
        clock.advance(BraveSource::PaceMs - 1);
        idle(150);
        EXPECT_EQ(braveHits(), asked);
        clock.advance(1);
    }
    ASSERT_TRUE(waitFor([&] { return braveHits() == 4; }));
    commands.stop();
    ASSERT_TRUE(waitForEnd());
}

// A 429 is waited out once, for as long as Retry-After says; a second one ends Brave's paging
// and says so once, while the other services go on.
TEST_F(BraveTest, ARateLimitIsWaitedOutOnceThenTheSourceStops)
{
    serveGoogleWithoutLinks();
    serveBaiduWithoutLinks();
    brave.addTarget(braveTarget(0), TestSite::Page::withHeader(429, "Retry-After", "5"));
    ASSERT_TRUE(commands.start());
    ASSERT_TRUE(waitFor([&] { return braveHits() == 1 && !state.paging.jobRunning[3]; }));
    idle(100);
    clock.advance(4999);
    idle(150);
    EXPECT_EQ(braveHits(), 1);
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    clock.advance(1);
    ASSERT_TRUE(waitFor([&] { return braveHits() == 2 && !state.paging.jobRunning[3]; }));
    const QString told =
        QStringLiteral("Brave Search API 的请求次数或额度已用完（HTTP 429），这次搜索不再询问它");
    ASSERT_TRUE(waitFor([&] { return reports.contains(told); }));
    ASSERT_TRUE(runOn());
    EXPECT_EQ(braveHits(), 2);
    EXPECT_EQ(reports, QStringList{told});
    EXPECT_EQ(baidu.hits("/s"), 10);
}

// Each way the API can fail is told once in its own words; Brave stops, Baidu goes on, and a
// search in which Brave was the only source ends as one in which every source failed.
TEST_F(BraveTest, EachFailureIsToldOnceAndTheOthersGoOn)
{
    const struct
    {
        const char *name;
        std::vector<TestSite::Page> answers;
        int asked; // requests to the API
        const char *told;
    } cases[] = {
        {"Unauthorized",
         {TestSite::Page::withStatus(R"({"type":"ErrorResponse"})", 401)},
         1,
         "Brave Search API 拒绝了密钥"},
        {"Forbidden",
         {TestSite::Page::withStatus(R"({"type":"ErrorResponse"})", 403)},
         1,
         "Brave Search API 拒绝了密钥"},
        // The month's quota is gone: nothing to wait for in this search.
        {"QuotaUsedUp",
         {[] {
             TestSite::Page page =
                 TestSite::Page::withHeader(429, "X-RateLimit-Reset", "1, 1419704");
             page.headers.emplace_back("X-RateLimit-Remaining", "1, 0");
             return page;
         }()},
         1,
         "Brave Search API 的请求次数或额度已用完（HTTP 429），这次搜索不再询问它"},
        {"RateWithoutAWord",
         {TestSite::Page::withStatus("{}", 429)},
         2,
         "Brave Search API 的请求次数或额度已用完（HTTP 429），这次搜索不再询问它"},
        {"ServerError",
         {TestSite::Page::withStatus("<html>oops</html>", 502)},
         1 + BraveSource::Retries,
         "搜索服务 Brave 无法访问：服务器回答 HTTP 502 Bad Gateway"},
        {"WrongShape",
         {TestSite::Page::withStatus(R"({"web":{"results":7}})", 200)},
         1,
         "搜索服务 Brave 拒绝了请求：它的回答不是预期格式的 JSON"},
        {"CutShort",
         {TestSite::Page::withStatus(R"({"web":{"results":[{"url":"http://a.ex)", 200)},
         1,
         "搜索服务 Brave 拒绝了请求：它的回答不完整（JSON 被截断）"},
    };
    serveGoogleWithoutLinks();
    serveBaiduWithoutLinks();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool alone : {false, true}) {
            reports.clear();
            prompter.messages.clear();
            keyword.setSources(alone ? QList<Service>{Service::Brave}
                                     : QList<Service>{Service::Baidu, Service::Brave});
            brave.addTarget(braveTarget(0), c.answers);
            const int braveBefore = braveHits();
            const int baiduBefore = baidu.hits("/s");
            ASSERT_TRUE(runToEnd());
            EXPECT_EQ(braveHits() - braveBefore, c.asked);
            EXPECT_EQ(baidu.hits("/s") - baiduBefore, alone ? 0 : 10);
            ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
            EXPECT_EQ(reports.first(), QString::fromUtf8(c.told));
            EXPECT_FALSE(reports.first().contains(QString::fromLatin1(BraveKey)));
            EXPECT_EQ(keyword.everySourceFailed(), alone);
            if (alone) {
                ASSERT_EQ(prompter.messages.size(), 1);
                EXPECT_TRUE(prompter.messages.first().contains(QString::fromUtf8(c.told)))
                    << prompter.messages.first().toStdString();
            } else {
                EXPECT_TRUE(crawl.endFailure().isEmpty());
            }
        }
    }
}

// By default Brave is asked when a key is set, beside Google and Baidu; without a key it is
// not, even when chosen.
TEST_F(BraveTest, IsAskedByDefaultOnceItHasAKey)
{
    serveGoogleWithoutLinks();
    serveBaiduWithoutLinks();
    brave.addTarget(braveTarget(0), R"({"web":{"results":[]}})");
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(braveHits(), 1);
    EXPECT_EQ(google.hits("/search"), 20);
    EXPECT_EQ(baidu.hits("/s"), 10);

    keyword.setBrave({});
    keyword.setSources(QList<Service>{Service::Brave, Service::Baidu});
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(braveHits(), 1);
    EXPECT_EQ(google.hits("/search"), 20);
    EXPECT_EQ(baidu.hits("/s"), 20);
}
