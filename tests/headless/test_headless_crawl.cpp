#include "crawl/testsite.h"
#include "headless/runmailtrawl.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using trawl::test::TestSite;

namespace {

using trawl::test::ProcessResult;

ProcessResult mailtrawl(const QStringList &arguments)
{
    return trawl::test::runMailtrawl(arguments);
}

// The address stands directly between non-ASCII characters, with no space on either side, so
// finding it also shows that the surrounding Chinese text is not taken into it.
std::string page(const std::string &address, const std::vector<std::string> &links = {})
{
    std::string body = "<html><meta charset=\"utf-8\"><p>联系：" + address + "。</p>";
    for (const auto &link : links)
        body += "<a href=\"" + link + "\">x</a>";
    return body + "</html>";
}

using trawl::test::readBytes;

} // namespace

TEST(HeadlessCrawl, CrawlsToTheDepthAndWritesAddressesAndVisitedRows)
{
    TestSite site;
    // "../b/c.htm" on a page at the root resolves to /b/c.htm, because a URL path cannot climb
    // above the root.
    site.add("/index.htm", page("start@site.example.org", {"a.htm", "../b/c.htm"}));
    site.add("/a.htm", page("a@site.example.org", {"deep.htm"}));
    site.add("/b/c.htm", page("c@site.example.org"));
    site.add("/deep.htm", page("deep@site.example.org"));
    QTemporaryDir dir;
    const QString visited = dir.filePath("visited.txt");
    const QString start = QString::fromStdString(site.origin() + "/index.htm");
    const ProcessResult run = mailtrawl({"--crawl", start, "--depth", "3", "--slots", "2",
                                         "--visited", visited, "--exclude-names", "deep"});
    EXPECT_EQ(run.status, 0) << run.err.constData();
    // Two fetches run at once, so the pages after the start page may finish in either order.
    QList<QByteArray> lines = run.out.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), "start@site.example.org");
    // Only the first line has a fixed place. The final newline makes split() yield an empty last
    // element, which sorts ahead of the addresses and so stands second in the expected list.
    std::sort(lines.begin() + 1, lines.end());
    EXPECT_EQ(lines, (QList<QByteArray>{"start@site.example.org", "", "a@site.example.org",
                                        "c@site.example.org"}));
    const QByteArray origin = QByteArray::fromStdString(site.origin());
    // The URLs themselves, without the depth they were fetched at.
    EXPECT_EQ(readBytes(visited), start.toUtf8() + "\r\n" + origin + "/a.htm\r\n" + origin +
                                      "/b/c.htm\r\n" + origin + "/deep.htm\r\n");
    EXPECT_TRUE(run.err.contains("Search Completed.")) << run.err.constData();
}

