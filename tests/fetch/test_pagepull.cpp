// The fetch server pagepull and mailtrawl's link to it, end to end: a real pagepull child
// (on a manual clock) fetching from HTTP and HTTPS servers on 127.0.0.1.

#include "common/buildinfo.h"
#include "common/jobprotocol.h"
#include "fetch/testgzip.h"
#include "fetch/testtls.h"
#include "mailtrawl/engine/bigjob.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/engine/pagepulllink.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <signal.h>
#include <string>
#include <thread>

namespace {

using trawl::BigJob;
using trawl::PageJob;
using trawl::PagePullLink;
namespace protocol = trawl::jobprotocol;

constexpr int WaitMs = 20 * 1000; // bound of every wait; a healthy run needs milliseconds
constexpr qint64 StartDelayMs = 100;
constexpr qint64 PollMs = 10 * 1000;
constexpr qint64 FetchIdleTimeoutMs = 60 * 1000;
constexpr qsizetype Cap = protocol::MaxPageBytes;

// Bytes that tell their position, so a cut, a lost or a reordered piece shows.
std::string pattern(size_t offset, size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = char((offset + i) % 251);
    return bytes;
}

// Runs the event loop until predicate holds, at most WaitMs. Unlike QTest::qWaitFor it does not
// sleep between rounds, so a big page streams through the pipe at full speed.
template<typename Predicate> [[nodiscard]] bool waitFor(Predicate predicate)
{
    const QDeadlineTimer deadline(WaitMs);
    QTimer wake; // so that the deadline is seen while nothing else happens
    wake.start(5);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QByteArray patternBytes(size_t length)
{
    return QByteArray::fromStdString(pattern(0, length));
}

// An HTTP(S) server on 127.0.0.1 with the pages the tests ask for. It counts requests per
// path, remembers the User-Agent, tracks how many requests run at once, and can hold a
// request open until the test lets it go.
class LocalSite
{
public:
    explicit LocalSite(std::unique_ptr<httplib::Server> server) : m_server(std::move(server))
    {
        // One request per connection, so that stop() never waits out a kept-alive one.
        m_server->set_keep_alive_max_count(1);
        m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            serve(request, response);
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port > 0) {
            m_thread = std::thread([this] { m_server->listen_after_bind(); });
            // stop() does nothing to a server whose loop has not begun; isUp() tells.
            m_up = waitFor([this] { return m_server->is_running(); });
        }
    }

    ~LocalSite()
    {
        releaseHeld();
        m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool isUp() const { return m_up; }
    QString url(const QString &path, const QString &scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path);
    }

    int hits(const std::string &path) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_hits.find(path);
        return found == m_hits.end() ? 0 : found->second;
    }
    std::vector<std::string> userAgents() const
    {
        const std::lock_guard lock(m_mutex);
        return m_userAgents;
    }
    int mostAtOnce() const { return m_mostAtOnce; }
    bool holding() const { return m_holding; }
    void releaseHeld()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_releasedChanged.notify_all();
    }

