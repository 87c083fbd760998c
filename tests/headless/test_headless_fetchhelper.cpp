// The fetch helper pagepull seen from the command line: the start page keeps to the user's
// timeout, and a helper that dies mid-search is told, started again and asked again, or ends
// the search when it keeps dying.

#include "crawl/testsite.h"
#include "fetch/rawserver.h"
#include "headless/runmailtrawl.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <signal.h>

using trawl::test::ProcessResult;
using trawl::test::RawServer;
using trawl::test::TestSite;

namespace {

constexpr int WaitMs = 20 * 1000;

// Runs nothing but sleeps until predicate holds, at most WaitMs.
bool waitUntil(const std::function<bool()> &predicate)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > WaitMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The process id of parent's child running program, from /proc; 0 when there is none.
qint64 childProcess(qint64 parent, const QByteArray &program)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ..."; the name may hold spaces, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == program && rest.size() > 1 &&
            rest[1].toLongLong() == parent)
            return pid;
    }
    return 0;
}

std::string hostOf(const TestSite &site)
{
    return "127.0.0.1:" + std::to_string(site.port());
}

const std::string GoogleFirst = "/search?q=mail&num=100&hl=en&lr=%20&start=0&sa=N&filter=0&cr=";
const std::string GoogleSecond = "/search?q=mail&num=100&hl=en&lr=%20&start=100&sa=N&filter=0&cr=";

// A keyword search against fake services, run as a child we can watch: Google and Baidu on
// hosts of their own, the pages the results point to on a third.
class HeadlessFetchHelper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pages without results of their own unless a test says otherwise.
        google.add("/search", "<html><body>no results</body></html>");
        baidu.add("/s", "<html><body>no results</body></html>");
        for (const char *name : {"a", "b"})
            targets.add(std::string("/") + name + ".htm",
                        std::string("<html><p>") + name + "@target.example.org</p></html>");
    }

    std::string resultsPage() const
    {
        const std::string t = targets.origin();
        return "<html><body><a href=" + t + "/a.htm>A</a><a href=" + t +
               "/b.htm>B</a></body></html>";
    }

    void start(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("XDG_DATA_HOME", data.path());
        env.insert("TRAWLMARK_GOOGLE_HOST", QString::fromStdString(hostOf(google)));
        env.insert("TRAWLMARK_BAIDU_HOST", QString::fromStdString(hostOf(baidu)));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TRAWL_MAILTRAWL_BIN), arguments);
        ASSERT_TRUE(process.waitForStarted(WaitMs));
    }

    int asked(const std::string &target) const
    {
        const std::vector<std::string> all = google.targets();
        return int(std::count(all.begin(), all.end(), target));
    }

    // Kills the running fetch helper once target has been asked of Google that often.
    void killHelperWhenAsked(const std::string &target, int times)
    {
        ASSERT_TRUE(waitUntil([&] { return asked(target) >= times; })) << target;
        const qint64 helper = childProcess(process.processId(), "pagepull");
        ASSERT_GT(helper, 0);
        ASSERT_EQ(::kill(pid_t(helper), SIGKILL), 0);
    }

    QTemporaryDir data;
    QTemporaryDir files;
    TestSite google;
    TestSite baidu;
    TestSite targets;
    QProcess process;
};

} // namespace

// A server that accepts and then sends one header line a second, never ending the header:
// the start page is given up at the user's timeout, not at pagepull's own minute.
TEST(HeadlessStartPage, TricklingHeaderEndsAtTheConnectionTimeout)
{
    RawServer server([](RawServer &self, int fd) {
        if (self.readRequest(fd).empty() || !RawServer::send(fd, "HTTP/1.1 200 OK\r\n"))
            return;
        for (int line = 0; line < 120 && !self.stopping(); ++line) {
            pollfd closed{fd, POLLIN, 0};
            if (::poll(&closed, 1, 1000) > 0)
                return; // the client went
            if (!RawServer::send(fd, "X-Trickle-" + std::to_string(line) + ": 1\r\n"))
                return;
        }
    });
    ASSERT_TRUE(server.isUp());
    const QString url = server.url(QStringLiteral("/"));
    QElapsedTimer timer;
    timer.start();
    const ProcessResult run =
        trawl::test::runMailtrawl({"--crawl", url, "--timeout", "10", "--depth", "1"});
    const qint64 tookMs = timer.elapsed();
    EXPECT_EQ(run.status, 4) << run.err.constData();
    // Its robots.txt trickles first: that is what timed out, and what is told.
    EXPECT_TRUE(run.err.contains("the start URL " + url.toUtf8() +
                                 " was not opened: the site's robots.txt could not be read (no "
                                 "answer in time)"))
        << run.err.constData();
    EXPECT_TRUE(run.err.contains("1 timed out")) << run.err.constData();
    // Near the timeout: not before it, and well before pagepull's own 60 s.
    EXPECT_GE(tookMs, 9000);
    EXPECT_LT(tookMs, 30000);
}

// pagepull killed while it fetches Google's first result page: the user hears it for what it
// is, a new one is asked for the same page, and its links are crawled.
TEST_F(HeadlessFetchHelper, KilledHelperIsToldRestartedAndAskedAgain)
{
    google.addTarget(GoogleFirst,
                     std::vector<TestSite::Page>{TestSite::Page::slow(resultsPage(), 10000),
                                                 TestSite::Page::withStatus(resultsPage(), 200)});
    start({"--keyword", "mail", "--ignore-robots"});
    killHelperWhenAsked(GoogleFirst, 1);
    const ProcessResult run = trawl::test::finishRun(process);

    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.out.contains("a@target.example.org")) << run.out.constData();
    EXPECT_TRUE(run.out.contains("b@target.example.org")) << run.out.constData();
    EXPECT_EQ(run.err.count("the fetch helper stopped unexpectedly; restarted"), 1)
        << run.err.constData();
    EXPECT_FALSE(run.err.contains("could not be reached")) << run.err.constData();
    EXPECT_FALSE(run.err.contains("keeps stopping")) << run.err.constData();
    EXPECT_EQ(asked(GoogleFirst), 2);
    EXPECT_EQ(targets.totalHits(), 2);
}

// Killed again soon after it was started again: the search ends as a stopped one does, the
// addresses found so far written, and the user is told why.
TEST_F(HeadlessFetchHelper, HelperKilledTwiceEndsTheSearchKeepingItsResults)
{
    google.addTarget(GoogleFirst, resultsPage());
    google.addTarget(GoogleSecond, TestSite::Page::slow("<html></html>", 15000));
    const QString output = files.filePath("mail.txt");
    start({"--keyword", "mail", "-o", output, "--ignore-robots"});
    ASSERT_TRUE(waitUntil([&] { return targets.totalHits() == 2; }));
    killHelperWhenAsked(GoogleSecond, 1);
    killHelperWhenAsked(GoogleSecond, 2);
    const ProcessResult run = trawl::test::finishRun(process);

    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.err.count("the fetch helper stopped unexpectedly; restarted"), 1)
        << run.err.constData();
    EXPECT_TRUE(run.err.contains("the fetch helper keeps stopping unexpectedly; the search ended"))
        << run.err.constData();
    EXPECT_FALSE(run.err.contains("could not be reached")) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Search Completed.")) << run.err.constData();
    QList<QByteArray> lines = trawl::test::readBytes(output).replace('\r', "").split('\n');
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (QList<QByteArray>{"", "a@target.example.org", "b@target.example.org"}))
        << run.err.constData();
    // Nothing was asked after the end.
    EXPECT_EQ(asked(GoogleSecond), 2);
}
