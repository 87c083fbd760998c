#include "crawl/testsite.h"
#include "headless/runmailtrawl.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>

#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using trawl::test::TestSite;

namespace {

using trawl::test::ProcessResult;

std::string page(const std::string &address, const std::vector<std::string> &links = {})
{
    std::string body = "<html><meta charset=\"utf-8\"><p>" + address + "</p>";
    for (const auto &link : links)
        body += "<a href=\"" + link + "\">x</a>";
    return body + "</html>";
}

// Runs mailtrawl with its own data folder, so the state file is the test's.
class HeadlessState : public ::testing::Test
{
protected:
    ProcessResult mailtrawl(const QStringList &arguments)
    {
        return trawl::test::runMailtrawlIn(data.path(), arguments);
    }

    QString stateFile() const
    {
        return data.filePath(QStringLiteral("io.github.trawlmark.Trawlmark/imxpt.dll"));
    }

    QByteArray read(const QString &path) const { return trawl::test::readBytes(path); }

    void write(const QString &path, const QByteArray &bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A site whose start page links to count slow pages, so that a search can be stopped
    // while rows are pending.
    void addSlowSite(int count, const std::string &stem, int delayMs)
    {
        std::vector<std::string> links;
        for (int i = 0; i < count; ++i) {
            links.push_back(stem + std::to_string(i) + ".htm");
            site.add(
                "/" + links.back(),
                TestSite::Page::slow(page("p" + std::to_string(i) + "@site.example.org"), delayMs));
        }
        site.add("/index.htm", page("start@site.example.org", links));
    }

    // Starts program (mailtrawl, or a launcher that becomes it) in the test's data folder, with
    // English messages.
    void startIn(QProcess &process, const QString &program, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", data.path());
        environment.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
    }

    // Runs program (mailtrawl, or a launcher that becomes it) in the test's data folder, sends
    // it signal once the crawl asked for the page at path (so the start page was read), and
    // says how it ended.
    ProcessResult runAndSignal(const QString &program, const QStringList &arguments,
                               const std::string &path, int signal)
    {
        QProcess process;
        const int askedBefore = site.hits(path);
        startIn(process, program, arguments);
        if (!process.waitForStarted())
            return {};
        QElapsedTimer timer;
        timer.start();
        while (site.hits(path) == askedBefore && timer.elapsed() < 15000)
            QThread::msleep(20);
        ::kill(pid_t(process.processId()), signal);
        return trawl::test::finishRun(process);
    }

    QTemporaryDir data;
    QTemporaryDir files;
    TestSite site;
};

} // namespace

TEST_F(HeadlessState, FreshRunsLeaveTheStateFileAloneUnlessAsked)
{
    site.add("/index.htm", page("start@site.example.org"));
    const QString start = QString::fromStdString(site.origin() + "/index.htm");
    EXPECT_EQ(mailtrawl({"--crawl", start, "--depth", "1"}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(stateFile()));

    const ProcessResult run = mailtrawl({"--crawl", start, "--depth", "1", "--state"});
    EXPECT_EQ(run.status, 0) << run.err.constData();
    ASSERT_TRUE(QFileInfo::exists(stateFile()));
    EXPECT_EQ(QFileInfo(stateFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    const QList<QByteArray> lines = read(stateFile()).split('\n');
    EXPECT_EQ(lines.at(3), "True\r"); // a directed crawl ended last
    EXPECT_EQ(lines.at(7), start.toUtf8() + "\r");
    EXPECT_TRUE(lines.contains(start.toUtf8() + "\r"));
    EXPECT_TRUE(lines.contains("start@site.example.org\r"));
}

TEST_F(HeadlessState, ANewSearchReplacesASavedOneOnlyWhenAskedTo)
{
    site.add("/index.htm", page("start@site.example.org"));
    site.add("/other.htm", page("other@site.example.org"));
    const QString start = QString::fromStdString(site.origin() + "/index.htm");
    const QString other = QString::fromStdString(site.origin() + "/other.htm");
    ASSERT_EQ(mailtrawl({"--crawl", start, "--depth", "1", "--state"}).status, 0);
    const QByteArray saved = read(stateFile());

    const ProcessResult refused = mailtrawl({"--crawl", other, "--depth", "1", "--state"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains("holds 1 addresses, 0 pending and 1 visited URLs"))
        << refused.err.constData();
    EXPECT_TRUE(refused.err.contains("--continue")) << refused.err.constData();
    EXPECT_TRUE(refused.err.contains("--replace")) << refused.err.constData();
    EXPECT_EQ(site.hits("/other.htm"), 0);
    EXPECT_EQ(read(stateFile()), saved);

    const ProcessResult replaced =
        mailtrawl({"--crawl", other, "--depth", "1", "--state", "--replace"});
    EXPECT_EQ(replaced.status, 0) << replaced.err.constData();
    EXPECT_EQ(replaced.out, "other@site.example.org\n");
    EXPECT_TRUE(read(stateFile()).contains("other@site.example.org"));
    EXPECT_FALSE(read(stateFile()).contains("start@site.example.org"));
}

TEST_F(HeadlessState, ImportThenContinueCrawlsTheListAndSaves)
{
    site.add("/a.htm", page("a@site.example.org", {"b.htm"}));
    site.add("/b.htm", page("b@site.example.org"));
    site.add("/item/7", page("seven@site.example.org"));
    const QByteArray origin = QByteArray::fromStdString(site.origin());
    const QString list = files.filePath("list.txt");
    // Each line is one whole URL: a final digit belongs to it.
    write(list, "\xEF\xBB\xBF" + origin + "/a.htm\n" + origin + "/a.htm\r\n" + origin +
                    "/item/7\nnot a url\n");

    EXPECT_EQ(mailtrawl({"--continue"}).status, 2); // nothing saved to go on with
    // Continue brings back the mode of the last ended search: a directed crawl here.
    site.add("/index.htm", page("start@site.example.org"));
    ASSERT_EQ(mailtrawl({"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "--depth",
                         "1", "--state"})
                  .status,
              0);
    const ProcessResult imported = mailtrawl({"--import", list});
    EXPECT_EQ(imported.status, 0) << imported.err.constData();
    EXPECT_TRUE(imported.err.contains("imported 2 URLs (1 duplicates, 1 lines that are no URL); "
                                      "crawl them with mailtrawl --continue"))
        << imported.err.constData();

    const ProcessResult resumed = mailtrawl({"--continue", "--depth", "3"});
    EXPECT_EQ(resumed.status, 0) << resumed.err.constData();
    // The two imported pages are fetched at once, in either order.
    QList<QByteArray> found = resumed.out.split('\n');
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<QByteArray>{"", "a@site.example.org", "b@site.example.org",
                                        "seven@site.example.org", "start@site.example.org"}));
    EXPECT_EQ(site.hits("/a.htm"), 1);
    EXPECT_EQ(site.hits("/item/7"), 1);
    EXPECT_EQ(site.hits("/item/"), 0);

    const QString saved = files.filePath("mail.txt");
    const QString exported = files.filePath("urls.txt");
    EXPECT_EQ(mailtrawl({"--save", saved}).status, 0);
    EXPECT_EQ(read(saved).split('\n').size(), 5);
    // The URLs themselves, without the depth they were crawled at.
    EXPECT_EQ(mailtrawl({"--export", exported}).status, 0);
    QList<QByteArray> urls = read(exported).split('\n');
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (QList<QByteArray>{"", origin + "/a.htm\r", origin + "/b.htm\r",
                                       origin + "/index.htm\r", origin + "/item/7\r"}));
}

// A user of an earlier release keeps the state in Trawlmark/mailtrawl: read and written there
// until a folder of the application ID exists.
TEST_F(HeadlessState, AnEarlierReleasesDataFolderIsUsedWhileTheNewOneIsAbsent)
{
    const QString earlier = data.filePath(QStringLiteral("Trawlmark/mailtrawl"));
    ASSERT_TRUE(QDir().mkpath(earlier));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TRAWL_SAVED_STATES "/finished-filtered.state"),
                            earlier + QStringLiteral("/imxpt.dll")));
    const QString saved = files.filePath("mail.txt");
    const ProcessResult kept = mailtrawl({"--save", saved});
    EXPECT_EQ(kept.status, 0) << kept.err.constData();
    EXPECT_FALSE(read(saved).isEmpty());

    site.add("/index.htm", page("fresh@site.example.org"));
    const QString start = QString::fromStdString(site.origin() + "/index.htm");
    const ProcessResult crawl =
        mailtrawl({"--crawl", start, "--depth", "1", "--state", "--replace"});
    EXPECT_EQ(crawl.status, 0) << crawl.err.constData();
    // The saved filters may turn the address away; the state keeps the page all the same.
    EXPECT_TRUE(read(earlier + QStringLiteral("/imxpt.dll")).contains(start.toUtf8()));
    EXPECT_TRUE(QFileInfo::exists(earlier + QStringLiteral("/history.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(stateFile()));

    // Once the new folder is there, the earlier one is left alone.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stateFile()).absolutePath()));
    EXPECT_EQ(mailtrawl({"--save", files.filePath("none.txt")}).status, 2);
}

TEST_F(HeadlessState, SaveAndExportOfEmptyListsSaySo)
{
    const ProcessResult save = mailtrawl({"--save", files.filePath("x.txt")});
    EXPECT_EQ(save.status, 2);
    EXPECT_TRUE(save.err.contains("There are no e-mail addresses to write!"));
    const ProcessResult exported = mailtrawl({"--export", files.filePath("y.txt")});
    EXPECT_EQ(exported.status, 2);
    EXPECT_TRUE(exported.err.contains("There are no URLs to write!"));
    const ProcessResult missing = mailtrawl({"--import", files.filePath("none/list.txt")});
    EXPECT_NE(missing.status, 1);
}

// SIGHUP (the terminal closed) and SIGTERM stop a search as Ctrl-C does: what was found is
// written, the rest is saved for --continue, and the status tells which signal it was.
TEST_F(HeadlessState, HangupAndTerminateSaveTheSearch)
{
    addSlowSite(30, "p", 100);
    const struct
    {
        int signal;
        int status;
    } cases[] = {{SIGHUP, 129}, {SIGTERM, 143}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signal);
        QFile::remove(stateFile());
        const ProcessResult run =
            runAndSignal(QStringLiteral(TRAWL_MAILTRAWL_BIN),
                         {"--crawl", QString::fromStdString(site.origin() + "/index.htm"),
                          "--slots", "2", "--state", "--replace", "-q"},
                         "/p0.htm", c.signal);
        EXPECT_EQ(run.status, c.status) << run.err.constData();
        EXPECT_TRUE(run.out.startsWith("start@site.example.org\n")) << run.out.constData();
        EXPECT_TRUE(run.err.contains("The state file keeps them")) << run.err.constData();
        const QByteArray saved = read(stateFile());
        EXPECT_TRUE(saved.contains("/index.htm\r\n"));
        EXPECT_TRUE(saved.contains("start@site.example.org\r\n"));
    }
    // What is left is crawled by --continue.
    const ProcessResult resumed = mailtrawl({"--continue", "-q"});
    EXPECT_EQ(resumed.status, 0) << resumed.err.constData();
    EXPECT_EQ(resumed.out.count('\n'), 31);
}

// A state file that cannot be written (past the file size limit here, as on a full disk) is
// told with the system's reason, and the end message does not claim it keeps the rest.
TEST_F(HeadlessState, AStateThatCannotBeWrittenIsNotClaimedKept)
{
    addSlowSite(200, "a-page-with-a-long-enough-name-", 200);
    // prlimit sets the limit and becomes mailtrawl, which keeps its process id.
    const ProcessResult run =
        runAndSignal(QStringLiteral("prlimit"),
                     {"--fsize=2048", "--", QStringLiteral(TRAWL_MAILTRAWL_BIN), "--crawl",
                      QString::fromStdString(site.origin() + "/index.htm"), "--state", "-q"},
                     "/a-page-with-a-long-enough-name-0.htm", SIGINT);
    EXPECT_EQ(run.status, 1) << run.err.constData();
    EXPECT_TRUE(run.err.contains(std::strerror(EFBIG))) << run.err.constData();
    EXPECT_FALSE(run.err.contains("Unknown error")) << run.err.constData();
    EXPECT_FALSE(run.err.contains("The state file keeps them")) << run.err.constData();
    EXPECT_TRUE(run.err.contains("The state file could not be written, so it does not hold them"))
        << run.err.constData();
}

// Output to a FIFO that nobody reads: told at once, never waited for, and the addresses kept
// in the data folder as for any output that cannot be written.
TEST_F(HeadlessState, AFifoWithoutAReaderIsToldNotWaitedFor)
{
    site.add("/index.htm", page("start@site.example.org"));
    const QString fifo = files.filePath(QStringLiteral("out.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const ProcessResult run =
        mailtrawl({"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "-o", fifo,
                   "--depth", "1", "-q"});
    EXPECT_EQ(run.status, 1) << run.err.constData();
    EXPECT_TRUE(run.err.contains("nothing reads from it")) << run.err.constData();
    const QDir kept(data.filePath(QStringLiteral("io.github.trawlmark.Trawlmark")));
    const QStringList rescued = kept.entryList({QStringLiteral("addresses-*")}, QDir::Files);
    ASSERT_EQ(rescued.size(), 1) << run.err.constData();
    EXPECT_EQ(read(kept.filePath(rescued.first())), "start@site.example.org\r\n");
}

// A search saved along the way survives kill -9: --continue finishes it from the last save,
// pages that were being fetched then included, and finds every address.
TEST_F(HeadlessState, AKilledSearchGoesOnFromTheLastSaveAlongTheWay)
{
    addSlowSite(40, "k", 150);
    QProcess process;
    startIn(process, QStringLiteral(TRAWL_MAILTRAWL_BIN),
            {"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "--slots", "2",
             "--state", "--save-every", "1", "-q"});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // Saved at Start already; once more after the start page was read.
    while (!read(stateFile()).contains("start@site.example.org") && timer.elapsed() < 15000)
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(stateFile()));
    ::kill(pid_t(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(10000));
    const QByteArray saved = read(stateFile());
    EXPECT_TRUE(saved.contains("start@site.example.org\r\n"));
    EXPECT_TRUE(saved.endsWith("\r\n"));

    const ProcessResult resumed = mailtrawl({"--continue", "-q"});
    EXPECT_EQ(resumed.status, 0) << resumed.err.constData();
    QByteArrayList found = resumed.out.split('\n');
    found.removeAll(QByteArray());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found.size(), 41) << resumed.out.constData();
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(found.contains("p" + QByteArray::number(i) + "@site.example.org")) << i;
}

// --save-every needs a state file to save and a number of seconds.
TEST_F(HeadlessState, SaveEveryIsCheckedBeforeTheSearch)
{
    const struct
    {
        QStringList arguments;
        const char *said;
    } cases[] = {
        {{"--save-every", "30"}, "--save-every needs --state or --continue"},
        {{"--state", "--save-every", "0"}, "--save-every takes a number of seconds"},
        {{"--state", "--save-every", "soon"}, "--save-every takes a number of seconds"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        const ProcessResult run =
            mailtrawl(QStringList{"--crawl", "http://127.0.0.1:9/", "-q"} + c.arguments);
        EXPECT_EQ(run.status, 2) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.constData();
    }
}

// Ctrl-C while the addresses are written into a FIFO whose reader takes none: the write gives
// up, the addresses are kept in the data folder, and the program ends as stopped.
TEST_F(HeadlessState, AnInterruptWhileAReaderStallsEndsTheWrite)
{
    // More addresses than a pipe holds, fewer than a page may.
    std::string body = "<html><p>";
    for (int i = 0; i < 3000; ++i)
        body += "someone" + std::to_string(i) + "@stalled.example.org ";
    site.add("/index.htm", body + "</p></html>");
    const QString fifo = files.filePath(QStringLiteral("stalled.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A reader that never reads.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    QProcess process;
    startIn(process, QStringLiteral(TRAWL_MAILTRAWL_BIN),
            {"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "--depth", "1", "-o",
             fifo, "-q"});
    ASSERT_TRUE(process.waitForStarted());
    // Waits until the pipe is full: the program waits in its write.
    int queued = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000 && (::ioctl(reader, FIONREAD, &queued) != 0 || queued < 4096))
        QThread::msleep(20);
    ASSERT_GE(queued, 4096);
    QThread::msleep(200);
    ::kill(pid_t(process.processId()), SIGINT);
    const ProcessResult run = trawl::test::finishRun(process);
    ::close(reader);
    // As for any output that could not be written.
    EXPECT_EQ(run.status, 1) << run.err.constData();
    EXPECT_TRUE(run.err.contains("the write was interrupted")) << run.err.constData();
    const QDir kept(data.filePath(QStringLiteral("io.github.trawlmark.Trawlmark")));
    const QStringList rescued = kept.entryList({QStringLiteral("addresses-*")}, QDir::Files);
    ASSERT_EQ(rescued.size(), 1) << run.err.constData();
    EXPECT_EQ(read(kept.filePath(rescued.first())).count('\n'), 3000);
}

// An output given as a symbolic link is written through it, as the shell's > would: the file
// it points to gets the addresses and keeps its mode, the link stays a link.
TEST_F(HeadlessState, ASymbolicLinkIsWrittenThrough)
{
    site.add("/index.htm", page("start@site.example.org"));
    const QString target = files.filePath(QStringLiteral("target.txt"));
    const QString link = files.filePath(QStringLiteral("link.txt"));
    write(target, "old\n");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup));
    ASSERT_TRUE(QFile::link(target, link));
    const ProcessResult run = mailtrawl(
        {"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "-o", link, "-q"});
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(target), "start@site.example.org\n");
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

namespace {

// The lines of a file of addresses, sorted; none when it cannot be read.
QByteArrayList sortedLines(const QByteArray &text)
{
    QByteArrayList lines = text.split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    lines.removeAll(QByteArray());
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// kill -9 at random moments, twenty times over, then --continue to the end: after every kill
// the history holds each address the state file does (their pages are never fetched again),
// and at the end the state file, the history and the site hold the same addresses. The first
// kill comes 0.3 s after Start, before a save along the way could have come.
TEST_F(HeadlessState, ACrashLoopLosesNothingFromTheStateOrTheHistory)
{
    constexpr int Pages = 180;
    constexpr int Rounds = 20;
    std::vector<std::string> links;
    std::vector<std::string> paths{"/index.htm"};
    QByteArrayList truth{"start@site.example.org"};
    for (int i = 0; i < Pages; ++i) {
        links.push_back("c" + std::to_string(i) + ".htm");
        paths.push_back("/" + links.back());
        truth << "c" + QByteArray::number(i) + "@site.example.org";
        site.add(paths.back(),
                 TestSite::Page::slow(page("c" + std::to_string(i) + "@site.example.org"), 250));
    }
    site.add("/index.htm", TestSite::Page::slow(page("start@site.example.org", links), 200));
    std::sort(truth.begin(), truth.end());
    const QString saved = files.filePath(QStringLiteral("saved.txt"));
    const QString recorded = files.filePath(QStringLiteral("history.txt"));
    const auto addressesKept = [&] {
        mailtrawl({"--save", saved});
        return sortedLines(read(saved));
    };
    const auto addressesRecorded = [&] {
        mailtrawl({"--history", "-o", recorded});
        return sortedLines(read(recorded));
    };

    std::srand(32);
    int kills = 0;
    bool ended = false;
    for (int round = 0; round < Rounds; ++round) {
        QProcess process;
        QStringList arguments{"--save-every", "2", "--slots", "2", "-q"};
        arguments = (round == 0 ? QStringList{"--crawl",
                                              QString::fromStdString(site.origin() + "/index.htm"),
                                              "--state"}
                                : QStringList{"--continue"}) +
                    arguments;
        startIn(process, QStringLiteral(TRAWL_MAILTRAWL_BIN), arguments);
        ASSERT_TRUE(process.waitForStarted());
        const int wait = round == 0 ? 300 : 500 + std::rand() % 2500;
        if (process.waitForFinished(wait)) {
            ended = true; // it got to the end
            break;
        }
        ::kill(pid_t(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(10000));
        ++kills;
        const QByteArrayList kept = addressesKept();
        const QByteArrayList inHistory = addressesRecorded();
        for (const QByteArray &address : kept)
            EXPECT_TRUE(inHistory.contains(address))
                << "round " << round << ": " << address.constData();
    }
    ASSERT_GT(kills, 1);

    if (!ended) {
        const ProcessResult last = mailtrawl({"--continue", "-q"});
        EXPECT_EQ(last.status, 0) << last.err.constData();
    }
    EXPECT_EQ(addressesKept(), truth);
    EXPECT_EQ(addressesRecorded(), truth);
    int requests = 0;
    for (const std::string &path : paths)
        requests += site.hits(path);
    const double perPage = double(requests) / double(paths.size());
    RecordProperty("requests_per_page", std::to_string(perPage));
    std::printf("crash loop: %d kills, %d requests for %zu pages: %.2f a page\n", kills, requests,
                paths.size(), perPage);
}

// A state file cut short or not one at all is not continued over: it is kept aside, the
// command line says where and refuses; --replace starts afresh on purpose.
TEST_F(HeadlessState, ADamagedStateFileIsKeptAsideAndTold)
{
    site.add("/index.htm", page("start@site.example.org"));
    const QString start = QString::fromStdString(site.origin() + "/index.htm");
    ASSERT_EQ(mailtrawl({"--crawl", start, "--depth", "1", "--state"}).status, 0);
    const QByteArray whole = read(stateFile());
    QByteArray noise(100 * 1024, '\0');
    std::srand(4);
    for (char &byte : noise)
        byte = char(std::rand() % 256);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *told;
    } cases[] = {
        {"cut to 80 %", whole.left(whole.size() * 8 / 10), "ends before its end"},
        {"cut in its last list", whole.left(whole.lastIndexOf("end\r\n") - 3),
         "ends before its end"},
        {"random bytes", noise, "not what a state file holds"},
        {"empty", QByteArray(), "ends before its end"},
    };
    const QDir folder(QFileInfo(stateFile()).absolutePath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &old : folder.entryList({QStringLiteral("imxpt.dll.damaged-*")}))
            QFile::remove(folder.filePath(old));
        write(stateFile(), c.bytes);
        const ProcessResult resumed = mailtrawl({"--continue", "-q"});
        EXPECT_EQ(resumed.status, 2);
        EXPECT_TRUE(resumed.err.contains(c.told)) << resumed.err.constData();
        const QStringList aside = folder.entryList({QStringLiteral("imxpt.dll.damaged-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(resumed.err.contains(aside.first().toUtf8())) << resumed.err.constData();
        EXPECT_EQ(read(folder.filePath(aside.first())), c.bytes);
        EXPECT_FALSE(QFileInfo::exists(stateFile()));
    }
    write(stateFile(), whole.left(whole.size() / 2));
    const ProcessResult replaced =
        mailtrawl({"--crawl", start, "--depth", "1", "--state", "--replace", "-q"});
    EXPECT_EQ(replaced.status, 0) << replaced.err.constData();
    EXPECT_TRUE(read(stateFile()).contains("start@site.example.org\r\n"));
}

// An ignored hang-up, as nohup or trap '' HUP leave it, stays ignored: the search goes on.
TEST_F(HeadlessState, AnInheritedIgnoredHangUpStaysIgnored)
{
    addSlowSite(3, "h", 300);
    const ProcessResult run =
        runAndSignal(QStringLiteral("sh"),
                     {"-c", "trap '' HUP; exec \"$0\" \"$@\"", QStringLiteral(TRAWL_MAILTRAWL_BIN),
                      "--crawl", QString::fromStdString(site.origin() + "/index.htm"), "-q"},
                     "/h0.htm", SIGHUP);
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.out.count('\n'), 4) << run.out.constData();
}

// The smaller cases that used to be told wrongly or not at all, each with its status and words.
TEST_F(HeadlessState, SmallerCasesAreToldAsTheyAre)
{
    const QString noUrls = files.filePath(QStringLiteral("no-urls.txt"));
    write(noUrls, "just words\r\nftp://not.ours/\r\n");
    const QString empty = files.filePath(QStringLiteral("empty.txt"));
    write(empty, "");
    const QString notes = data.filePath(QStringLiteral("Trawlmark/mailtrawl/history.sqlite"));
    const struct
    {
        const char *name;
        QStringList arguments;
        int status;
        const char *told;
    } cases[] = {
        {"--import of a file without URLs", {"--import", noUrls}, 2, "imported 0 URLs"},
        {"--import of an empty file", {"--import", empty}, 2, "imported 0 URLs"},
        {"--forget-history of another file", {"--forget-history"}, 1, "not a search history"},
        {"a start page whose robots.txt answers 503",
         {"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "-q", "--no-history"},
         4,
         "was not opened: the site's robots.txt could not be read (HTTP 503)"},
    };
    site.add("/robots.txt", TestSite::Page::withStatus("busy", 503));
    site.add("/index.htm", page("start@site.example.org"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(notes).absolutePath()));
    write(notes, "notes\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult run = mailtrawl(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.told)) << run.err.constData();
    }
    EXPECT_EQ(read(notes), "notes\n");
}

// The state is saved before the outputs: a reader that takes its time holds up only them, and
// a second signal while they wait ends the program at once with the search saved.
TEST_F(HeadlessState, TheStateIsSavedBeforeTheOutputsWait)
{
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "person" + std::to_string(i) + "@site.example.org ";
    site.add("/index.htm", page(many));
    const QString fifo = files.filePath(QStringLiteral("slow.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A reader that never reads: the pipe fills and the writer waits.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QProcess process;
    startIn(process, QStringLiteral(TRAWL_MAILTRAWL_BIN),
            {"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "--depth", "1",
             "--state", "-o", fifo, "-q"});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (!read(stateFile()).contains("person4999@site.example.org") && timer.elapsed() < 15000)
        QThread::msleep(20);
    const QByteArray saved = read(stateFile());
    EXPECT_TRUE(saved.contains("person4999@site.example.org"));
    EXPECT_EQ(process.state(), QProcess::Running); // waiting for the reader
    ::kill(pid_t(process.processId()), SIGTERM);
    QThread::msleep(100);
    if (process.state() == QProcess::Running)
        ::kill(pid_t(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(10000));
    ::close(reader);
    EXPECT_EQ(read(stateFile()), saved);
}
