#include "crawl/testpages.h"
#include "crawl/testsite.h"
#include "headless/runmailtrawl.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using trawl::test::ProcessResult;
using trawl::test::TestSite;

namespace {

std::string page(const std::string &address, const std::vector<std::string> &links = {})
{
    return trawl::test::sitePage(address, links);
}

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    // Listening on port 0 lets the system choose a free port. Once the server is closed,
    // connections to that port are refused, which is the failure the tests want.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 9;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Each run has a data folder of its own: the results kept when their file cannot be written
// land there.
class HeadlessFailures : public ::testing::Test
{
protected:
    // Built on the system environment, with only XDG_DATA_HOME replaced, so that the program's
    // data lands in the temporary folder and not in the user's own.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data.path());
        return env;
    }

    ProcessResult mailtrawl(const QStringList &arguments) const
    {
        return trawl::test::runMailtrawl(arguments, {}, environment());
    }

    QString dataFolder() const
    {
        return data.filePath(QStringLiteral("io.github.trawlmark.Trawlmark"));
    }

    static QByteArray read(const QString &path) { return trawl::test::readBytes(path); }

    // Returns void because ASSERT_TRUE can only be used in a void function. A failed assertion
    // leaves this helper but not the test that called it. Opening with WriteOnly empties an
    // existing file, and the bytes are flushed when file goes out of scope.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // googletest builds a new fixture for each test, so folders, pages and hit counts do not carry
    // over from one test to the next.
    QTemporaryDir data;
    QTemporaryDir files;
    TestSite site;
};

} // namespace

