// The fetch server pagepull and mailtrawl's link to it, end to end: a real pagepull child
// fetching from HTTP and HTTPS servers on 127.0.0.1. What needs its timers moved by hand is
// tested on the job server in process (test_jobserver).

#include "common/buildinfo.h"
#include "common/jobprotocol.h"
#include "fetch/localsite.h"
#include "fetch/testtls.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/engine/pagepulljob.h"
#include "mailtrawl/engine/pagepulllink.h"
#include "support/manualclock.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs a real pagepull process behind a PagePullLink and checks what its jobs raise, then feeds
// raw bytes to a bare pagepull and single frames to the encoder and reader. In the link tests a
// PagePullJob is made on the fixture's link, a JobLog is attached before start() so that no signal
// is missed, and waitFor runs until the log or the local site shows the expected state. Results
// come back along two paths: signals recorded by the log, and requests counted by the site. The
// manual clock reaches the link in this process but not the child, whose start delay therefore
// passes in real time. Tests that change arguments, executable or environment must replace the
// link before making their job.
extern char **environ;

namespace {

using trawl::PageJob;
using trawl::PagePullJob;
using trawl::PagePullLink;
using trawl::test::LocalSite;
using trawl::test::patternBytes;
using trawl::test::waitFor;
using trawl::test::WaitMs;
namespace protocol = trawl::jobprotocol;

// What a request that names no body limit is read to.
constexpr qsizetype Cap = protocol::DefaultPageBytes;

// What a job raised, in order; several jobs may share one log to show the order among them.
// Watched through the interface the crawl engine holds it by.
struct JobLog
{
    QStringList events; // "run", "idle", "end", each prefixed with the job's name
    // One entry for each finished signal, empty pages included, so pages.size() counts ended
    // requests and a failed fetch also ends a wait on it.
    QList<QByteArray> pages;
    // What the job said of each page while its finished ran.
    QList<QUrl> finalUrls;
    QList<QByteArray> contentTypes;

    void watch(PageJob &job, const QString &name = {})
    {
        const QString prefix = name.isEmpty() ? QString() : name + QLatin1Char(':');
        QObject::connect(&job, &PageJob::runningChanged, &job, [this, prefix](bool running) {
            events << prefix + (running ? QStringLiteral("run") : QStringLiteral("idle"));
        });
        QObject::connect(&job, &PageJob::finished, &job,
                         [this, prefix, &job](const QByteArray &page) {
                             events << prefix + QStringLiteral("end");
                             pages << page;
                             finalUrls << job.finalUrl();
                             contentTypes << job.contentType();
                         });
    }
    qsizetype count(const QString &event) const { return events.count(event); }
};

// The idle comes before the end: the network work is over by the time the page is handed to the
// job. A failed fetch shows the same three events and differs just in its page and outcome.
const QStringList FetchEvents{QStringLiteral("run"), QStringLiteral("idle"), QStringLiteral("end")};

class PagePull : public ::testing::Test
{
protected:
    // Must run before the first pagepull is started, since a child takes its proxy settings from
    // the environment it inherits and could otherwise send requests for the local site elsewhere.
    static void SetUpTestSuite() { trawl::test::clearProxyEnvironment(); }

    void SetUp() override
    {
        site = std::make_unique<LocalSite>(std::make_unique<httplib::Server>());
        ASSERT_TRUE(site->isUp());
        startLink();
    }

    // Replaces the fixture's link, so a test may call it again for other arguments or another
    // executable. Jobs on the old link must be gone by then. Making the link does not yet start
    // pagepull; the first job made on it does, or an explicit start().
    void startLink(const QStringList &arguments = {}, const QString &executable = {})
    {
        // Ends the old link before the new one is made. A plain assignment would build the new
        // link while the old one still existed.
        link.reset();
        PagePullLink::Options options;
        options.executable = executable.isEmpty() ? QStringLiteral(TRAWL_PAGEPULL_BIN) : executable;
        options.arguments = arguments;
        // The link measures the time between two deaths on this clock, which is why a test can
        // place the second death exactly one millisecond before the limit.
        options.clock = &clock;
        link = std::make_unique<PagePullLink>(options);
        restarts = 0;
        keepsStopping = 0;
        // The link is sender and context alike, so the connection goes with it and the counters,
        // zeroed above, tell of the current link alone.
        QObject::connect(link.get(), &PagePullLink::serverRestarted, link.get(),
                         [this] { ++restarts; });
        QObject::connect(link.get(), &PagePullLink::serverKeepsStopping, link.get(),
                         [this] { ++keepsStopping; });
    }

    // Kills the running pagepull; true once the link has seen it go.
    [[nodiscard]] bool killServer()
    {
        const qint64 server = link->processId();
        // The check on the id matters: kill() with 0 would signal this test's own process group,
        // and with -1 every process the user may signal.
        if (server <= 0 || ::kill(pid_t(server), SIGKILL) != 0)
            return false;
        // Waits for a changed id instead of for none, because a link that was holding a request
        // replaces the server at once, while an idle one is left without a server. Both count as
        // having seen the death.
        return waitFor([&] { return link->processId() != server; });
    }

    // Starts job on url; true once its page has come (about 100 ms later).
    [[nodiscard]] bool fetch(PageJob &job, JobLog &log, const QString &url)
    {
        // Taken before start() so that earlier pages in the same log do not satisfy the wait. With
        // a log shared by several jobs, a page of another job would satisfy it too.
        const qsizetype pages = log.pages.size();
        job.start(url);
        return waitFor([&] { return log.pages.size() > pages; });
    }