private:
    void serve(const httplib::Request &request, httplib::Response &response)
    {
        const int atOnce = ++m_running;
        int most = m_mostAtOnce;
        while (atOnce > most && !m_mostAtOnce.compare_exchange_weak(most, atOnce)) {
        }
        std::string path = request.path;
        // A proxy sees the whole URL.
        if (const auto slashes = path.find("://"); slashes != std::string::npos)
            path = path.substr(std::min(path.find('/', slashes + 3), path.size()));
        {
            const std::lock_guard lock(m_mutex);
            ++m_hits[path];
            m_userAgents.push_back(request.get_header_value("User-Agent"));
        }
        respond(path, response);
        --m_running;
    }

    void respond(const std::string &path, httplib::Response &response)
    {
        if (path == "/slow") {
            // Long enough that an overlapping fetch would be caught.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            response.set_content("slow", "text/plain");
        } else if (path == "/missing") {
            response.status = 404;
            response.set_content("<h1>not here</h1>", "text/html");
        } else if (path == "/moved") {
            response.set_redirect("/page");
        } else if (path == "/moved-with-query") {
            response.set_redirect("/typed?from=moved");
        } else if (path == "/typed") {
            response.set_content("typed", "text/plain; charset=ISO-8859-1");
        } else if (path == "/hang") {
            m_holding = true;
            std::unique_lock lock(m_mutex);
            m_releasedChanged.wait_for(lock, std::chrono::milliseconds(WaitMs),
                                       [this] { return m_released; });
            response.set_content("too late", "text/plain");
        } else if (path == "/bytes/0") {
            response.set_content("", "application/octet-stream");
        } else if (path.starts_with("/bytes/")) {
            const size_t size = std::stoul(path.substr(7));
            response.set_content_provider(
                size, "application/octet-stream",
                [](size_t offset, size_t length, httplib::DataSink &sink) {
                    const std::string piece = pattern(offset, std::min<size_t>(length, 1 << 16));
                    return sink.write(piece.data(), piece.size());
                });
        } else if (path.starts_with("/gzip/")) {
            // Compressed by the server, unasked: the cut counts the bytes as decoded.
            const size_t size = std::stoul(path.substr(6));
            response.set_header("Content-Encoding", "gzip");
            response.set_content(
                trawl::test::gzip(QByteArray::fromStdString(pattern(0, size))).toStdString(),
                "application/octet-stream");
        } else if (path.starts_with("/stream/")) {
            // Chunked, no length given: only the reader's cap ends it early.
            const size_t size = std::stoul(path.substr(8));
            response.set_chunked_content_provider(
                "application/octet-stream", [size](size_t offset, httplib::DataSink &sink) {
                    if (offset >= size) {
                        sink.done();
                        return true;
                    }
                    const std::string piece =
                        pattern(offset, std::min<size_t>(size - offset, 1 << 16));
                    return sink.write(piece.data(), piece.size());
                });
        } else {
            // Any other path answers with its own name.
            response.set_content("page " + path, "text/html");
        }
    }

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    bool m_up = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
    std::map<std::string, int> m_hits;
    std::vector<std::string> m_userAgents;
    std::atomic<int> m_running{0};
    std::atomic<int> m_mostAtOnce{0};
    std::atomic<bool> m_holding{false};
};

// What a job raised, in order; several jobs may share one log to show the order among them.
// Watched through the interface the crawl engine holds it by.
struct JobLog
{
    QStringList events; // "run", "idle", "end", "out", each prefixed with the job's name
    QList<QByteArray> pages;
    // What the job said of each page while its JobEnd ran.
    QList<QUrl> finalUrls;
    QList<QByteArray> contentTypes;

    void watch(PageJob &job, const QString &name = {})
    {
        const QString prefix = name.isEmpty() ? QString() : name + QLatin1Char(':');
        QObject::connect(&job, &PageJob::JobIsRun, &job, [this, prefix](bool running) {
            events << prefix + (running ? QStringLiteral("run") : QStringLiteral("idle"));
        });
        QObject::connect(&job, &PageJob::JobEnd, &job,
                         [this, prefix, &job](const QByteArray &page) {
                             events << prefix + QStringLiteral("end");
                             pages << page;
                             finalUrls << job.finalUrl();
                             contentTypes << job.contentType();
                         });
        QObject::connect(&job, &PageJob::JobOutTime, &job,
                         [this, prefix] { events << prefix + QStringLiteral("out"); });
    }
    qsizetype count(const QString &event) const { return events.count(event); }
};

const QStringList FetchEvents{QStringLiteral("run"), QStringLiteral("idle"), QStringLiteral("end")};