TEST_F(HeadlessFailures, AStartPageThatCannotBeHadIsToldAndLeavesTheOutputAlone)
{
    site.add("/gone.htm", TestSite::Page::withStatus("<html>not here</html>", 404));
    site.add("/broken.htm", TestSite::Page::withStatus("<html>down</html>", 500));
    const std::string origin = site.origin();
    // An https URL on the site's plain HTTP port: the connection is accepted but the TLS handshake
    // fails, which sets this case apart from a refused connection.
    const std::string tlsOnPlain = "https://127.0.0.1:" + std::to_string(site.port()) + "/";
    // reason is the text that ends the start URL message, and counted is the entry expected in the
    // summary of failed pages. The name under .invalid cannot resolve, because that top-level
    // domain is reserved for this.
    const struct
    {
        std::string url;
        const char *reason;
        const char *counted;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", "connection refused",
         "1 refused or unreachable"},
        {"http://trawlmark-test.invalid/", "host name not found", "1 refused or unreachable"},
        {tlsOnPlain, "secure connection (TLS) failed", "1 TLS"},
        {origin + "/gone.htm", "the server answered HTTP 404", "1 HTTP 4xx"},
        {origin + "/broken.htm", "the server answered HTTP 500", "1 HTTP 5xx"},
    };
    const QString output = files.filePath("mail.txt");
    const QString visited = files.filePath("visited.txt");
    for (const auto &c : cases) {
        const QString url = QString::fromStdString(c.url);
        // Both files are written afresh before each run, so damage done by one case cannot show up
        // as a failure of the next.
        write(output, "kept@example.org\n");
        write(visited, "http://kept.example.org/\r\n");
        const ProcessResult run =
            mailtrawl({"--crawl", url, "--depth", "3", "-o", output, "--visited", visited});
        EXPECT_EQ(run.status, 4) << c.url << ": " << run.err.constData();
        const QByteArray told = "cannot open the start URL " + url.toUtf8() + ": " + c.reason;
        EXPECT_TRUE(run.err.contains(told)) << run.err.constData();
        EXPECT_TRUE(run.err.contains(QByteArray("Failed pages: ") + "0 timed out")) << c.url;
        EXPECT_TRUE(run.err.contains(c.counted)) << run.err.constData();
        // Told once when it happens; the end does not repeat it.
        EXPECT_EQ(run.err.count(told), 1) << run.err.constData();
        // The old contents must survive byte for byte: a search that never got its start page may
        // neither empty nor replace the user's files.
        EXPECT_EQ(read(output), "kept@example.org\n") << c.url;
        EXPECT_EQ(read(visited), "http://kept.example.org/\r\n") << c.url;
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(HeadlessFailures, AddressesOnAFailedStartPageAreKeptInTheDataFolder)
{
    // The 404 page carries an address, so this run fails with status 4 and still has a result to
    // keep. It may not go into mail.txt, which holds the output of something earlier.
    site.add("/gone.htm", TestSite::Page::withStatus(page("webmaster@example.org"), 404));
    const QString output = files.filePath("mail.txt");
    write(output, "kept@example.org\n");
    const ProcessResult run = mailtrawl(
        {"--crawl", QString::fromStdString(site.origin() + "/gone.htm"), "--output", output});
    EXPECT_EQ(run.status, 4) << run.err.constData();
    EXPECT_EQ(read(output), "kept@example.org\n");
    // The exact file name is not known beforehand, so it is matched by pattern. Exactly one file
    // must be there, and the assertion also guards the calls to first() below.
    const QStringList kept = QDir(dataFolder()).entryList({"addresses-*.txt"});
    ASSERT_EQ(kept.size(), 1) << run.err.constData();
    // The message must give the full path of the kept file, or the user could not find it.
    EXPECT_TRUE(run.err.contains(QDir(dataFolder()).filePath(kept.first()).toUtf8()));
    EXPECT_EQ(read(QDir(dataFolder()).filePath(kept.first())), "webmaster@example.org\r\n");
}

TEST_F(HeadlessFailures, TheSummaryCountsFailedPagesByCause)
{
    // The site's own plain port is used again for the https link, to get a TLS failure from a
    // server that is up.
    const std::string plainPort = std::to_string(site.port());
    // Four of the five links fail, each for its own cause: 404, 503, refused and TLS. Each of
    // these counters must therefore come out as 1, with "timed out" and "other" at 0.
    site.add("/index.htm",
             page("start@example.org",
                  {"ok.htm", "missing.htm", "broken.htm",
                   "http://127.0.0.1:" + std::to_string(closedPort()) + "/refused.htm",
                   "https://127.0.0.1:" + plainPort + "/tls.htm"}));
    site.add("/ok.htm", page("ok@example.org"));
    site.add("/missing.htm", TestSite::Page::withStatus(page("notfound@example.org"), 404));
    site.add("/broken.htm", TestSite::Page::withStatus(page("error@example.org"), 503));
    // Without robots.txt: the refused and TLS sites would be kept out before their pages.
    const ProcessResult run =
        mailtrawl({"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "--depth", "3",
                   "--ignore-robots"});
    // The start page came, so the search ran: the failed pages are counted, not fatal.
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Failed pages: 0 timed out, 1 refused or unreachable, 1 TLS, "
                                 "1 HTTP 4xx, 1 HTTP 5xx, 0 other"))
        << run.err.constData();
    // Error pages are pages: their addresses count like any other.
    for (const char *address : {"start@", "ok@", "notfound@", "error@"})
        EXPECT_TRUE(run.out.contains(address)) << address;
}

// --failed writes the pages that failed, a line each: URL, cause and time, tab-separated; given
// alone, those of the saved search, which the search history keeps.
TEST_F(HeadlessFailures, FailedPagesAreWrittenToTheFailedFile)
{
    site.add("/index.htm", page("start@example.org", {"ok.htm", "missing.htm", "broken.htm"}));
    site.add("/ok.htm", page("ok@example.org"));
    site.add("/missing.htm", TestSite::Page::withStatus(page("notfound@example.org"), 404));
    site.add("/broken.htm", TestSite::Page::withStatus(page("error@example.org"), 503));
    const QString failed = files.filePath("failed.txt");
    const ProcessResult run =
        mailtrawl({"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "--depth", "3",
                   "--state", "--failed", failed});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QByteArray origin = QByteArray::fromStdString(site.origin());
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    const auto check = [&](const QByteArray &written) {
        QList<QByteArray> lines = written.split('\n');
        ASSERT_EQ(lines.takeLast(), "");
        ASSERT_EQ(lines.size(), 2) << written.constData();
        std::sort(lines.begin(), lines.end());
        const QList<QByteArray> broken = lines[0].trimmed().split('\t');
        const QList<QByteArray> missing = lines[1].trimmed().split('\t');
        ASSERT_EQ(broken.size(), 3);
        ASSERT_EQ(missing.size(), 3);
        EXPECT_EQ(broken[0], origin + "/broken.htm");
        EXPECT_EQ(broken[1], "the server answered HTTP 503 Service Unavailable");
        EXPECT_EQ(missing[0], origin + "/missing.htm");
        EXPECT_EQ(missing[1], "the server answered HTTP 404 Not Found");
        EXPECT_TRUE(time.match(QString::fromLatin1(missing[2])).hasMatch())
            << missing[2].constData();
    };
    check(read(failed));
    const QString again = files.filePath("again.txt");
    const ProcessResult saved = mailtrawl({"--failed", again});
    ASSERT_EQ(saved.status, 0) << saved.err.constData();
    check(read(again));
}