    // Declared before the link, which keeps a pointer to it: members are destroyed in reverse
    // order, so the link is gone before its clock and before the site.
    trawl::ManualClock clock;
    std::unique_ptr<LocalSite> site;
    std::unique_ptr<PagePullLink> link;
    int restarts = 0;
    int keepsStopping = 0;
};

// Both starts are made without running the event loop in between, well within the start delay. The
// hit counts prove that the first URL was dropped and not fetched and then discarded.
TEST_F(PagePull, SecondStartBeforeTheTickReplacesTheFirst)
{
    PagePullJob job(*link);
    JobLog log;
    log.watch(job);
    job.start(site->url(QStringLiteral("/first")));
    ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/second"))));
    EXPECT_EQ(log.events, FetchEvents);
    EXPECT_EQ(log.pages.value(0), QByteArray("page /second"));
    EXPECT_EQ(site->hits("/first"), 0);
    EXPECT_EQ(site->hits("/second"), 1);
}

// Every kind of outcome is a page, however empty, with what pagepull says of it.
struct OutcomeCase
{
    const char *name;
    const char *target; // a path on the local site, "closed-port", or a whole URL
    QByteArray page;
    const char *finalUrl; // a path on the local site, "asked": the target's URL, or "": none
    QByteArray contentType;
};

// Inherits SetUp, and googletest makes a new fixture for each parameter, so no case sees the hits,
// jobs or server process of another.
class PagePullOutcome : public PagePull, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(PagePullOutcome, DeliversThePageAndWhatIsKnownOfIt)
{
    const OutcomeCase &outcome = GetParam();
    QString url = QString::fromLatin1(outcome.target);
    if (url == QLatin1String("closed-port")) {
        // Listening without a port number lets the system choose a free one. Closing the socket
        // again leaves a port with no listener, so the connection is refused quickly instead of
        // timing out.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        probe.close();
    } else if (url.startsWith(QLatin1Char('/'))) {
        url = site->url(url);
    }

    PagePullJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, url));
    EXPECT_EQ(log.events, FetchEvents);
    EXPECT_EQ(log.pages.value(0), outcome.page);
    const QString finalUrl = QString::fromLatin1(outcome.finalUrl);
    // Turns the table's shorthand into a URL. For the target "/moved" the entry "/page" becomes
    // the site's URL of the redirect's target, "asked" stands for the URL requested, and an empty
    // entry means the job must report an empty QUrl.
    const QUrl expectedUrl = finalUrl == QLatin1String("asked") ? QUrl(url)
                             : finalUrl.isEmpty()               ? QUrl()
                                                                : QUrl(site->url(finalUrl));
    EXPECT_EQ(log.finalUrls.value(0), expectedUrl);
    EXPECT_EQ(log.contentTypes.value(0), outcome.contentType);
}

// An HTTP error still delivers its body, while a refused connection gives an empty page but keeps
// the URL asked for. Targets that are never fetched, a file URL or one with an unclosed bracket,
// leave the final URL empty as well.
const OutcomeCase Outcomes[] = {
    {"Page", "/page", "page /page", "/page", "text/html"},
    {"ContentTypeKeepsItsParameters", "/typed", "typed", "/typed",
     "text/plain; charset=ISO-8859-1"},
    {"ErrorPageIsDeliveredLikeAnyPage", "/missing", "<h1>not here</h1>", "/missing", "text/html"},
    {"RedirectIsFollowed", "/moved", "page /page", "/page", "text/html"},
    {"RedirectKeepsTheQueryOfItsTarget", "/moved-with-query", "typed", "/typed?from=moved",
     "text/plain; charset=ISO-8859-1"},
    {"UnreachableGivesEmptyPage", "closed-port", "", "asked", ""},
    {"OnlyWebSchemesAreFetched", "file:///etc/hostname", "", "", ""},
    {"UrlThatIsNoUrlGivesEmptyPage", "http://[::1", "", "", ""},
};

// The case name becomes part of the test name, so it must be unique in its table and made of
// letters, digits and underscores, as googletest demands. The same holds for the other tables here
// that are named this way.
INSTANTIATE_TEST_SUITE_P(Outcomes, PagePullOutcome, ::testing::ValuesIn(Outcomes),
                         [](const auto &info) { return std::string(info.param.name); });

// The crawl engine makes its jobs through a factory and holds them by the interface.
TEST_F(PagePull, ServesThroughThePageJobInterface)
{
    const trawl::PageJobFactory newJob = [this] {
        return std::make_unique<PagePullJob>(*link);
    };
    // The pointer is to the interface, so the calls below go through PageJob, and so does the
    // destruction at the end of the test.
    std::unique_ptr<PageJob> job = newJob();
    ASSERT_TRUE(job);
    JobLog log;
    log.watch(*job);
    ASSERT_TRUE(fetch(*job, log, site->url(QStringLiteral("/moved"))));
    EXPECT_EQ(log.pages.value(0), QByteArray("page /page"));
    EXPECT_EQ(job->finalUrl(), QUrl(site->url(QStringLiteral("/page"))));
    EXPECT_EQ(job->contentType(), QByteArray("text/html"));

    // The next page replaces what the job says.
    ASSERT_TRUE(fetch(*job, log, site->url(QStringLiteral("/typed"))));
    EXPECT_EQ(job->finalUrl(), QUrl(site->url(QStringLiteral("/typed"))));
    EXPECT_EQ(job->contentType(), QByteArray("text/plain; charset=ISO-8859-1"));
}

TEST_F(PagePull, ReleasedJobIsNotFetched)
{
    // Declared outside the block so that it outlives the job and can still be checked for events
    // afterwards.
    JobLog log;
    {
        // The closing brace destroys this job straight after its start(), before its tick can
        // come; that destruction is what releases it.
        PagePullJob job(*link);
        log.watch(job);
        job.start(site->url(QStringLiteral("/released")));
    }
    // Fetches run in the order of their ticks: had the released job's come, it would have come
    // before this later one's.
    PagePullJob later(*link);
    JobLog laterLog;
    laterLog.watch(later);
    ASSERT_TRUE(fetch(later, laterLog, site->url(QStringLiteral("/later"))));
    EXPECT_EQ(site->hits("/released"), 0);
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(PagePull, FetchesOfSeveralJobsNeverOverlap)
{
    // Held by pointer because QObjects cannot be moved, and because the log and the signal
    // connections keep the address of each job while the vector grows.
    std::vector<std::unique_ptr<PagePullJob>> jobs;
    JobLog log;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        jobs.push_back(std::make_unique<PagePullJob>(*link));
        log.watch(*jobs.back(), name);
        jobs.back()->start(site->url(QStringLiteral("/slow")));
    }
    ASSERT_TRUE(waitFor([&] { return log.pages.size() == 3; }));
    EXPECT_EQ(site->mostAtOnce(), 1);
    EXPECT_EQ(site->hits("/slow"), 3);

    // Each job's network work ends before the next one's begins.
    QStringList fetchEdges;
    // The "end" events are left out, since the claim is about network work alone and not about
    // when a page is handed over.
    for (const QString &event : log.events) {
        if (event.endsWith(QLatin1String(":run")) || event.endsWith(QLatin1String(":idle")))
            fetchEdges << event;
    }
    ASSERT_EQ(fetchEdges.size(), 6);
    // Three jobs give six edges, read in pairs. For a:run, a:idle, b:run, b:idle each pair names
    // one job; had b started during a's fetch, the second entry would be b:run where a:idle is
    // expected, and the check would fail.
    for (qsizetype i = 0; i < fetchEdges.size(); i += 2) {
        const QString job = fetchEdges[i].section(QLatin1Char(':'), 0, 0);
        EXPECT_EQ(fetchEdges[i], job + QStringLiteral(":run"));
        EXPECT_EQ(fetchEdges[i + 1], job + QStringLiteral(":idle"));
    }
}

