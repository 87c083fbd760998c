#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/sites.h"

#include "crawl/testjobs.h"
#include "crawl/testpages.h"
#include "fetch/rawserver.h"
#include "support/manualclock.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace trawl;
using trawl::test::InProcessJob;
using trawl::test::RawServer;
using trawl::test::RecordingPrompter;
using trawl::test::waitFor;

namespace {

using namespace std::chrono_literals;

// Lets the event loop run for a while: what should not happen has its chance to.
void settle(int ms = 300)
{
    waitFor([] { return false; }, ms);
}

std::string numbered(const char *prefix, int n, const char *suffix = "")
{
    std::string text = prefix;
    text += std::to_string(n);
    text += suffix;
    return text;
}

// The requests a server of this test had from this crawl: robots.txt and numbered pages. Tests
// run side by side, and a port one of them let go may be taken by this one while a late
// request of the other is still on its way to it.
std::vector<std::string> crawlRequests(const std::vector<std::string> &lines)
{
    std::vector<std::string> own;
    for (const std::string &line : lines) {
        const bool robots = line.rfind("GET /robots.txt ", 0) == 0;
        const bool page = line.rfind("GET /", 0) == 0 && line.size() > 5 &&
                          (std::isdigit(uchar(line[5])) ||
                           (line[5] == 'p' && line.size() > 6 && std::isdigit(uchar(line[6]))));
        if (robots || page)
            own.push_back(line);
    }
    return own;
}

// The end of a fetch, as the slots report it.
FetchOutcome answer(int status)
{
    return {failureOfStatus(status), status, {}};
}
const FetchOutcome TimedOut{FetchFailure::Timeout, 0, {}};
const FetchOutcome RefusedConnection{FetchFailure::Refused, 0, {}};

} // namespace

// How a site's room and pauses follow its answers: one fetch until it answers, the per-site
// limit after; a timeout narrows it to one and pauses it; two timeouts in a row silence it.
TEST(SiteSchedule, RoomFollowsTheAnswersAndTwoTimeoutsInARowSilenceASite)
{
    // s: a fetch starts; a: it ends with a page; e: with an error page; r: refused, no answer;
    // t: it times out.
    const struct
    {
        const char *name;
        const char *events;
        int room;
        bool paused;
        bool silent;
    } cases[] = {
        {"one at a time before an answer", "", 1, false, false},
        {"an answer opens the per-site limit", "sa", 6, false, false},
        {"and more keep it", "sasasasasasasasa", 6, false, false},
        {"an error page is an answer", "se", 6, false, false},
        {"a failure without an answer is none", "sr", 1, false, false},
        {"a timeout narrows the room and pauses", "sasasast", 1, true, false},
        {"two timeouts in a row", "stst", 1, true, true},
        {"an answer between them", "stsast", 1, true, false},
        {"a refusal between them is no answer", "stsrst", 1, true, true},
        {"an answer after a timeout opens it again", "stsasa", 6, true, false},
        // Six out at once time out together: one silence, and the one asked next decides.
        {"fetches out when it fell quiet", "sasasasasassssssstttttt", 1, true, false},
        {"the one asked after them", "sasasasasassssssstttttttst", 1, true, true},
    };
    constexpr int PerSite = 6;
    constexpr qint64 Now = 1'000'000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SiteSchedule sites;
        SiteSchedule::Site &site = sites.site("http://quiet.example:80");
        bool silenced = false;
        for (const char *e = c.events; *e; ++e) {
            switch (*e) {
            case 's':
                sites.started(site, Now);
                break;
            case 'a':
                silenced |= sites.ended(site, answer(200), Now);
                break;
            case 'e':
                silenced |= sites.ended(site, answer(503), Now);
                break;
            case 'r':
                silenced |= sites.ended(site, RefusedConnection, Now);
                break;
            case 't':
                silenced |= sites.ended(site, TimedOut, Now);
                break;
            }
        }
        EXPECT_EQ(SiteSchedule::room(site, PerSite), c.room);
        EXPECT_EQ(site.pausedUntilMs,
                  c.paused ? Now + SiteSchedule::QuietPauseSeconds * 1000 : qint64(0));
        EXPECT_EQ(site.silent, c.silent);
        EXPECT_EQ(silenced, c.silent);
    }
}