class PagePull : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The pages are on 127.0.0.1: a proxy set for the machine must not come between.
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY",
                                 "HTTPS_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
    }

    void SetUp() override
    {
        site = std::make_unique<LocalSite>(std::make_unique<httplib::Server>());
        ASSERT_TRUE(site->isUp());
        startLink();
    }

    void startLink(const QStringList &extraArguments = {}, const QString &executable = {})
    {
        link.reset();
        PagePullLink::Options options;
        options.executable = executable.isEmpty() ? QStringLiteral(TRAWL_PAGEPULL_BIN) : executable;
        options.arguments = QStringList{QStringLiteral("--manual-clock")} + extraArguments;
        options.openUrlWaitMs = WaitMs;
        link = std::make_unique<PagePullLink>(options);
    }

    // Returns once pagepull has handled everything sent before.
    [[nodiscard]] bool sync()
    {
        QSignalSpy pongs(link.get(), &PagePullLink::pong);
        const quint32 token = link->ping();
        return waitFor([&] {
            return std::any_of(pongs.cbegin(), pongs.cend(), [token](const auto &arguments) {
                return arguments.at(0).toUInt() == token;
            });
        });
    }

    [[nodiscard]] bool advance(qint64 ms)
    {
        link->advanceClock(ms);
        return sync();
    }

    // Starts job on url and runs the clock to its fetch; true once JobEnd has come.
    [[nodiscard]] bool fetch(PageJob &job, JobLog &log, const QString &url)
    {
        const qsizetype pages = log.pages.size();
        job.StartUrl(url);
        return advance(StartDelayMs) && waitFor([&] { return log.pages.size() > pages; });
    }

    std::unique_ptr<LocalSite> site;
    std::unique_ptr<PagePullLink> link;
};

TEST_F(PagePull, SecondStartUrlBeforeTheTickReplacesTheFirst)
{
    BigJob job(*link);
    JobLog log;
    log.watch(job);
    job.StartUrl(site->url(QStringLiteral("/first")));
    job.StartUrl(site->url(QStringLiteral("/second")));

    ASSERT_TRUE(advance(StartDelayMs - 1));
    EXPECT_TRUE(log.events.isEmpty()) << "ticked before 100 ms";

    ASSERT_TRUE(advance(1));
    ASSERT_TRUE(waitFor([&] { return log.events.size() == 3; }));
    EXPECT_EQ(log.events, FetchEvents);
    EXPECT_EQ(log.pages.value(0), QByteArray("page /second"));
    EXPECT_EQ(site->hits("/first"), 0);
    EXPECT_EQ(site->hits("/second"), 1);

    // One request, one JobEnd: later ticks only poll.
    ASSERT_TRUE(advance(3 * PollMs));
    EXPECT_EQ(log.count(QStringLiteral("end")), 1);
    EXPECT_EQ(site->hits("/second"), 1);
}

// Every kind of outcome is a page, however empty, and the held job polls afterwards.
struct OutcomeCase
{
    const char *name;
    const char *target; // a path on the local site, "closed-port", or a whole URL
    QByteArray page;
    const char *finalUrl; // a path on the local site, "asked": the target's URL, or "": none
    QByteArray contentType;
};

class PagePullOutcome : public PagePull, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(PagePullOutcome, DeliversThePageThenPollsEvery10Seconds)
{
    const OutcomeCase &outcome = GetParam();
    QString url = QString::fromLatin1(outcome.target);
    if (url == QLatin1String("closed-port")) {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
        probe.close();
    } else if (url.startsWith(QLatin1Char('/'))) {
        url = site->url(url);
    }

    BigJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, url));
    EXPECT_EQ(log.events, FetchEvents);
    EXPECT_EQ(log.pages.value(0), outcome.page);
    const QString finalUrl = QString::fromLatin1(outcome.finalUrl);
    const QUrl expectedUrl = finalUrl == QLatin1String("asked") ? QUrl(url)
                             : finalUrl.isEmpty()               ? QUrl()
                                                                : QUrl(site->url(finalUrl));
    EXPECT_EQ(log.finalUrls.value(0), expectedUrl);
    EXPECT_EQ(log.contentTypes.value(0), outcome.contentType);

    log.events.clear();
    ASSERT_TRUE(advance(PollMs - 1));
    EXPECT_TRUE(log.events.isEmpty());
    ASSERT_TRUE(advance(1));
    EXPECT_EQ(log.events, QStringList{QStringLiteral("out")});
    ASSERT_TRUE(advance(2 * PollMs));
    EXPECT_EQ(log.count(QStringLiteral("out")), 3);
    EXPECT_EQ(log.events.size(), 3);
}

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