// A pagepull that dies holding a request is started again at once and asked for it once more:
// the job sees one more run and then its page, as if nothing had happened.
TEST_F(PagePull, KilledServerIsStartedAgainAndAskedOnceMoreForTheHeldPage)
{
    PagePullJob job(*link);
    JobLog log;
    log.watch(job);
    // A page first, so that what the job said of it could linger.
    ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/typed"))));
    log.events.clear();
    job.start(site->url(QStringLiteral("/hang")));
    // The request reaches the site and the "run" reaches the job by separate routes and in no
    // fixed order, so both are awaited before the server is killed.
    ASSERT_TRUE(waitFor([&] { return site->holding() && !log.events.isEmpty(); }));

    const qint64 firstServer = link->processId();
    ASSERT_TRUE(killServer());
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(link->isRunning());
    EXPECT_NE(link->processId(), firstServer);
    // The second hit shows that the request was sent again, and the second "run" that the job was
    // told. Checking the page count right after this proves that the lost attempt was not ended
    // with an empty page in the meantime.
    ASSERT_TRUE(waitFor([&] { return site->hits("/hang") == 2 && log.count("run") == 2; }));
    EXPECT_EQ(log.pages.size(), 1) << "the lost request ended instead of being asked again";
    site->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return log.pages.size() == 2; }));
    // The lost attempt leaves a "run" without an "idle" of its own. Code that listens to
    // runningChanged must therefore accept true twice in a row.
    EXPECT_EQ(log.events, (QStringList{"run", "run", "idle", "end"}));
    // Index 1, as index 0 is the page fetched before the kill. "too late" is what the local site
    // answers on this path once the held request is let go.
    EXPECT_EQ(log.pages.value(1), QByteArray("too late"));
    EXPECT_EQ(job.outcome().failure, trawl::FetchFailure::None);
    EXPECT_EQ(keepsStopping, 0);
    EXPECT_EQ(site->hits("/hang"), 2);
}

