#include "crawl/testsite.h"
#include "headless/runmailtrawl.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

using trawl::test::ProcessResult;
using trawl::test::TestSite;

namespace {

std::string page(const std::string &addresses, const std::vector<std::string> &links = {})
{
    std::string body = "<html><meta charset=\"utf-8\"><p>" + addresses + "</p>";
    for (const auto &link : links)
        body += "<a href=\"" + link + "\">x</a>";
    return body + "</html>";
}

// What Python's sqlite3 says of the history file: a query's rows, a line each.
QByteArray query(const QString &database, const QString &sql)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys\n"
                                 "db = sqlite3.connect(sys.argv[1])\n"
                                 "for row in db.execute(sys.argv[2]):\n"
                                 "    print('|'.join(str(v) for v in row))\n"),
                  database, sql});
    if (!python.waitForFinished(30000))
        python.kill();
    return python.readAllStandardOutput() + python.readAllStandardError();
}

// The command line with a data folder of the test's own, where the state file and the
// search history live.
class HeadlessHistory : public ::testing::Test
{
protected:
    ProcessResult mailtrawl(const QStringList &arguments)
    {
        return trawl::test::runMailtrawlIn(data.path(), arguments);
    }
    QString historyFile() const
    {
        return data.filePath(QStringLiteral("io.github.trawlmark.Trawlmark/history.sqlite"));
    }
    QString url(const TestSite &at, const std::string &path) const
    {
        return QString::fromStdString(at.origin() + path);
    }
    void startIn(QProcess &process, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", data.path());
        environment.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TRAWL_MAILTRAWL_BIN), arguments);
    }
    // A start page linking to count slow pages of one address each.
    void addSlowSite(int count, int delayMs)
    {
        std::vector<std::string> links;
        for (int i = 0; i < count; ++i) {
            links.push_back("s" + std::to_string(i) + ".htm");
            site.add(
                "/" + links.back(),
                TestSite::Page::slow(page("p" + std::to_string(i) + "@site.example.org"), delayMs));
        }
        site.add("/index.htm", page("start@site.example.org", links));
    }

    QTemporaryDir data;
    QTemporaryDir files;
    TestSite site;
};

} // namespace

// Where each address came from survives Stop and a restart: --continue writes the addresses
// found before it with their own pages and the search they belong to.
TEST_F(HeadlessHistory, SourcesSurviveStopAndContinueAfterARestart)
{
    addSlowSite(12, 300);
    QProcess process;
    startIn(process, {"--crawl", url(site, "/index.htm"), "--slots", "2", "--state", "-q"});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (site.hits("/s2.htm") == 0 && timer.elapsed() < 15000)
        QThread::msleep(20);
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(15000));
    ASSERT_LT(site.hits("/s11.htm"), 1) << "the search ended before it could be stopped";

    const QString table = files.filePath("found.csv");
    const ProcessResult resumed = mailtrawl({"--continue", "-q", "-o", table});
    ASSERT_EQ(resumed.status, 0) << resumed.err.constData();
    const QByteArray csv = trawl::test::readBytes(table);
    const QByteArray search = url(site, "/index.htm").toUtf8();
    EXPECT_TRUE(csv.startsWith("address,page,depth,found_at,search,pages\r\n"));
    EXPECT_TRUE(csv.contains("start@site.example.org," + search + ",1,")) << csv.constData();
    for (int i = 0; i < 12; ++i) {
        const QByteArray row = "p" + QByteArray::number(i) + "@site.example.org," +
                               url(site, "/s" + std::to_string(i) + ".htm").toUtf8() + ",2,";
        EXPECT_TRUE(csv.contains(row)) << row.constData() << "\n" << csv.constData();
    }
    // One search in the history, the continued one.
    EXPECT_EQ(query(historyFile(), "select count(*), label from searches"), "1|" + search + "\n");
}