INSTANTIATE_TEST_SUITE_P(Outcomes, PagePullOutcome, ::testing::ValuesIn(Outcomes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PagePull, StartUrlFromInsideItsOwnJobEndIsOverwritten)
{
    BigJob first(*link);
    std::unique_ptr<BigJob> second;
    JobLog log;
    log.watch(first, QStringLiteral("first"));
    QObject::connect(&first, &BigJob::JobEnd, &first, [&] {
        // Lost: the job sets its timer to 10 s once this handler returns.
        first.StartUrl(site->url(QStringLiteral("/again")));
        // A new job made here is unaffected.
        second = std::make_unique<BigJob>(*link);
        log.watch(*second, QStringLiteral("second"));
        second->StartUrl(site->url(QStringLiteral("/next")));
    });

    ASSERT_TRUE(fetch(first, log, site->url(QStringLiteral("/page"))));
    ASSERT_TRUE(second);
    ASSERT_TRUE(advance(StartDelayMs));
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("second:end")) == 1; }));
    EXPECT_EQ(log.pages.value(1), QByteArray("page /next"));
    EXPECT_EQ(log.count(QStringLiteral("first:run")), 1);

    // The first job's handler returned at 100 ms: its next tick, at 10.1 s, only polls.
    ASSERT_TRUE(advance(PollMs - StartDelayMs));
    EXPECT_EQ(log.count(QStringLiteral("first:out")), 1);
    EXPECT_EQ(log.count(QStringLiteral("second:out")), 0);
    EXPECT_EQ(log.count(QStringLiteral("first:run")), 1);
    EXPECT_EQ(site->hits("/again"), 0);
}

// The crawl engine makes its jobs through a factory and holds them by the interface.
TEST_F(PagePull, ServesThroughThePageJobInterface)
{
    const trawl::PageJobFactory newJob = [this] {
        return std::make_unique<BigJob>(*link);
    };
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

    // A job replaced by a new one is released: pagepull no longer fetches for it.
    job->StartUrl(site->url(QStringLiteral("/dropped")));
    job = newJob();
    ASSERT_TRUE(advance(StartDelayMs + PollMs));
    EXPECT_EQ(site->hits("/dropped"), 0);
}