// A second death holding requests within a minute of the first ends them instead: told
// first, then each ends empty with why. A minute later it counts as a first death again.
TEST_F(PagePull, SecondDeathWithinAMinuteEndsTheHeldRequests)
{
    // The limit itself no longer counts as a repeat: a gap of RepeatedLossMs - 1 ends the request,
    // while a gap of exactly RepeatedLossMs has it asked a third time.
    const struct
    {
        const char *name;
        qint64 gapMs;
        bool ends;
    } cases[] = {
        {"at once", 0, true},
        {"just within the minute", PagePullLink::RepeatedLossMs - 1, true},
        {"a minute later", PagePullLink::RepeatedLossMs, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startLink();
        // A new site for each case, so that the waits for the second and third hit on "/hang"
        // count from zero.
        site = std::make_unique<LocalSite>(std::make_unique<httplib::Server>());
        ASSERT_TRUE(site->isUp());
        PagePullJob job(*link);
        JobLog log;
        log.watch(job);
        // Stays -1 if finished never runs. Otherwise it holds the value of keepsStopping at that
        // moment, so 1 proves that serverKeepsStopping was raised before the request ended.
        int endedAfterTold = -1;
        QObject::connect(&job, &PageJob::finished, &job, [&] { endedAfterTold = keepsStopping; });
        job.start(site->url(QStringLiteral("/hang")));
        ASSERT_TRUE(waitFor([&] { return site->holding(); }));
        ASSERT_TRUE(killServer());
        // The replacement must be holding the repeated request before it is killed too; a server
        // that dies with nothing asked of it does not count as a repeated loss.
        ASSERT_TRUE(waitFor([&] { return site->hits("/hang") == 2; }));
        clock.advance(c.gapMs);
        ASSERT_TRUE(killServer());

        if (c.ends) {
            ASSERT_TRUE(waitFor([&] { return log.pages.size() == 1; }));
            EXPECT_EQ(restarts, 1);
            EXPECT_EQ(keepsStopping, 1);
            EXPECT_EQ(endedAfterTold, 1);
            EXPECT_EQ(log.events.last(), QStringLiteral("end"));
            EXPECT_EQ(log.pages.value(0), QByteArray());
            // The page alone could not tell this from an empty document; the outcome carries the
            // reason, and its detail is a text that must match exactly.
            EXPECT_EQ(job.outcome().failure, trawl::FetchFailure::Other);
            EXPECT_EQ(job.outcome().detail, QStringLiteral("the fetch helper keeps stopping"));
            EXPECT_FALSE(link->isRunning());
        } else {
            EXPECT_EQ(restarts, 2);
            EXPECT_EQ(keepsStopping, 0);
            // The third hit is the request repeated once more by the second replacement. The job
            // has still received no page, because the site goes on holding it.
            ASSERT_TRUE(waitFor([&] { return site->hits("/hang") == 3; }));
            EXPECT_TRUE(log.pages.isEmpty());
        }
        site->releaseHeld();
    }
}

// A pagepull that dies with nothing asked of it is only started again by the next job; jobs
// that hold a delivered page go on polling from the new one.
TEST_F(PagePull, IdleServerThatDiesIsStartedByTheNextJob)
{
    PagePullJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/typed"))));
    const qint64 firstServer = link->processId();
    ASSERT_TRUE(killServer());
    EXPECT_FALSE(link->isRunning());
    // Neither counter ever goes below zero, so a sum of 0 checks both at once.
    EXPECT_EQ(restarts + keepsStopping, 0);
    EXPECT_EQ(log.events, FetchEvents);

    PagePullJob next(*link);
    JobLog nextLog;
    nextLog.watch(next);
    // Making the job is enough to bring the server back; nothing has been requested at this point.
    EXPECT_TRUE(link->isRunning());
    EXPECT_NE(link->processId(), firstServer);
    ASSERT_TRUE(fetch(next, nextLog, site->url(QStringLiteral("/after"))));
    EXPECT_EQ(nextLog.pages.value(0), QByteArray("page /after"));
    // Two deaths, but neither held a request: nothing ends, nothing is told.
    ASSERT_TRUE(killServer());
    EXPECT_EQ(restarts + keepsStopping, 0);
}

// A pagepull started ahead, as mailtrawl's main() starts one on two pipes.
struct AheadServer
{
    // Holds bare pointers into the members below: the executable's characters and the array of
    // argument pointers. This object must not be moved, copied or changed after start() while the
    // link may still read them.
    trawl::StartedServer server;
    std::vector<std::string> arguments;
    std::vector<const char *> pointers;
    std::string executable = TRAWL_PAGEPULL_BIN;

    // Meant to be called once per object, since the argument pointers are appended and would
    // otherwise follow stale ones. True means that the child was spawned, not that it has
    // answered.
    bool start(const std::vector<std::string> &args)
    {
        arguments = args;
        int in[2];
        int out[2];
        // Close-on-exec keeps the child from inheriting the test's own pipe ends. If it held a
        // copy of the write end of its own input, it would never see that input end. Copies made
        // by the dup2 actions below do not carry the flag and survive the exec.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return false;
        std::vector<char *> argv{executable.data()};
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        // posix_spawn finds the end of the arguments by this null, and the program's own path
        // comes first in the list. The strings are passed through data() because the interface
        // takes pointers to non-const characters.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Element 0 of a pipe is its read end and element 1 its write end: the child reads from
        // in[0] and writes to out[1]. The parent closes those two after the spawn, so that reading
        // the child's output ends when the child does.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        pid_t pid = 0;
        // posix_spawn returns the error number itself, not -1 with errno set, so anything but 0 is
        // a failure.
        const int failed =
            posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (failed != 0)
            return false;
        // Unlike argv, this list has neither the program's path in front nor a null at the end,
        // which is why the count is passed along with it.
        for (const std::string &argument : arguments)
            pointers.push_back(argument.c_str());
        server.pid = pid;
        server.toServer = in[1];
        server.fromServer = out[0];
        server.executable = executable.c_str();
        server.arguments = pointers.data();
        server.argumentCount = int(pointers.size());
        return true;
    }
    // Whether the process has ended and been waited for (by the link).
    bool reaped() const { return ::kill(server.pid, 0) != 0 && errno == ESRCH; }
};

// The link takes over a pagepull started ahead only when it would start the same one itself;
// any other is told to end, and the link starts its own.
TEST_F(PagePull, StartedServerIsTakenOverOnlyWhenItIsTheOneTheLinkWouldStart)
{
    // With a start delay of 0 the link would itself pass "--start-delay 0", so that alone matches.
    // A different value fails to match, and so does an empty list, although that is a valid way to
    // start pagepull.
    const struct
    {
        const char *name;
        std::vector<std::string> ahead;
        bool taken;
    } cases[] = {
        {"same arguments", {"--start-delay", "0"}, true},
        {"other arguments", {"--start-delay", "5"}, false},
        {"fewer arguments", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AheadServer ahead;
        ASSERT_TRUE(ahead.start(c.ahead));
        // The offer is static and not tied to a link, so it must be made before the link that may
        // take it up starts its server.
        PagePullLink::offerStartedServer(ahead.server);
        PagePullLink::Options options;
        options.executable = QStringLiteral(TRAWL_PAGEPULL_BIN);
        options.clock = &clock;
        options.startDelayMs = 0;
        link = std::make_unique<PagePullLink>(options);
        ASSERT_TRUE(link->start());
        EXPECT_EQ(link->processId() == ahead.server.pid, c.taken);
        // A process that has ended but was not waited for still answers kill() with signal 0.
        // Passing this check right after start() thus shows that the link had already collected
        // the refused server, not merely told it to end.
        EXPECT_EQ(ahead.reaped(), !c.taken);

        PagePullJob job(*link);
        JobLog log;
        log.watch(job);
        ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/typed"))));
        EXPECT_EQ(log.events, FetchEvents);
        EXPECT_EQ(log.pages.value(0), QByteArray("typed"));
    }
    startLink();
}

// A pagepull taken over is looked after as one of the link's own: its death holding a request
// starts another, which is asked again; at the end the link waits for it to end.
TEST_F(PagePull, TakenOverServerThatDiesIsStartedAgain)
{
    AheadServer ahead;
    ASSERT_TRUE(ahead.start({}));
    PagePullLink::offerStartedServer(ahead.server);
    // Called after the offer and with default options, for which the link adds no arguments, so
    // the server started above with an empty list matches and the next job takes it over.
    startLink();
    PagePullJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_EQ(link->processId(), ahead.server.pid);
    job.start(site->url(QStringLiteral("/hang")));
    ASSERT_TRUE(waitFor([&] { return site->holding(); }));
    ASSERT_TRUE(killServer());
    // The link must wait for this process even though it did not spawn it; otherwise it would stay
    // behind as a zombie and the check would fail.
    EXPECT_TRUE(ahead.reaped());
    EXPECT_EQ(restarts, 1);
    ASSERT_TRUE(waitFor([&] { return site->hits("/hang") == 2; }));
    site->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return log.pages.size() == 1; }));
    EXPECT_EQ(log.pages.value(0), QByteArray("too late"));

    // Offered and never taken: dropping it ends it.
    AheadServer unused;
    ASSERT_TRUE(unused.start({}));
    PagePullLink::offerStartedServer(unused.server);
    PagePullLink::dropStartedServer();
    // Checked without any waiting in between, so dropStartedServer() has to return after the
    // process has ended and been collected.
    EXPECT_TRUE(unused.reaped());
}