namespace {

// Pending rows and a schedule that looks along them, with the sites' states set by hand; the
// steps a look takes are done as the crawl does them.
struct LookFixture
{
    RowList pending;
    SiteSchedule sites;
    qint64 now = 1'000'000;
    int perSite = 2;
    bool robots = true;

    struct Result
    {
        QString fetched; // empty: none
        QStringList disallowed;
        QStringList unanswered;
        QStringList askedRobots;
    };

    static QString urlOf(int site, const QString &path)
    {
        // Site 0 writes its host in capitals and its port out: the same site as "s0.example".
        if (site == 0)
            return QStringLiteral("http://S0.EXAMPLE:80") + path;
        return QStringLiteral("http://s%1.example").arg(site) + path;
    }
    static QByteArray keyOf(int site) { return siteOf(urlOf(site, "/").toUtf8()); }

    // One look; the row it fetches leaves the list as a slot takes it.
    Result look()
    {
        Result result;
        sites.beginLook(pending, now, perSite, robots);
        for (;;) {
            const SiteSchedule::Step step = sites.nextStep();
            const qsizetype row = sites.lookRow();
            switch (step) {
            case SiteSchedule::Step::Fetch:
                result.fetched = pending.at(row);
                pending.removeAt(row);
                sites.rowLeft(row);
                return result;
            case SiteSchedule::Step::AskRobots:
                // Asked, as the crawl asks when a fetch of it can start.
                result.askedRobots << QString::fromLatin1(sites.lookSite()->key);
                sites.lookSite()->robots = SiteSchedule::Robots::Asked;
                break;
            case SiteSchedule::Step::Disallowed:
            case SiteSchedule::Step::Unanswered:
                (step == SiteSchedule::Step::Disallowed ? result.disallowed : result.unanswered)
                    << pending.at(row);
                pending.removeAt(row);
                sites.rowLeft(row);
                break;
            case SiteSchedule::Step::End:
                return result;
            }
        }
    }

    // The same look as a walk over every row, each row's site worked out afresh.
    Result expected() const
    {
        Result result;
        QStringList rows = pending.rows();
        for (qsizetype i = 0; i < rows.size();) {
            const QByteArray key = siteOf(rows[i].toUtf8());
            if (key.isEmpty()) {
                result.fetched = rows[i];
                return result;
            }
            const SiteSchedule::Site *site = sites.find(key);
            const bool disallowed = robots && site->robots == SiteSchedule::Robots::Known &&
                                    !site->rules.allows(robotsPathOf(rows[i].toUtf8()));
            if (site->silent) {
                (disallowed ? result.disallowed : result.unanswered) << rows.takeAt(i);
                continue;
            }
            if (robots && site->robots != SiteSchedule::Robots::Known) {
                if (site->robots == SiteSchedule::Robots::Unknown &&
                    !result.askedRobots.contains(QString::fromLatin1(key)))
                    result.askedRobots << QString::fromLatin1(key);
                ++i;
                continue;
            }
            if (SiteSchedule::readyAt(*site) > now || !SiteSchedule::hasRoom(*site, perSite)) {
                ++i;
                continue;
            }
            if (disallowed) {
                result.disallowed << rows.takeAt(i);
                continue;
            }
            result.fetched = rows[i];
            return result;
        }
        return result;
    }
};

void expectSame(const LookFixture::Result &got, const LookFixture::Result &want)
{
    EXPECT_EQ(got.fetched, want.fetched);
    EXPECT_EQ(got.disallowed, want.disallowed);
    EXPECT_EQ(got.unanswered, want.unanswered);
    EXPECT_EQ(got.askedRobots, want.askedRobots);
}

} // namespace