TEST_F(PagePull, JobNeverStartedRaisesNothing)
{
    BigJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(advance(5 * PollMs));
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(PagePull, ReleasedJobIsNotFetched)
{
    JobLog log;
    {
        BigJob job(*link);
        log.watch(job);
        job.StartUrl(site->url(QStringLiteral("/released")));
    }
    ASSERT_TRUE(advance(StartDelayMs + 3 * PollMs));
    EXPECT_EQ(site->hits("/released"), 0);
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(PagePull, FetchesOfSeveralJobsNeverOverlap)
{
    std::vector<std::unique_ptr<BigJob>> jobs;
    JobLog log;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        jobs.push_back(std::make_unique<BigJob>(*link));
        log.watch(*jobs.back(), name);
        jobs.back()->StartUrl(site->url(QStringLiteral("/slow")));
    }
    ASSERT_TRUE(advance(StartDelayMs));
    ASSERT_TRUE(waitFor([&] { return log.pages.size() == 3; }));
    EXPECT_EQ(site->mostAtOnce(), 1);
    EXPECT_EQ(site->hits("/slow"), 3);

    // Each job's network work ends before the next one's begins.
    QStringList fetchEdges;
    for (const QString &event : log.events) {
        if (event.endsWith(QLatin1String(":run")) || event.endsWith(QLatin1String(":idle")))
            fetchEdges << event;
    }
    ASSERT_EQ(fetchEdges.size(), 6);
    for (qsizetype i = 0; i < fetchEdges.size(); i += 2) {
        const QString job = fetchEdges[i].section(QLatin1Char(':'), 0, 0);
        EXPECT_EQ(fetchEdges[i], job + QStringLiteral(":run"));
        EXPECT_EQ(fetchEdges[i + 1], job + QStringLiteral(":idle"));
    }
}

TEST_F(PagePull, KilledServerEndsTheFetchEmptyAndTheNextJobGetsANewOne)
{
    BigJob held(*link);
    JobLog heldLog;
    heldLog.watch(held);
    ASSERT_TRUE(fetch(held, heldLog, site->url(QStringLiteral("/page"))));

    BigJob job(*link);
    JobLog log;
    log.watch(job);
    // A page first, so that what the job said of it could linger.
    ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/typed"))));
    ASSERT_FALSE(log.finalUrls.value(0).isEmpty());
    ASSERT_FALSE(log.contentTypes.value(0).isEmpty());
    log.events.clear();
    job.StartUrl(site->url(QStringLiteral("/hang")));
    ASSERT_TRUE(advance(StartDelayMs));
    ASSERT_TRUE(waitFor([&] { return site->holding() && !log.events.isEmpty(); }));

    const qint64 firstServer = link->processId();
    ASSERT_GT(firstServer, 0);
    ASSERT_EQ(::kill(pid_t(firstServer), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return log.events.size() == 3; }));
    EXPECT_EQ(log.events, FetchEvents);
    EXPECT_EQ(log.pages.value(1), QByteArray());
    EXPECT_EQ(log.finalUrls.value(1), QUrl());
    EXPECT_EQ(log.contentTypes.value(1), QByteArray());
    EXPECT_FALSE(link->isRunning());
    site->releaseHeld();

    // The next job brings a new pagepull, which serves it and carries on the held jobs.
    BigJob next(*link);
    JobLog nextLog;
    nextLog.watch(next);
    EXPECT_TRUE(link->isRunning());
    EXPECT_NE(link->processId(), firstServer);
    ASSERT_TRUE(fetch(next, nextLog, site->url(QStringLiteral("/after"))));
    EXPECT_EQ(nextLog.pages.value(0), QByteArray("page /after"));

    heldLog.events.clear();
    log.events.clear();
    ASSERT_TRUE(advance(PollMs));
    EXPECT_EQ(heldLog.events, QStringList{QStringLiteral("out")});
    EXPECT_EQ(log.events, QStringList{QStringLiteral("out")});
}

TEST_F(PagePull, MissingServerEndsRequestsEmptyButNeverInsideStartUrl)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    startLink({}, dir.filePath(QStringLiteral("pagepull")));
    BigJob job(*link);
    JobLog log;
    log.watch(job);
    EXPECT_FALSE(link->isRunning());

    job.StartUrl(site->url(QStringLiteral("/page")));
    EXPECT_TRUE(log.events.isEmpty());
    ASSERT_TRUE(waitFor([&] { return log.events.size() == 2; }));
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("idle"), QStringLiteral("end")}));
    EXPECT_EQ(log.pages.value(0), QByteArray());
    EXPECT_EQ(log.finalUrls.value(0), QUrl());
    EXPECT_EQ(log.contentTypes.value(0), QByteArray());
    EXPECT_EQ(job.OpenURL(site->url(QStringLiteral("/page"))), QByteArray());
    EXPECT_EQ(site->hits("/page"), 0);
}