TEST_F(PagePull, MissingServerEndsRequestsEmptyButNeverInsideStart)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary directory is valid but empty, so the path names a program that does not exist
    // and the start fails.
    startLink({}, dir.filePath(QStringLiteral("pagepull")));
    PagePullJob job(*link);
    JobLog log;
    log.watch(job);
    EXPECT_FALSE(link->isRunning());

    job.start(site->url(QStringLiteral("/page")));
    // The failure is already known here, yet nothing may be raised from within start(): a caller
    // that is still setting up its state would be called back too early. The events arrive later
    // from the event loop.
    EXPECT_TRUE(log.events.isEmpty());
    ASSERT_TRUE(waitFor([&] { return log.events.size() == 2; }));
    // An "idle" without a "run" before it: nothing was fetched, but listeners still get the
    // closing pair that ends a request.
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("idle"), QStringLiteral("end")}));
    EXPECT_EQ(log.pages.value(0), QByteArray());
    EXPECT_EQ(log.finalUrls.value(0), QUrl());
    EXPECT_EQ(log.contentTypes.value(0), QByteArray());
    EXPECT_EQ(site->hits("/page"), 0);
}

TEST_F(PagePull, EveryRequestCarriesOneHonestUserAgent)
{
    PagePullJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/moved"))));
    ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/page"))));

    const std::string expected = std::string(trawl::build::product) + '/' + trawl::build::version +
                                 " (+" + trawl::build::homepage + ')';
    const std::vector<std::string> seen = site->userAgents();
    // Asserted before the loop, which would pass without checking anything if no agent had been
    // recorded.
    ASSERT_EQ(seen.size(), 3u); // the redirect, its target, the second page
    for (const std::string &agent : seen)
        EXPECT_EQ(agent, expected);
}

// Proxies come from the environment pagepull starts in. A second local server stands in as
// the proxy.
struct ProxyCase
{
    const char *name;
    const char *httpProxy; // "proxy": the stand-in
    const char *httpsProxy;
    const char *noProxy;
    bool viaProxy;
};

class PagePullProxy : public PagePull, public ::testing::WithParamInterface<ProxyCase>
{
};

TEST_P(PagePullProxy, FollowsTheEnvironment)
{
    const ProxyCase &proxyCase = GetParam();
    LocalSite proxy(std::make_unique<httplib::Server>());
    ASSERT_TRUE(proxy.isUp());
    const auto setting = [&](const char *value) {
        return qstrcmp(value, "proxy") == 0 ? proxy.url(QString()).toLatin1() : QByteArray(value);
    };
    const std::pair<const char *, QByteArray> environment[] = {
        {"http_proxy", setting(proxyCase.httpProxy)},
        {"https_proxy", setting(proxyCase.httpsProxy)},
        {"no_proxy", setting(proxyCase.noProxy)},
    };
    for (const auto &[name, value] : environment)
        qputenv(name, value);
    startLink();
    PagePullJob job(*link); // starts pagepull, which takes the environment as it is now
    // The running child keeps its own copy of the environment, so the variables can go at once;
    // left in place, they would be inherited by the servers of later tests.
    for (const auto &[name, value] : environment)
        qunsetenv(name);

    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/via"))));
    EXPECT_EQ(log.pages.value(0), QByteArray("page /via"));
    EXPECT_EQ(proxy.hits("/via"), proxyCase.viaProxy ? 1 : 0);
    EXPECT_EQ(site->hits("/via"), proxyCase.viaProxy ? 0 : 1);
}

const ProxyCase ProxyCases[] = {
    {"HttpProxyTakesHttp", "proxy", "", "", true},
    {"NoProxyNamesTheHost", "proxy", "", "localhost,127.0.0.1", false},
    {"NoProxyNamesTheSubnet", "proxy", "", "127.0.0.0/8", false},
    {"NoProxyForAnotherPortOnly", "proxy", "", "127.0.0.1:1", true},
    {"HttpsProxyLeavesHttpAlone", "", "proxy", "", false},
    {"NoProxyAtAll", "", "", "", false},
};

INSTANTIATE_TEST_SUITE_P(Proxy, PagePullProxy, ::testing::ValuesIn(ProxyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Sizes around the cut at 16 MiB and around the read sizes of the pipe and the network.
struct BodyCase
{
    const char *name;
    const char *path;
    qsizetype delivered;
};

class PagePullBody : public PagePull, public ::testing::WithParamInterface<BodyCase>
{
};

TEST_P(PagePullBody, ArrivesWholeUpTo16MiB)
{
    PagePullJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, site->url(QString::fromLatin1(GetParam().path))));
    EXPECT_EQ(log.events, FetchEvents);
    const QByteArray page = log.pages.value(0);
    // Fatal, so that a wrong size is reported by itself and the contents are not compared. For a
    // cut body the expected bytes are the first ones of the pattern.
    ASSERT_EQ(page.size(), GetParam().delivered);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both arrays on a mismatch, up to
    // 16 MiB each.
    EXPECT_TRUE(page == patternBytes(size_t(GetParam().delivered))) << "bytes differ";
}

// The number in the path is the size before any cut, and for gzip the decoded size: 25165824 bytes
// are 24 MiB, of which 16 MiB arrive. The cut therefore follows the decoded bytes, however small
// the compressed body is.
const BodyCase Bodies[] = {
    {"Empty", "/bytes/0", 0},
    {"OneByte", "/bytes/1", 1},
    {"OneReadExactly", "/bytes/65536", 65536},
    {"TwoReadsExactly", "/bytes/131072", 131072},
    {"JustUnderTheCap", "/bytes/16777215", Cap - 1},
    {"TheCapExactly", "/bytes/16777216", Cap},
    {"OneByteOverTheCap", "/bytes/16777217", Cap},
    {"EndlessStreamIsCut", "/stream/104857600", Cap},
    {"CompressedPageArrivesDecoded", "/gzip/1000000", 1000000},
    {"CompressedPageIsCutWhereItsDecodedBytesReachTheCap", "/gzip/25165824", Cap},
};