TEST(HeadlessCrawl, RefusesBadInputWithStatusTwo)
{
    // Each message is a fragment looked for in standard error. A bare option name such as
    // "--slots" only requires that the message names the option at fault.
    const struct
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{"--crawl", "http://a.bc"}, "\"http://a.bc\" is not a web address"},
        {{"--crawl", "ftp://www.example.com/"}, "must begin with http:// or https://"},
        {{"--crawl", "www.example.com"}, "is not a web address"},
        {{"--crawl", "http://www.example.com/", "--depth", "10"},
         "--depth must be a number from 1"},
        {{"--crawl", "http://www.example.com/", "--depth", "0"}, "--depth"},
        {{"--crawl", "http://www.example.com/", "--slots", "65"}, "--slots"},
        {{"--crawl", "http://www.example.com/", "--timeout", "9"}, "--timeout"},
        {{"--keyword", ""}, "--keyword needs a word"},
        {{"--crawl", "http://www.example.com/", "--bogus"}, "Unknown option 'bogus'"},
        {{"--keyword", "x", "--language", "Klingon"}, "--language"},
        {{"--keyword", "x", "--crawl", "http://www.example.com/"}, "choose one"},
    };
    for (const auto &c : cases) {
        const ProcessResult run = mailtrawl(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
}

TEST(HeadlessCrawl, InterruptStopsTheSearchKeepsWhatWasFoundAndSaysWhatIsLeft)
{
    TestSite site;
    std::vector<std::string> links;
    // Forty pages delayed by 100 ms, fetched two at a time, take about 2 seconds (40 * 100 / 2),
    // which leaves time to interrupt the crawl.
    for (int i = 0; i < 40; ++i) {
        links.push_back("p" + std::to_string(i) + ".htm");
        site.add("/" + links.back(),
                 TestSite::Page::slow(page("p" + std::to_string(i) + "@site.example.org"), 100));
    }
    site.add("/index.htm", page("start@site.example.org", links));
    QTemporaryDir dir;
    const QString visited = dir.filePath("visited.txt");
    // Started directly and not through mailtrawl(), because the test needs the process id while
    // the program is still running.
    QProcess process;
    process.start(QStringLiteral(TRAWL_MAILTRAWL_BIN),
                  {"--crawl", QString::fromStdString(site.origin() + "/index.htm"), "--slots", "2",
                   "--visited", visited});
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // A request for /p3.htm shows that the crawl is well under way. The 15 second limit keeps the
    // loop from hanging when that request never comes.
    while (site.hits("/p3.htm") == 0 && timer.elapsed() < 15000)
        QThread::msleep(20);
    ::kill(pid_t(process.processId()), SIGINT);
    const ProcessResult run = trawl::test::finishRun(process);
    // 130 is 128 plus 2, the number of SIGINT, as shells report a process ended by that signal.
    EXPECT_EQ(run.status, 130) << run.err.constData();
    EXPECT_TRUE(run.out.startsWith("start@site.example.org\n"));
    // A complete crawl would print 41 addresses, one from the start page and 40 from the linked
    // ones.
    EXPECT_LT(run.out.count('\n'), 41);
    // The start page and the two pages that ended before /p3.htm was handed out; the pages in
    // flight at the stop wait again among the pending ones.
    const QByteArray rows = readBytes(visited);
    EXPECT_GE(rows.count('\n'), 3);
    EXPECT_LT(rows.count('\n'), 41);
    const QRegularExpression said("stopped: (\\d+) URLs were still pending\\. Run with --state to "
                                  "keep them for --continue\\.");
    const QRegularExpressionMatch match = said.match(QString::fromUtf8(run.err));
    ASSERT_TRUE(match.hasMatch()) << run.err.constData();
    EXPECT_GT(match.captured(1).toInt(), 0);
    // The summary must give the same pending count as the "stopped:" message.
    EXPECT_TRUE(run.err.contains(", " + match.captured(1).toUtf8() + " pending,"))
        << run.err.constData();
    EXPECT_TRUE(run.err.contains("Stopped. ")) << run.err.constData();
}

// Pages as large as the web makes them: read to the page limit, the start page too, and a page
// cut there is counted and told.
TEST(HeadlessCrawl, ReadsLargePagesToThePageLimitAndTellsOfPagesCut)
{
    constexpr size_t MiB = 1024 * 1024;
    const auto large = [](const std::string &first, size_t filler, const std::string &last) {
        return "<html><meta charset=\"utf-8\"><p>" + first + "</p><p>" + std::string(filler, 'x') +
               "</p><footer>" + last + "</footer></html>";
    };
    const struct
    {
        const char *name;
        size_t startFiller;  // of the start page, before its footer
        size_t linkedFiller; // of the page it links to, when there is one (depth 2)
        QStringList options;
        QList<QByteArray> found;
        const char *told; // empty: nothing is said of cut pages
    } cases[] = {
        {"a 3 MiB start page",
         3 * MiB,
         0,
         {},
         {"early@start.example.org", "late@start.example.org"},
         ""},
        {"a 700 KiB crawled page",
         1000,
         700 * 1024,
         {},
         {"early@start.example.org", "late@start.example.org", "early@linked.example.org",
          "late@linked.example.org"},
         ""},
        {"a 40 MiB crawled page",
         1000,
         40 * MiB,
         {},
         {"early@start.example.org", "late@start.example.org", "early@linked.example.org"},
         "1 page was longer than 16 MiB and was read in part"},
        {"a limit of 1 MiB on a 3 MiB start page",
         3 * MiB,
         0,
         {"--max-page-size", "1"},
         {"early@start.example.org"},
         "1 page was longer than 1 MiB and was read in part"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestSite site;
        std::string start =
            large("early@start.example.org", c.startFiller, "late@start.example.org");
        if (c.linkedFiller > 0) {
            start.insert(start.find("<footer>"), "<a href=\"linked.htm\">more</a>");
            site.add("/linked.htm",
                     large("early@linked.example.org", c.linkedFiller, "late@linked.example.org"));
        }
        site.add("/index.htm", start);
        QStringList arguments{"--crawl", QString::fromStdString(site.origin() + "/index.htm"),
                              "--depth", c.linkedFiller > 0 ? "2" : "1", "--ignore-robots"};
        arguments += c.options;
        const ProcessResult run = mailtrawl(arguments);
        EXPECT_EQ(run.status, 0) << run.err.constData();
        QList<QByteArray> found = run.out.split('\n');
        found.removeAll(QByteArray());
        EXPECT_EQ(found, c.found);
        if (*c.told)
            EXPECT_TRUE(run.err.contains(c.told)) << run.err.constData();
        else
            EXPECT_FALSE(run.err.contains("read in part")) << run.err.constData();
    }
    // The limit's own bounds.
    for (const char *limit : {"0", "257", "many"}) {
        const ProcessResult run =
            mailtrawl({"--crawl", "http://www.example.com/", "--max-page-size", limit});
        EXPECT_EQ(run.status, 2) << limit;
        EXPECT_TRUE(run.err.contains("--max-page-size")) << run.err.constData();
    }
}

// URL patterns and the page limit per site decide what is queued: a left-out page is never
// fetched.
TEST(HeadlessCrawl, UrlPatternsAndThePageLimitPerSiteDecideWhatIsQueued)
{
    TestSite site;
    site.add("/index.htm", page("start@site.example.org",
                                {"keep/a.htm", "keep/b.htm", "skip/c.htm", "keep/private.htm"}));
    site.add("/keep/a.htm", page("a@site.example.org"));
    site.add("/keep/b.htm", page("b@site.example.org"));
    site.add("/skip/c.htm", page("c@site.example.org"));
    site.add("/keep/private.htm", page("p@site.example.org"));
    const QString start = QString::fromStdString(site.origin() + "/index.htm");
    const struct
    {
        const char *name;
        QStringList options;
        int fetched; // pages besides the start page
    } cases[] = {
        {"no rules", {}, 4},
        {"include", {"--include-urls", "*/keep/*"}, 3},
        {"include and exclude", {"--include-urls", "*/keep/*", "--exclude-urls", "*private*"}, 2},
        {"two patterns in one value", {"--exclude-urls", "*/skip/* *private*"}, 2},
        {"exclude given twice", {"--exclude-urls", "*/skip/*", "--exclude-urls", "*/b.htm"}, 2},
        // The start page is one of the three.
        {"three pages of the site", {"--max-pages-per-site", "3"}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = [&site] {
            return site.totalHits() - site.hits("/index.htm") - site.hits("/robots.txt") -
                   site.hits("/sitemap.xml");
        };
        const int pagesBefore = pages();
        const int startBefore = site.hits("/index.htm");
        const ProcessResult run =
            mailtrawl(QStringList{"--crawl", start, "--depth", "2"} + c.options);
        EXPECT_EQ(run.status, 0) << run.err.constData();
        EXPECT_EQ(pages() - pagesBefore, c.fetched) << run.err.constData();
        EXPECT_EQ(site.hits("/index.htm") - startBefore, 1);
    }
    for (const QStringList &bad :
         {QStringList{"--include-urls", "*[a-"}, QStringList{"--max-pages-per-site", "0"}}) {
        const ProcessResult run = mailtrawl(QStringList{"--crawl", start} + bad);
        EXPECT_EQ(run.status, 2) << bad.join(u' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
}