TEST_F(PagePull, HangingServerIsGivenUpAfterAMinuteWithoutBytes)
{
    BigJob job(*link);
    JobLog log;
    log.watch(job);
    job.StartUrl(site->url(QStringLiteral("/hang")));
    ASSERT_TRUE(advance(StartDelayMs));
    ASSERT_TRUE(waitFor([&] { return site->holding() && !log.events.isEmpty(); }));

    ASSERT_TRUE(advance(FetchIdleTimeoutMs - 1));
    EXPECT_EQ(log.events, QStringList{QStringLiteral("run")});
    ASSERT_TRUE(advance(1));
    ASSERT_TRUE(waitFor([&] { return log.events.size() == 3; }));
    EXPECT_EQ(log.events, FetchEvents);
    EXPECT_EQ(log.pages.value(0), QByteArray());

    // The queue moves on.
    site->releaseHeld();
    BigJob next(*link);
    JobLog nextLog;
    nextLog.watch(next);
    ASSERT_TRUE(fetch(next, nextLog, site->url(QStringLiteral("/page"))));
    EXPECT_EQ(nextLog.pages.value(0), QByteArray("page /page"));
}

TEST_F(PagePull, OpenURLReturnsThePageWithJobIsRunAround)
{
    BigJob job(*link);
    JobLog log;
    log.watch(job);
    EXPECT_EQ(job.OpenURL(site->url(QStringLiteral("/direct"))), QByteArray("page /direct"));
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("run"), QStringLiteral("idle")}));
    // No request was made through StartUrl: nothing ticks.
    ASSERT_TRUE(advance(2 * PollMs));
    EXPECT_EQ(log.events.size(), 2);
}

TEST_F(PagePull, EveryRequestCarriesOneHonestUserAgent)
{
    BigJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/moved"))));
    ASSERT_TRUE(fetch(job, log, site->url(QStringLiteral("/page"))));

    const std::string expected = std::string(trawl::build::product) + '/' + trawl::build::version +
                                 " (+" + trawl::build::homepage + ')';
    const std::vector<std::string> seen = site->userAgents();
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
    BigJob job(*link); // starts pagepull, which takes the environment as it is now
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
    BigJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, site->url(QString::fromLatin1(GetParam().path))));
    EXPECT_EQ(log.events, FetchEvents);
    const QByteArray page = log.pages.value(0);
    ASSERT_EQ(page.size(), GetParam().delivered);
    EXPECT_TRUE(page == patternBytes(size_t(GetParam().delivered))) << "bytes differ";
}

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
    const trawl::test::SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.isValid());
    LocalSite secure(std::make_unique<httplib::SSLServer>(
        QFile::encodeName(certificate.certificatePath()).constData(),
        QFile::encodeName(certificate.keyPath()).constData()));
    ASSERT_TRUE(secure.isUp());
    startLink(GetParam().trustTestCertificate
                  ? QStringList{QStringLiteral("--extra-ca"), certificate.certificatePath()}
                  : QStringList{});

    BigJob job(*link);
    JobLog log;
    log.watch(job);
    ASSERT_TRUE(fetch(job, log, secure.url(QStringLiteral("/secure"), QStringLiteral("https"))));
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
    bool stillServes;
    int exitCode; // when it stops
};

QByteArray rawFrame(quint32 length, quint8 kind, quint32 job, const QByteArray &payload = {})
{
    QByteArray frame(9, '\0');
    qToBigEndian<quint32>(length, frame.data());
    frame[4] = char(kind);
    qToBigEndian<quint32>(job, frame.data() + 5);
    return frame + payload;
}

class PagePullInput : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(PagePullInput, MalformedInputNeverCrashesIt)
{
    const MalformedCase &input = GetParam();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TRAWL_PAGEPULL_BIN), {QStringLiteral("--manual-clock")});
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
            while (reader.next(frame) == protocol::ReadStatus::Ready)
                answered = answered || (frame.kind == protocol::Kind::Pong && frame.job == Token);
            return answered;
        }));
        EXPECT_EQ(reader.buffered(), 0);
    }
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(WaitMs));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), input.stillServes ? 0 : input.exitCode);
}