// Against a walk over every row: whatever the sites' states and however the rows come and go,
// a look takes the first row whose site is ready, and drops the same rows on the way.
TEST(SiteSchedule, ALookTakesTheFirstReadyRowAsAWalkOverEveryRowWould)
{
    const robots::Rules noX = robots::parse("User-agent: *\nDisallow: /x\n");
    for (const bool robots : {true, false}) {
        SCOPED_TRACE(robots ? "robots.txt obeyed" : "robots.txt ignored");
        LookFixture f;
        f.robots = robots;
        std::mt19937 random(robots ? 7 : 11);
        const auto chance = [&](int percent) {
            return int(random() % 100) < percent;
        };
        constexpr int Sites = 6;
        for (int s = 0; s < Sites; ++s)
            f.sites.site(LookFixture::keyOf(s));
        int serial = 0;
        const auto queue = [&] {
            const int site = int(random() % (Sites + 1)); // Sites: a row that is no web page
            const int rows = chance(10) ? 30 : 1 + int(random() % 4);
            for (int i = 0; i < rows; ++i) {
                const QString path =
                    QStringLiteral("/%1%2").arg(chance(20) ? "x" : "p").arg(++serial);
                f.pending.append(site == Sites ? QStringLiteral("mailto:a%1@b.example").arg(serial)
                                               : LookFixture::urlOf(site, path));
            }
        };
        for (int i = 0; i < 40; ++i)
            queue();
        for (int round = 0; round < 400 && !HasFailure(); ++round) {
            SCOPED_TRACE(round);
            for (int s = 0; s < Sites; ++s) {
                SiteSchedule::Site &site = f.sites.site(LookFixture::keyOf(s));
                if (site.silent || !chance(30))
                    continue;
                const int state = int(random() % 7);
                site.robots = state == 0   ? SiteSchedule::Robots::Unknown
                              : state == 1 ? SiteSchedule::Robots::Asked
                                           : SiteSchedule::Robots::Known;
                site.rules = chance(50) ? robots::Rules::allowAll() : noX;
                site.answers = int(random() % 3);
                site.running = state == 2 ? SiteSchedule::room(site, f.perSite) : 0;
                site.pausedUntilMs = state == 3 ? f.now + 1000 : 0;
                site.silent = state == 4 && chance(10);
            }
            if (chance(30))
                queue();
            if (chance(3) && !f.pending.isEmpty()) {
                // Rows put back at the front, as a stop or a 429 does.
                f.pending.prependRows({f.pending.rowAt(f.pending.size() - 1)});
                f.sites.forgetRows();
            }
            const LookFixture::Result want = f.expected();
            expectSame(f.look(), want);
        }
    }
}