INSTANTIATE_TEST_SUITE_P(Bodies, PagePullBody, ::testing::ValuesIn(Bodies),
                         [](const auto &info) { return std::string(info.param.name); });

// HTTPS with a certificate of the test's own: trusted only when pagepull is told to.
struct TlsCase
{
    const char *name;
    bool trustTestCertificate;
    QByteArray page;
};

class PagePullTls : public PagePull, public ::testing::WithParamInterface<TlsCase>
{
};

TEST_P(PagePullTls, VerifiesTheServerCertificate)
{
    // Must live until the fetch is over, since its files are named both to the local HTTPS server
    // and, in the trusting case, to the pagepull child.
    const trawl::test::SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.isValid());
    LocalSite secure(std::make_unique<httplib::SSLServer>(
        QFile::encodeName(certificate.certificatePath()).constData(),
        QFile::encodeName(certificate.keyPath()).constData()));
    ASSERT_TRUE(secure.isUp());
    startLink(GetParam().trustTestCertificate
                  ? QStringList{QStringLiteral("--extra-ca"), certificate.certificatePath()}
                  : QStringList{});

    PagePullJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, secure.url(QStringLiteral("/secure"), QStringLiteral("https"))));
    // A refused certificate still runs through the full run, idle and end, so the empty page is
    // the sole difference between the two cases here.
    EXPECT_EQ(log.events, FetchEvents);
    EXPECT_EQ(log.pages.value(0), GetParam().page);
}

const TlsCase TlsCases[] = {
    {"TrustedCertificate", true, "page /secure"},
    {"UnknownCertificateGivesEmptyPage", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Tls, PagePullTls, ::testing::ValuesIn(TlsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// pagepull on its own, fed raw bytes: bad input never crashes it. A frame it can skip is
// skipped; a stream it cannot frame any more ends it with a clean exit.
struct MalformedCase
{
    const char *name;
    QByteArray input;
    // True means that the input was skipped without losing the frame boundaries: a Ping sent after
    // it is answered, and the process exits with 0 when its input closes.
    bool stillServes;
    int exitCode; // when it stops
};

// Builds a frame by hand: four bytes of length, one of kind, four of job, all big-endian, then the
// payload. The length counts what follows it, so "abc" needs 5 + 3 = 8. It is a separate argument
// so that a case can state a false one.
QByteArray rawFrame(quint32 length, quint8 kind, quint32 job, const QByteArray &payload = {})
{
    QByteArray frame(9, '\0');
    qToBigEndian<quint32>(length, frame.data());
    frame[4] = char(kind);
    qToBigEndian<quint32>(job, frame.data() + 5);
    return frame + payload;
}

// Not derived from PagePull: there is no link here that would restart or shield the process, and
// no site to fetch from.
class PagePullInput : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(PagePullInput, MalformedInputNeverCrashesIt)
{
    const MalformedCase &input = GetParam();
    QProcess server;
    // Standard output carries the frames, so messages on standard error are passed through to the
    // test's own output and kept out of the stream being parsed.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TRAWL_PAGEPULL_BIN), QStringList());
    ASSERT_TRUE(server.waitForStarted(WaitMs));
    server.write(input.input);

    if (input.stillServes) {
        constexpr quint32 Token = 4711;
        server.write(protocol::encode(protocol::Kind::Ping, Token));
        protocol::FrameReader reader(protocol::Direction::ToClient);
        bool answered = false;
        protocol::Frame frame;
        ASSERT_TRUE(waitFor([&] {
            reader.append(server.readAllStandardOutput());
            // A read may bring part of a frame or several at once, so the reader keeps the
            // remainder between rounds and is drained each time. The token comes back in the job
            // field of the Pong.
            while (reader.next(frame) == protocol::ReadStatus::Ready)
                answered = answered || (frame.kind == protocol::Kind::Pong && frame.job == Token);
            return answered;
        }));
        EXPECT_EQ(reader.buffered(), 0);
    }
    // The end of its input is how pagepull is told to stop. For the frame that is cut short, this
    // is also the moment it learns that the promised bytes will not come.
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(WaitMs));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), input.stillServes ? 0 : input.exitCode);
}

const MalformedCase MalformedInputs[] = {
    {"UnknownKindIsSkipped", rawFrame(9, 200, 1, "junk"), true, 0},
    {"KindForTheOtherSideIsSkipped", rawFrame(5 + 3, quint8(protocol::Kind::Page), 1, "abc"), true,
     0},
    // Kinds of retired messages: a clock advance and a fetch that waited for its page.
    {"RetiredClockAdvanceIsSkipped", rawFrame(5 + 8, 6, 0, QByteArray(8, '\0')), true, 0},
    {"RetiredWaitingFetchIsSkipped", rawFrame(5 + 1, 2, 1, "x"), true, 0},
    {"RetiredPollingIsSkipped", rawFrame(5, 5, 1), true, 0},
    {"FetchWithoutJobIsSkipped", rawFrame(5 + 1, quint8(protocol::Kind::FetchUrl), 0, "x"), true,
     0},
    {"LengthBelowTheHeadStops", rawFrame(4, 1, 1), false, 2},
    {"LengthOverTheCapStops", rawFrame(0xffffffffu, 1, 1), false, 2},
    {"FrameCutShortByTheEndStops", rawFrame(5 + 100, 1, 1, "only a little"), false, 0},
};

INSTANTIATE_TEST_SUITE_P(Input, PagePullInput, ::testing::ValuesIn(MalformedInputs),
                         [](const auto &info) { return std::string(info.param.name); });

// A length-prefixed field of a payload.
QByteArray field(quint32 length, const QByteArray &bytes)
{
    // The length is given apart from the bytes so that a case can lie about it; the overload below
    // states the true size.
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(length, prefix.data());
    return prefix + bytes;
}

QByteArray field(const QByteArray &bytes)
{
    return field(quint32(bytes.size()), bytes);
}