const MalformedCase MalformedInputs[] = {
    {"UnknownKindIsSkipped", rawFrame(9, 200, 1, "junk"), true, 0},
    {"KindForTheOtherSideIsSkipped", rawFrame(5 + 3, quint8(protocol::Kind::JobEnd), 1, "abc"),
     true, 0},
    {"ShortClockAdvanceIsSkipped", rawFrame(5 + 3, quint8(protocol::Kind::AdvanceClock), 0, "abc"),
     true, 0},
    {"NegativeClockAdvanceIsSkipped",
     rawFrame(5 + 8, quint8(protocol::Kind::AdvanceClock), 0, QByteArray(8, '\xff')), true, 0},
    {"StartUrlWithoutJobIsSkipped", rawFrame(5 + 1, quint8(protocol::Kind::StartUrl), 0, "x"), true,
     0},
    {"LengthBelowTheHeadStops", rawFrame(4, 1, 1), false, 2},
    {"LengthOverTheCapStops", rawFrame(0xffffffffu, 1, 1), false, 2},
    {"FrameCutShortByTheEndStops", rawFrame(5 + 100, 1, 1, "only a little"), false, 0},
};

INSTANTIATE_TEST_SUITE_P(Input, PagePullInput, ::testing::ValuesIn(MalformedInputs),
                         [](const auto &info) { return std::string(info.param.name); });

// What pagepull says of a page, as mailtrawl reads it: as untrusted as any frame.
QByteArray field(quint32 length, const QByteArray &bytes)
{
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(length, prefix.data());
    return prefix + bytes;
}

QByteArray field(const QByteArray &bytes)
{
    return field(quint32(bytes.size()), bytes);
}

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
    EXPECT_EQ(reader.buffered(), 0);
    if (input.accepted) {
        EXPECT_EQ(protocol::pageInfoPayload(protocol::readPageInfo(frame)), input.payload);
    }
}

const QByteArray LongestUrl(protocol::MaxUrlBytes, 'u');
const QByteArray LongestType(protocol::MaxContentTypeBytes, 't');

const PageInfoCase PageInfoCases[] = {
    {"BothFields", 1, field("http://127.0.0.1/a?b") + field("text/html"), true},
    {"BothEmpty", 1, field("") + field(""), true},
    {"EachAtItsBound", 1, field(LongestUrl) + field(LongestType), true},
    {"WithoutJob", 0, field("http://127.0.0.1/") + field("text/html"), false},
    {"EmptyPayload", 1, "", false},
    {"ContentTypeMissing", 1, field("http://127.0.0.1/"), false},
    {"LengthPrefixCutShort", 1, field("http://127.0.0.1/") + QByteArray(3, '\0'), false},
    {"LengthPastTheEnd", 1, field("") + field(10, "short"), false},
    {"ByteAfterTheFields", 1, field("") + field("") + "x", false},
    {"UrlOverItsBound", 1, field(LongestUrl + 'u') + field(""), false},
    {"ContentTypeOverItsBound", 1, field("") + field(LongestType + 't'), false},
    {"LengthFarOverTheBound", 1, field(0xffffffffu, "") + field(""), false},
};

INSTANTIATE_TEST_SUITE_P(Protocol, PageInfoFrame, ::testing::ValuesIn(PageInfoCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PageOutcomeFrame, CarriesTheFailureTheStatusAndTheDetail)
{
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
        protocol::FrameReader reader(protocol::Direction::ToClient);
        reader.append(protocol::encode(protocol::Kind::PageOutcome, 3, payload));
        protocol::Frame frame;
        EXPECT_EQ(reader.next(frame), protocol::ReadStatus::Rejected);
    }
}

TEST(PageInfoPayload, SendsAFieldOverItsBoundEmpty)
{
    const protocol::PageInfo sent =
        protocol::readPageInfo({protocol::Kind::PageInfo, 1,
                                protocol::pageInfoPayload({LongestUrl + 'u', LongestType + 't'})});
    EXPECT_EQ(sent.finalUrl, QByteArray());
    EXPECT_EQ(sent.contentType, QByteArray());
    const protocol::PageInfo kept = protocol::readPageInfo(
        {protocol::Kind::PageInfo, 1, protocol::pageInfoPayload({LongestUrl, LongestType})});
    EXPECT_EQ(kept.finalUrl, LongestUrl);
    EXPECT_EQ(kept.contentType, LongestType);
}

} // namespace