TEST_F(HeadlessFailures, UnwritableTargetsFailBeforeAnyRequest)
{
    site.add("/index.htm", page("start@example.org"));
    const QString start = QString::fromStdString(site.origin() + "/index.htm");
    const QString missingFolder = files.filePath("no/such/folder/mail.txt");
    const struct
    {
        QStringList arguments;
        QString told;
    } cases[] = {
        {{"--crawl", start, "--output", missingFolder}, "cannot write --output " + missingFolder},
        {{"--crawl", start, "-o", files.path()}, "it is a folder"},
        {{"--crawl", start, "--visited", missingFolder}, "cannot write --visited"},
        {{"--crawl", start, "--failed", missingFolder}, "cannot write --failed"},
        {{"--keyword", "x", "-o", missingFolder}, "does not exist"},
    };
    for (const auto &c : cases) {
        const ProcessResult run = mailtrawl(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.told.toUtf8())) << run.err.constData();
    }
    EXPECT_EQ(site.totalHits(), 0);
}

TEST_F(HeadlessFailures, ResultsThatCannotBeWrittenAtTheEndAreKeptInTheDataFolder)
{
    // The one second delay opens a gap between the request arriving and the results being written,
    // and the output folder is removed in that gap.
    site.add("/index.htm", TestSite::Page::slow(page("start@example.org"), 1000));
    // The folder has to exist at the start, otherwise the run would be refused with status 2 as in
    // the test above.
    QDir(files.path()).mkdir("out");
    const QString output = files.filePath("out/mail.txt");
    QProcess process;
    QProcessEnvironment env = environment();
    // The messages are compared in English, so the locale is fixed whatever the user's own is.
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TRAWL_MAILTRAWL_BIN),
                  {"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "--depth", "1",
                   "-o", output});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // Once the request has been seen, the program is past its check of the output target and is
    // waiting for the page.
    while (site.hits("/index.htm") == 0 && timer.elapsed() < 15000)
        QThread::msleep(10);
    // The folder was there when the run began; it is gone when the results are written.
    ASSERT_TRUE(QDir(files.filePath("out")).removeRecursively());
    const ProcessResult run = trawl::test::finishRun(process);
    // Status 1 and not 4: the start page was fetched, and only the writing failed.
    EXPECT_EQ(run.status, 1) << run.err.constData();
    const QStringList kept = QDir(dataFolder()).entryList({"addresses-*.txt"});
    ASSERT_EQ(kept.size(), 1) << run.err.constData();
    const QString keptPath = QDir(dataFolder()).filePath(kept.first());
    EXPECT_TRUE(run.err.contains("the results were saved to " + keptPath.toUtf8()))
        << run.err.constData();
    // The kept file ends its lines with CRLF, unlike standard output, which uses a bare newline.
    EXPECT_EQ(read(keptPath), "start@example.org\r\n");
}