// The first page an address was seen on is its source; every further page counts once.
TEST_F(HeadlessHistory, TheFirstPageWinsAndLaterPagesCount)
{
    site.add("/index.htm", page("a@x.org b@x.org a@x.org", {"two.htm", "three.htm"}));
    site.add("/two.htm", page("b@x.org b@x.org"));
    site.add("/three.htm", page("b@x.org c@x.org"));
    const ProcessResult run =
        mailtrawl({"--crawl", url(site, "/index.htm"), "--depth", "2", "-q", "--format", "jsonl"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QByteArray start = url(site, "/index.htm").toUtf8();
    EXPECT_TRUE(run.out.contains("\"address\":\"a@x.org\",\"depth\":1,")) << run.out.constData();
    for (const QByteArray &line : run.out.split('\n')) {
        if (line.contains("\"address\":\"b@x.org\"")) {
            EXPECT_TRUE(line.contains("\"page\":\"" + start + "\",\"pages\":3"))
                << line.constData();
        }
        if (line.contains("\"address\":\"a@x.org\"")) {
            EXPECT_TRUE(line.contains("\"pages\":1")) << line.constData();
        }
    }
}

// --new-only writes what no earlier search found; --history writes what all of them found.
TEST_F(HeadlessHistory, NewOnlyAndTheWholeHistory)
{
    TestSite other;
    site.add("/index.htm", page("x@one.org y@both.org"));
    other.add("/index.htm", page("y@both.org z@two.org"));
    ASSERT_EQ(mailtrawl({"--crawl", url(site, "/index.htm"), "-q"}).status, 0);
    const ProcessResult second =
        mailtrawl({"--crawl", url(other, "/index.htm"), "-q", "--new-only"});
    ASSERT_EQ(second.status, 0) << second.err.constData();
    EXPECT_EQ(second.out, "z@two.org\n");

    const ProcessResult all = mailtrawl({"--history"});
    EXPECT_EQ(all.status, 0) << all.err.constData();
    EXPECT_EQ(all.out, "x@one.org\ny@both.org\nz@two.org\n");
    // y@both.org keeps the page it was first found on, in the first search.
    const ProcessResult table = mailtrawl(
        {"--history", "--format", "csv", "--since", QDate::currentDate().toString(Qt::ISODate)});
    EXPECT_TRUE(table.out.contains("y@both.org," + url(site, "/index.htm").toUtf8() + ",1,"))
        << table.out.constData();
    const ProcessResult future =
        mailtrawl({"--history", "--format", "csv", "--since", "2999-01-01"});
    EXPECT_EQ(future.out, "address,page,depth,found_at,search,pages\r\n");
    const ProcessResult badDate = mailtrawl({"--history", "--since", "yesterday"});
    EXPECT_EQ(badDate.status, 2);
    const ProcessResult badFormat = mailtrawl({"--history", "--format", "xml"});
    EXPECT_EQ(badFormat.status, 2);
}

// --no-history writes no history; --forget-history deletes it.
TEST_F(HeadlessHistory, NoHistoryAndForgetHistory)
{
    site.add("/index.htm", page("x@one.org"));
    ASSERT_EQ(mailtrawl({"--crawl", url(site, "/index.htm"), "-q", "--no-history"}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(historyFile()));
    ASSERT_EQ(mailtrawl({"--crawl", url(site, "/index.htm"), "-q"}).status, 0);
    EXPECT_TRUE(QFileInfo::exists(historyFile()));
    const ProcessResult forget = mailtrawl({"--forget-history"});
    EXPECT_EQ(forget.status, 0) << forget.err.constData();
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFileInfo::exists(historyFile() + QLatin1String(suffix))) << suffix;
    EXPECT_EQ(mailtrawl({"--history"}).out, "");
}

// Scanned files name themselves as their addresses' page.
TEST_F(HeadlessHistory, ScannedFilesAreTheirAddressesSource)
{
    const QString path = files.filePath("team, \"page\".html");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<p>team@acme.com</p>");
    file.close();
    const ProcessResult run = mailtrawl({"--scan", path, "--format", "csv"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    QByteArray quoted = path.toUtf8();
    quoted.replace("\"", "\"\"");
    EXPECT_TRUE(run.out.contains("team@acme.com,\"" + quoted + "\",,")) << run.out.constData();
}

// kill -9 in the middle of a crawl leaves a consistent history that holds every batch it had
// committed.
TEST_F(HeadlessHistory, AKilledCrawlLeavesAConsistentHistory)
{
    addSlowSite(60, 100);
    QProcess process;
    startIn(process, {"--crawl", url(site, "/index.htm"), "--slots", "4", "-q"});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    int committed = 0;
    const QString count = QStringLiteral("select count(*) from sightings");
    while (committed < 8 && timer.elapsed() < 20000) {
        QThread::msleep(100);
        if (QFileInfo::exists(historyFile()))
            committed = query(historyFile(), count).trimmed().toInt();
    }
    ::kill(pid_t(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_GE(committed, 8) << "nothing was committed before the kill";
    EXPECT_EQ(query(historyFile(), "pragma integrity_check"), "ok\n");
    EXPECT_GE(query(historyFile(), count).trimmed().toInt(), committed);
}

// Pages of imported URLs are their addresses' sources, without a depth; a search of imported
// URLs alone goes by that name.
TEST_F(HeadlessHistory, ImportedUrlsAreTheirAddressesSource)
{
    site.add("/a.htm", page("from-a@acme.com"));
    site.add("/b.htm", page("from-b@acme.com from-a@acme.com"));
    const QString list = files.filePath("urls.txt");
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(url(site, "/a.htm").toUtf8() + "\n" + url(site, "/b.htm").toUtf8() + "\n");
    file.close();
    ASSERT_EQ(mailtrawl({"--import", list}).status, 0);
    // One fetch at a time: the list's order is the order the pages are scanned in.
    const ProcessResult run = mailtrawl({"--continue", "-q", "--format", "csv", "--slots", "1"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.out.contains("from-a@acme.com," + url(site, "/a.htm").toUtf8() + ",,"))
        << run.out.constData();
    EXPECT_TRUE(run.out.contains("from-b@acme.com," + url(site, "/b.htm").toUtf8() + ",,"))
        << run.out.constData();
    EXPECT_TRUE(run.out.contains(",imported URLs,2\r\n")) << run.out.constData();
}

// After a run the history file is whole by itself (a copy of it alone, as a backup takes it,
// holds the search) and is the user's alone, as the state file is.
TEST_F(HeadlessHistory, TheHistoryFileIsWholeAndPrivateAfterARun)
{
    site.add("/index.htm", page("x@one.org"));
    ASSERT_EQ(mailtrawl({"--crawl", url(site, "/index.htm"), "-q"}).status, 0);
    EXPECT_EQ(QFileInfo(historyFile()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);
    const QString copy = files.filePath(QStringLiteral("copy.sqlite"));
    ASSERT_TRUE(QFile::copy(historyFile(), copy));
    EXPECT_EQ(query(copy, QStringLiteral("SELECT address FROM addresses")), "x@one.org\n");
}

// --forget-history deletes a history, and nothing else that happens to be at its path.
TEST_F(HeadlessHistory, ForgetHistoryLeavesAFileThatIsNotOne)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(historyFile()).absolutePath()));
    QFile other(historyFile());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("my notes, not a database\n");
    other.close();
    const ProcessResult forget = mailtrawl({"--forget-history"});
    EXPECT_NE(forget.status, 0);
    EXPECT_TRUE(forget.err.contains("not a search history")) << forget.err.constData();
    EXPECT_EQ(trawl::test::readBytes(historyFile()), "my notes, not a database\n");
}

// Several first runs at once on a fresh data folder: each search is recorded, none fails.
TEST_F(HeadlessHistory, FirstRunsAtOnceAreAllRecorded)
{
    constexpr int Runs = 6;
    site.add("/index.htm", page("x@one.org"));
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < Runs; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        startIn(*runs.back(), {"--crawl", url(site, "/index.htm"), "-q"});
    }
    for (auto &run : runs) {
        const ProcessResult result = trawl::test::finishRun(*run);
        EXPECT_EQ(result.status, 0) << result.err.constData();
        EXPECT_FALSE(result.err.contains("history")) << result.err.constData();
    }
    EXPECT_EQ(query(historyFile(), QStringLiteral("SELECT count(*) FROM searches")),
              QByteArray::number(Runs) + "\n");
}

// A search that cannot be recorded says so, and the command line does not call it a success.
TEST_F(HeadlessHistory, ASearchThatIsNotRecordedIsTold)
{
    site.add("/index.htm", page("x@one.org"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(historyFile()).absolutePath()));
    QFile other(historyFile());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(QByteArray(4096, 'x'));
    other.close();
    const ProcessResult run = mailtrawl({"--crawl", url(site, "/index.htm"), "-q"});
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.err.contains("not recorded in the search history")) << run.err.constData();
    EXPECT_EQ(run.out, "x@one.org\n");
}