// A FetchUrl as pagepull reads it: its bounds come from the other program and are clamped.
QByteArray fetchHead(quint16 seconds, quint32 bytes, quint8 redirects = 10, quint8 flags = 0,
                     const QByteArray &headers = {}, const QByteArray &kept = {})
{
    QByteArray head(protocol::FetchHeadBytes, '\0');
    qToBigEndian<quint16>(seconds, head.data());
    qToBigEndian<quint32>(bytes, head.data() + 2);
    head[6] = char(redirects);
    head[7] = char(flags);
    return head + field(headers) + field(kept);
}

TEST(FetchRequestFrame, BoundsOutOfRangeAreClampedAndBadFramesSkipped)
{
    const QByteArray url = "http://127.0.0.1/a";
    const QByteArray fields = field("") + field("");
    const struct
    {
        const char *name;
        quint32 job;
        QByteArray payload;
        bool accepted;
        int seconds;
        qsizetype bytes;
        int redirects = trawl::requestrules::MaxRedirects;
        QByteArrayList headers = {};
        QByteArrayList kept = {};
        bool secret = false;
    } cases[] = {
        {"as sent", 1, fetchHead(10, 131072, 5) + url, true, 10, 131072, 5},
        {"no bounds", 1, fetchHead(0, 0) + url, true, 0, protocol::DefaultPageBytes},
        {"no redirects", 1, fetchHead(0, 0, 0) + url, true, 0, protocol::DefaultPageBytes, 0},
        {"timeout over pagepull's bound", 1, fetchHead(0xffff, 0) + url, true,
         protocol::MaxRequestTimeoutSeconds, protocol::DefaultPageBytes},
        {"body over the largest page limit", 1, fetchHead(10, 0xffffffffu) + url, true, 10,
         protocol::MaxPageBytes},
        {"redirects over pagepull's bound", 1, fetchHead(10, 0, 0xff) + url, true, 10,
         protocol::DefaultPageBytes},
        {"headers and kept fields",
         1,
         fetchHead(10, 0, 0, protocol::SecretHeadersFlag, "Accept: a/b\nX-Key: k 1",
                   "Retry-After") +
             url,
         true,
         10,
         protocol::DefaultPageBytes,
         0,
         {"Accept: a/b", "X-Key: k 1"},
         {"Retry-After"},
         true},
        // A line that could add a header of its own, or is none, never reaches the request.
        {"lines that are no header lines are dropped",
         1,
         fetchHead(10, 0, 10, 0,
                   QByteArray("A: b\rHost: x\nnocolon\n: empty\nB\x01: c\nC: \x7f\nD: ok"),
                   "Bad Name\nGood") +
             url,
         true,
         10,
         protocol::DefaultPageBytes,
         10,
         {"D: ok"},
         {"Good"}},
        {"no URL", 1, fetchHead(10, 0), true, 10, protocol::DefaultPageBytes},
        {"head cut short", 1, fetchHead(10, 0).first(6), false, 0, 0},
        {"fields missing", 1, fetchHead(10, 0).first(protocol::FetchHeadBytes) + url, false, 0, 0},
        {"header block over its bound", 1,
         fetchHead(10, 0, 10, 0, QByteArray(protocol::MaxHeaderBlockBytes + 1, 'h')) + url, false,
         0, 0},
        {"URL over its bound", 1, fetchHead(10, 0) + QByteArray(protocol::MaxUrlBytes + 1, 'u'),
         false, 0, 0},
        {"without job", 0, fetchHead(10, 0) + url, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        protocol::FrameReader reader(protocol::Direction::ToServer);
        reader.append(protocol::encode(protocol::Kind::FetchUrl, c.job, c.payload));
        protocol::Frame frame;
        ASSERT_EQ(reader.next(frame),
                  c.accepted ? protocol::ReadStatus::Ready : protocol::ReadStatus::Rejected);
        if (!c.accepted)
            continue;
        const protocol::FetchRequest request = protocol::readFetchRequest(frame);
        EXPECT_EQ(request.timeoutSeconds, c.seconds);
        EXPECT_EQ(request.maxBytes, c.bytes);
        EXPECT_EQ(request.maxRedirects, c.redirects);
        EXPECT_EQ(request.headers, c.headers);
        EXPECT_EQ(request.keptHeaders, c.kept);
        EXPECT_EQ(request.secretHeaders, c.secret);
        EXPECT_TRUE(c.payload.endsWith(request.url.toUtf8()));
    }
    // What the sender clamps reads back the same.
    protocol::FetchRequest sent(QStringLiteral("http://127.0.0.1/b"), 100000, -5);
    sent.maxRedirects = 99;
    sent.headers = {"X-Subscription-Token: key", "Bad\r\nInjected: yes"};
    sent.keptHeaders = {"X-RateLimit-Reset"};
    sent.secretHeaders = true;
    const protocol::FetchRequest back =
        protocol::readFetchRequest({protocol::Kind::FetchUrl, 1, protocol::fetchPayload(sent)});
    EXPECT_EQ(back.timeoutSeconds, protocol::MaxRequestTimeoutSeconds);
    EXPECT_EQ(back.maxBytes, protocol::DefaultPageBytes);
    EXPECT_EQ(back.maxRedirects, trawl::requestrules::MaxRedirects);
    EXPECT_EQ(back.redirectsAllowed(), 0); // a secret follows no redirect
    EXPECT_EQ(back.headers, QByteArrayList{"X-Subscription-Token: key"});
    EXPECT_EQ(back.keptHeaders, QByteArrayList{"X-RateLimit-Reset"});
    EXPECT_EQ(back.url, sent.url);
}

// What pagepull says of a page, as mailtrawl reads it: as untrusted as any frame.
struct PageInfoCase
{
    const char *name;
    quint32 job;
    QByteArray payload;
    bool accepted;
};

class PageInfoFrame : public ::testing::TestWithParam<PageInfoCase>
{
};

TEST_P(PageInfoFrame, IsTakenOnlyWhenItsFieldsFillItExactly)
{
    const PageInfoCase &input = GetParam();
    protocol::FrameReader reader(protocol::Direction::ToClient);
    reader.append(protocol::encode(protocol::Kind::PageInfo, input.job, input.payload));
    protocol::Frame frame;
    ASSERT_EQ(reader.next(frame),
              input.accepted ? protocol::ReadStatus::Ready : protocol::ReadStatus::Rejected);
    // Holds for rejected frames too: they must be consumed whole, or their remains would be read
    // as the start of the next frame.
    EXPECT_EQ(reader.buffered(), 0);
    if (input.accepted) {
        // Encoding the parsed fields again must give the same bytes, which checks both fields and
        // their boundary in one comparison.
        EXPECT_EQ(protocol::pageInfoPayload(protocol::readPageInfo(frame)), input.payload);
    }
}

// Exactly as long as allowed; the cases add one character to go over. This and the next constant
// must stay above PageInfoCases, as globals of one file are initialized in the order they are
// written.
const QByteArray LongestUrl(protocol::MaxUrlBytes, 'u');
const QByteArray LongestType(protocol::MaxContentTypeBytes, 't');

// A flags byte, the final URL, the Content-Type and the kept answer fields.
QByteArray info(const QByteArray &url, const QByteArray &type, const QByteArray &kept = {},
                char flags = 0)
{
    return QByteArray(1, flags) + field(url) + field(type) + field(kept);
}

const PageInfoCase PageInfoCases[] = {
    {"AllFields", 1, info("http://127.0.0.1/a?b", "text/html", "Retry-After: 3"), true},
    {"Truncated", 1, info("http://127.0.0.1/a", "text/html", "", protocol::TruncatedFlag), true},
    {"AllEmpty", 1, info("", ""), true},
    {"EachAtItsBound", 1, info(LongestUrl, LongestType), true},
    {"WithoutJob", 0, info("http://127.0.0.1/", "text/html"), false},
    {"EmptyPayload", 1, "", false},
    {"KeptFieldsMissing", 1, QByteArray(1, 0) + field("http://127.0.0.1/") + field(""), false},
    {"LengthPrefixCutShort", 1, QByteArray(1, 0) + field("http://127.0.0.1/") + QByteArray(3, '\0'),
     false},
    {"LengthPastTheEnd", 1, QByteArray(1, 0) + field("") + field(10, "short"), false},
    {"ByteAfterTheFields", 1, info("", "") + "x", false},
    {"UrlOverItsBound", 1, info(LongestUrl + 'u', ""), false},
    {"ContentTypeOverItsBound", 1, info("", LongestType + 't'), false},
    {"LengthFarOverTheBound", 1, QByteArray(1, 0) + field(0xffffffffu, "") + field("") + field(""),
     false},
};

INSTANTIATE_TEST_SUITE_P(Protocol, PageInfoFrame, ::testing::ValuesIn(PageInfoCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PageOutcomeFrame, CarriesTheFailureTheStatusAndTheDetail)
{
    // The status 70000 is over 65535 and arrives as 0. The long detail keeps its "x" and 341
    // characters of three bytes in UTF-8, 1 + 341 * 3 = 1024 bytes; one more whole character would
    // make 1027.
    const struct
    {
        const char *name;
        trawl::FetchOutcome sent;
        trawl::FetchOutcome received;
    } cases[] = {
        {"Page", {}, {}},
        {"NotFound",
         {trawl::FetchFailure::Http4xx, 404, "Not Found"},
         {trawl::FetchFailure::Http4xx, 404, "Not Found"}},
        {"Refused",
         {trawl::FetchFailure::Refused, 0, "Connection refused"},
         {trawl::FetchFailure::Refused, 0, "Connection refused"}},
        // A status that no 16 bits hold is no status; a long detail is cut, never split
        // inside a character.
        {"StatusOutOfRange",
         {trawl::FetchFailure::Other, 70000, ""},
         {trawl::FetchFailure::Other, 0, ""}},
        {"LongDetail",
         {trawl::FetchFailure::Tls, 0, "x" + QString(trawl::MaxFailureDetailBytes, u'证')},
         {trawl::FetchFailure::Tls, 0, "x" + QString(341, u'证')}},
    };
    for (const auto &c : cases) {
        protocol::FrameReader reader(protocol::Direction::ToClient);
        reader.append(
            protocol::encode(protocol::Kind::PageOutcome, 3, protocol::outcomePayload(c.sent)));
        protocol::Frame frame;
        ASSERT_EQ(reader.next(frame), protocol::ReadStatus::Ready) << c.name;
        const trawl::FetchOutcome got = protocol::readOutcome(frame);
        EXPECT_EQ(got.failure, c.received.failure) << c.name;
        EXPECT_EQ(got.httpStatus, c.received.httpStatus) << c.name;
        EXPECT_EQ(got.detail, c.received.detail) << c.name;
    }
    // A failure class the reader does not know, or a payload too short for the head, is
    // skipped.
    for (const QByteArray &payload : {QByteArray("\x09\x00\x00", 3), QByteArray("\x01\x00", 2)}) {
        // A new reader for each payload, so neither result depends on the other. The first payload
        // has the full three bytes and fails on its class alone; the second is one byte short.
        // Their sizes are given explicitly because they contain zero bytes.
        protocol::FrameReader reader(protocol::Direction::ToClient);
        reader.append(protocol::encode(protocol::Kind::PageOutcome, 3, payload));
        protocol::Frame frame;
        EXPECT_EQ(reader.next(frame), protocol::ReadStatus::Rejected);
    }
}

TEST(PageInfoPayload, SendsAFieldOverItsBoundEmpty)
{
    const protocol::PageInfo sent = protocol::readPageInfo(
        {protocol::Kind::PageInfo, 1,
         protocol::pageInfoPayload({LongestUrl + 'u', LongestType + 't', {}, false})});
    EXPECT_EQ(sent.finalUrl, QByteArray());
    EXPECT_EQ(sent.contentType, QByteArray());
    const protocol::PageInfo kept = protocol::readPageInfo(
        {protocol::Kind::PageInfo, 1,
         protocol::pageInfoPayload({LongestUrl, LongestType, {"Retry-After: 3"}, true})});
    EXPECT_EQ(kept.keptHeaders, QByteArrayList{"Retry-After: 3"});
    EXPECT_TRUE(kept.truncated);
    EXPECT_EQ(kept.finalUrl, LongestUrl);
    EXPECT_EQ(kept.contentType, LongestType);
}

} // namespace