TEST_F(HeadlessFailures, EveryServiceUnreachableEndsWithStatusFour)
{
    const QString closed = "127.0.0.1:" + QString::number(closedPort());
    QProcessEnvironment env = environment();
    // Both services are pointed at the same closed port, so neither can answer and the test needs
    // no outside network.
    env.insert("TRAWLMARK_GOOGLE_HOST", closed);
    env.insert("TRAWLMARK_BAIDU_HOST", closed);
    const QString output = files.filePath("mail.txt");
    write(output, "kept@example.org\n");
    const ProcessResult run =
        trawl::test::runMailtrawl({"--keyword", "x", "--output", output}, {}, env);
    EXPECT_EQ(run.status, 4) << run.err.constData();
    for (const char *told : {"the search service Google could not be reached: connection refused",
                             "the search service Baidu could not be reached: connection refused",
                             "No search service could be reached"})
        EXPECT_TRUE(run.err.contains(told)) << told << "\n" << run.err.constData();
    // Retries fail the same way: told once while the search runs, once more at the end.
    EXPECT_EQ(run.err.count("the search service Google"), 2) << run.err.constData();
    // As with a failed start page, a search that reached no service leaves the existing output
    // file as it was.
    EXPECT_EQ(read(output), "kept@example.org\n");
}

TEST_F(HeadlessFailures, MessagesFollowTheLocale)
{
    const QString url = "http://127.0.0.1:" + QString::number(closedPort()) + "/";
    // Two cases check the translated start URL message and the other two only the heading of the
    // summary. The Chinese texts also show that messages come out as UTF-8.
    const struct
    {
        const char *locale;
        QByteArray told;
    } cases[] = {
        {"C.UTF-8", "cannot open the start URL " + url.toUtf8() + ": connection refused"},
        {"en_GB.UTF-8", "Failed pages: "},
        {"zh_CN.UTF-8", "无法打开起始网址 " + url.toUtf8() + "：连接被拒绝"},
        {"zh_TW.UTF-8", "失败的网页："},
    };
    for (const auto &c : cases) {
        QProcessEnvironment env = environment();
        // LC_ALL takes precedence over LANG and the other LC_ variables, so the case's locale
        // holds whatever the test inherits.
        env.insert("LC_ALL", c.locale);
        const ProcessResult run = trawl::test::runMailtrawl({"--crawl", url}, {}, env);
        // The locale may change the words but not the exit status.
        EXPECT_EQ(run.status, 4) << c.locale;
        EXPECT_TRUE(run.err.contains(c.told)) << c.locale << ": " << run.err.constData();
    }
}

// A search that ends at once, while libcurl is still being set up beside it, leaves without
// crashing in the TLS library's exit handlers (a race: one run in some tens crashed).
TEST_F(HeadlessFailures, ASearchThatEndsAtOnceLeavesCleanly)
{
    const QString url = "http://127.0.0.1:" + QString::number(closedPort()) + "/";
    QProcessEnvironment env = environment();
    env.insert("LC_ALL", "C.UTF-8");
    // The race shows only now and then, so a single run would prove little. A crash in any of the
    // 30 would replace status 4 with another one, and the assertion stops at the first such run.
    for (int run = 0; run < 30; ++run) {
        const ProcessResult result = trawl::test::runMailtrawl({"--crawl", url}, {}, env);
        ASSERT_EQ(result.status, 4) << "run " << run << ": " << result.err.constData();
    }
}

TEST_F(HeadlessFailures, OutputDashIsStandardOutput)
{
    site.add("/index.htm", page("start@example.org"));
    const QString start = QString::fromStdString(site.origin() + "/index.htm");
    QProcess process;
    QProcessEnvironment env = environment();
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    // Were "-" taken for a file name, the file would be created in this working directory, where
    // the last check looks for it.
    process.setWorkingDirectory(files.path());
    process.start(QStringLiteral(TRAWL_MAILTRAWL_BIN),
                  {"--crawl", start, "--depth", "1", "-q", "--output", "-"});
    ASSERT_TRUE(process.waitForStarted());
    const ProcessResult run = trawl::test::finishRun(process);
    EXPECT_EQ(run.status, 0) << run.err.constData();
    // With -q the address is still printed, and nothing else may be mixed into standard output.
    EXPECT_EQ(run.out, "start@example.org\n");
    EXPECT_FALSE(QFileInfo::exists(files.filePath("-")));
}