// What bounds a look: the runs it passes, however long each is, and how far from the front it
// hands out a row. Rows queued for a silent site later fail as its first ones did.
TEST(SiteSchedule, ALookPassesEachWaitingSiteInOneStepWithinItsBounds)
{
    const struct
    {
        const char *name;
        int waitingRuns;
        int rowsEach;
        bool found;
    } cases[] = {
        {"ten sites of 300 rows each", 10, 300, true},
        {"as many runs as a look passes, less one", int(SiteSchedule::LookRuns) - 1, 1, true},
        {"as many runs as a look passes", int(SiteSchedule::LookRuns), 1, false},
        {"the ready row the last one reached", 1, int(SiteSchedule::ReachRows) - 1, true},
        {"the ready row one too far", 1, int(SiteSchedule::ReachRows), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LookFixture f;
        f.robots = false;
        // Two sites at their limit, taking turns run by run; then one that is ready.
        for (int s = 1; s <= 2; ++s)
            f.sites.started(f.sites.site(LookFixture::keyOf(s)), f.now);
        int serial = 0;
        for (int run = 0; run < c.waitingRuns; ++run) {
            for (int i = 0; i < c.rowsEach; ++i)
                f.pending.append(LookFixture::urlOf(1 + run % 2, numbered("/", ++serial).c_str()));
        }
        const QString ready = LookFixture::urlOf(3, "/ready");
        f.pending.append(ready);
        EXPECT_EQ(f.look().fetched, c.found ? ready : QString());
    }

    LookFixture f;
    SiteSchedule::Site &quiet = f.sites.site(LookFixture::keyOf(1));
    f.sites.setRules(quiet, robots::Rules::allowAll());
    quiet.silent = true;
    f.pending.append(LookFixture::urlOf(1, "/a"));
    f.pending.append(LookFixture::urlOf(2, "/b"));
    f.sites.setRules(f.sites.site(LookFixture::keyOf(2)), robots::Rules::allowAll());
    EXPECT_EQ(f.look().unanswered, QStringList{LookFixture::urlOf(1, "/a")});
    f.pending.append(LookFixture::urlOf(1, "/later"));
    f.pending.append(LookFixture::urlOf(1, "/later2"));
    const LookFixture::Result later = f.look();
    EXPECT_EQ(later.unanswered,
              (QStringList{LookFixture::urlOf(1, "/later"), LookFixture::urlOf(1, "/later2")}));
    EXPECT_TRUE(later.fetched.isEmpty());
    EXPECT_TRUE(f.pending.isEmpty());
}

namespace {

// A site that takes connections and reads the requests, and never answers.
std::unique_ptr<RawServer> silentSite()
{
    return std::make_unique<RawServer>([](RawServer &self, int fd) {
        self.readRequest(fd);
        while (!self.stopping())
            std::this_thread::sleep_for(10ms);
    });
}

// A site that answers every request at once, in one write: a page with an address named
// after its path ("/p7.htm": p7@quick.example.org); no robots.txt.
std::unique_ptr<RawServer> quickSite()
{
    return std::make_unique<RawServer>([](RawServer &self, int fd) {
        for (;;) {
            const std::string head = self.readRequest(fd);
            const size_t path = head.find(' ') + 1;
            const size_t end = head.find(' ', path);
            if (head.empty() || path == 0 || end == std::string::npos)
                return;
            const std::string name = head.substr(path + 1, head.find('.', path) - path - 1);
            const bool robots = head.compare(path, end - path, "/robots.txt") == 0;
            const std::string body = robots ? "" : "<html>" + name + "@quick.example.org</html>";
            if (!RawServer::send(
                    fd, std::string(robots ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                            "\r\nContent-Type: text/html\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body))
                return;
        }
    });
}

// A crawl as a search runs it by default (30 fetches at once, six a site, 20 s to answer),
// of rows queued before it continues.
class QueuedRowsCrawl : public ::testing::Test
{
protected:
    QueuedRowsCrawl()
    {
        test::configureJobNetwork(jobNetwork);
        QObject::connect(&crawl, &CrawlEngine::failureReported, &crawl,
                         [this](const QString &text) { reported << text; });
    }

    void queue(const QString &url) { state.queueRow({url, 1, QString(), VisitEnd::Unknown}); }
    // The rows go as a saved crawl's would at Continue.
    void continueCrawl()
    {
        state.saved.directed = true;
        ASSERT_TRUE(commands.continueSearch());
    }
    // Moves the crawl's clock on once everything due now has happened.
    void advance(qint64 ms)
    {
        settle();
        clock.advance(ms);
    }

    ManualClock clock;
    SearchState state;
    RecordingPrompter prompter;
    QNetworkAccessManager jobNetwork;
    CrawlEngine crawl{state, clock, prompter, [this] {
                          return std::make_unique<InProcessJob>(jobNetwork);
                      }};
    SearchCommands commands{crawl, prompter};
    QStringList reported;
};

// The parameter: robots.txt ignored.
class SlowSitesTest : public QueuedRowsCrawl, public ::testing::WithParamInterface<bool>
{
protected:
    SlowSitesTest()
    {
        state.settings().setIgnoreRobots(GetParam());
        // The requests counted are pages and robots.txt: no sitemap is asked for.
        state.settings().setReadSitemaps(false);
    }
};

} // namespace

// Ten sites that take connections and never answer, 300 rows each queued first, hold up
// neither the 1,000 pages of a quick site behind them (asked before the crawl's clock has
// moved 5 s), nor the end: robots.txt obeyed, they are kept out when it times out; ignored,
// each is asked once, paused, asked once more, and its rows fail as not answering.
TEST_P(SlowSitesTest, SitesThatNeverAnswerHoldUpNeitherAQuickSiteNorTheEnd)
{
    const bool ignoreRobots = GetParam();
    constexpr int Silent = 10;
    constexpr int SilentRows = 300;
    constexpr int QuickPages = 1000;
    const std::unique_ptr<RawServer> quick = quickSite();
    ASSERT_TRUE(quick->isUp());
    std::vector<std::unique_ptr<RawServer>> silent;
    for (int s = 0; s < Silent; ++s) {
        silent.push_back(silentSite());
        ASSERT_TRUE(silent.back()->isUp());
        for (int i = 0; i < SilentRows; ++i)
            queue(silent.back()->url(QString::fromStdString(numbered("/", i, ".htm"))));
    }
    for (int i = 0; i < QuickPages; ++i)
        queue(quick->url(QString::fromStdString(numbered("/p", i, ".htm"))));
    ASSERT_NO_FATAL_FAILURE(continueCrawl());

    const auto quickPagesAsked = [&] {
        const std::vector<std::string> lines = crawlRequests(quick->requestLines());
        return int(std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
            return line.compare(0, 6, "GET /p") == 0;
        }));
    };
    qint64 moved = 0;
    while (!waitFor([&] { return quickPagesAsked() == QuickPages; }, 3000) && moved < 5000) {
        clock.advance(500);
        moved += 500;
    }
    ASSERT_EQ(quickPagesAsked(), QuickPages) << "by " << moved << " ms on the crawl's clock";
    EXPECT_EQ(crawlRequests(quick->requestLines()).size(),
              size_t(QuickPages + (ignoreRobots ? 0 : 1)));
    ASSERT_TRUE(waitFor([&] { return state.addresses().size() == QuickPages; }));
    for (const auto &site : silent)
        EXPECT_TRUE(waitFor([&] { return crawlRequests(site->requestLines()).size() == 1; }));
    EXPECT_TRUE(state.running());

    const int timeoutMs = crawl.requestTimeout() * 1000;
    if (!ignoreRobots) {
        // Their robots.txt times out: none of their pages is asked for in this search.
        advance(timeoutMs - moved);
        ASSERT_TRUE(waitFor([&] { return !state.running(); }));
        for (const auto &site : silent)
            EXPECT_EQ(crawlRequests(site->requestLines()),
                      std::vector<std::string>{"GET /robots.txt HTTP/1.1"});
        EXPECT_EQ(crawl.robotsDisallowed(), Silent * SilentRows);
        EXPECT_TRUE(state.failedPages().isEmpty());
        EXPECT_EQ(reported.filter(QStringLiteral("robots.txt")).size(), Silent);
        return;
    }

    // The first timeout: each site waits, its one row failed, then is asked once more.
    advance(timeoutMs - moved);
    EXPECT_TRUE(state.running());
    EXPECT_EQ(state.failedPages().size(), Silent);
    advance(SiteSchedule::QuietPauseSeconds * 1000 - 1);
    settle();
    for (const auto &site : silent)
        EXPECT_EQ(crawlRequests(site->requestLines()).size(), 1u);
    clock.advance(1);
    for (const auto &site : silent)
        EXPECT_TRUE(waitFor([&] { return crawlRequests(site->requestLines()).size() == 2; }));
    // The second: the rest of their rows fail at once.
    advance(timeoutMs);
    ASSERT_TRUE(waitFor([&] { return !state.running(); }));
    settle();
    for (const auto &site : silent)
        EXPECT_EQ(crawlRequests(site->requestLines()).size(), 2u);

    EXPECT_TRUE(state.pending().isEmpty());
    EXPECT_EQ(state.counterText(Counter::PendingUrls), "0");
    EXPECT_EQ(state.visited().size(), Silent * SilentRows + QuickPages);
    EXPECT_EQ(state.counterText(Counter::VisitedUrls),
              QString::number(Silent * SilentRows + QuickPages));
    EXPECT_EQ(crawl.failures()[size_t(FetchFailure::Timeout)], Silent * SilentRows);
    const QList<FailedPage> &failed = state.failedPages();
    ASSERT_EQ(failed.size(), Silent * SilentRows);
    int unanswered = 0;
    for (const FailedPage &page : failed) {
        EXPECT_EQ(page.outcome.failure, FetchFailure::Timeout);
        EXPECT_EQ(page.depth, 1); // queued again as it was, when tried again
        const qsizetype row = state.visited().lastIndexOf(page.url);
        ASSERT_GE(row, 0) << qPrintable(page.url);
        EXPECT_EQ(state.visited().endAt(row), VisitEnd::Failed);
        if (isSiteNotAnswering(page.outcome)) {
            ++unanswered;
            EXPECT_EQ(failureReason(page.outcome), QStringLiteral("网站没有回应"));
        }
    }
    EXPECT_EQ(unanswered, Silent * (SilentRows - 2));
    for (const auto &site : silent) {
        const QString key = QString::fromLatin1(siteOf(site->url("/").toUtf8()));
        EXPECT_TRUE(reported.contains(siteNotAnsweringText(key))) << qPrintable(key);
    }
}

INSTANTIATE_TEST_SUITE_P(Robots, SlowSitesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Ignored" : "Obeyed");
                         });

namespace {

// A site whose answers the test hands out one at a time, in the order the requests came: a
// status for each (0: bytes that are no HTTP), 200 past the list.
class GatedSite
{
public:
    explicit GatedSite(std::vector<int> statuses) : m_statuses(std::move(statuses)) {}

    int arrived() const { return m_arrived; }
    void release(int count = 1) { m_released += count; }
    QString url(int page) const { return m_server.url(QStringLiteral("/g%1.htm").arg(page)); }

private:
    void serve(RawServer &self, int fd)
    {
        while (!self.stopping()) {
            if (self.readRequest(fd).empty())
                return;
            const int ticket = m_arrived++;
            while (m_released <= ticket && !self.stopping())
                std::this_thread::sleep_for(5ms);
            const int status =
                size_t(ticket) < m_statuses.size() ? m_statuses[size_t(ticket)] : 200;
            if (status == 0) {
                RawServer::send(fd, "no http here\r\n\r\n");
                return;
            }
            const std::string body = "<html>" + numbered("g", ticket, "@gated.example.org</html>");
            if (!RawServer::send(fd, "HTTP/1.1 " + std::to_string(status) +
                                         " X\r\nContent-Type: text/html\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n" + body))
                return;
        }
    }

    const std::vector<int> m_statuses;
    std::atomic<int> m_arrived{0};
    std::atomic<int> m_released{0};
    RawServer m_server{[this](RawServer &self, int fd) {
        serve(self, fd);
    }}; // goes first
};

} // namespace

// A site that answers slowly but answers gets the per-site limit: one fetch until its first
// answer (an error page too, not a failure without one), then as many as the limit allows.
TEST_F(QueuedRowsCrawl, ASiteThatAnswersSlowlyGetsThePerSiteLimitOnceItAnswers)
{
    state.settings().setIgnoreRobots(true); // robots.txt would be one more request to count
    const struct
    {
        int status; // of the answer handed out next
        int asked;  // requests that came in by then
    } steps[] = {
        {200, 7}, {404, 8}, {0, 9}, {500, 10}, {200, 11}, {200, 12}, {200, 13}, {200, 14},
    };
    std::vector<int> statuses;
    for (const auto &step : steps)
        statuses.push_back(step.status);
    GatedSite gated(statuses);
    constexpr int Pages = 20;
    for (int i = 0; i < Pages; ++i)
        queue(gated.url(i));
    ASSERT_NO_FATAL_FAILURE(continueCrawl());
    ASSERT_TRUE(waitFor([&] { return gated.arrived() == 1; }));
    settle();
    EXPECT_EQ(gated.arrived(), 1);
    for (const auto &step : steps) {
        SCOPED_TRACE(step.status);
        gated.release();
        EXPECT_TRUE(waitFor([&] { return gated.arrived() == step.asked; }));
        settle();
        EXPECT_EQ(gated.arrived(), step.asked);
    }
    gated.release(Pages);
    ASSERT_TRUE(waitFor([&] { return !state.running(); }));
    EXPECT_EQ(gated.arrived(), Pages);
    EXPECT_EQ(crawl.failures()[size_t(FetchFailure::Other)], 1);
    EXPECT_EQ(state.addresses().size(), Pages - 1);
}
