#include "crawl/testsite.h"
#include "headless/runmailtrawl.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using trawl::test::ProcessResult;
using trawl::test::TestSite;

namespace {

// Passes the environment through and leaves standard input empty, as these tests feed the program
// by options alone.
ProcessResult mailtrawl(const QStringList &arguments, const QProcessEnvironment &environment)
{
    return trawl::test::runMailtrawl(arguments, {}, environment);
}

// Host and port without a scheme, the form the two host variables take; links and full service
// URLs are built from origin() instead.
std::string hostOf(const TestSite &site)
{
    return "127.0.0.1:" + std::to_string(site.port());
}

// The fake search services: Google and Baidu on hosts of their own, the pages their results
// point to on a third.
class HeadlessKeyword : public ::testing::Test
{
protected:
    // Starts from the system environment so the program keeps what it needs to run, and replaces
    // the two hosts. The caller gets a copy, to which a test can add further variables.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TRAWLMARK_GOOGLE_HOST", QString::fromStdString(hostOf(google)));
        env.insert("TRAWLMARK_BAIDU_HOST", QString::fromStdString(hostOf(baidu)));
        return env;
    }

    TestSite google;
    TestSite baidu;
    TestSite targets;
};

} // namespace

TEST_F(HeadlessKeyword, PrintsTheAddressesOfTheResultPagesTargets)
{
    // Keyword 邮件, additional keyword "mail list", Simplified Chinese, Great Britain.
    const std::string query = "%E9%82%AE%E4%BB%B6+mail%20list";
    // The keyword is percent-encoded as UTF-8 here, while the Baidu targets below carry the same
    // word in GBK bytes. The plus joins keyword and additional keyword, and the space inside the
    // latter is %20.
    const std::string head = "/search?q=" + query + "&num=100&hl=en&lr=lang_zh-CN";
    const std::string tail = "&sa=N&filter=0&cr=countryUK%7CcountryGB";
    const std::string t = targets.origin();
    std::vector<std::string> googlePages;
    // Twenty pages in two series of ten: from 1000 on, the category parameter is added and start
    // counts from 0 again, so p = 1300 asks for start=300.
    for (int p = 0; p <= 1900; p += 100) {
        googlePages.push_back(
            p < 1000 ? head + "&start=" + std::to_string(p) + tail
                     : head + "&cat=gwd/Top&lr=&start=" + std::to_string(p - 1000) + tail);
        std::string body = "<html><body>";
        // Only the first page of each series has links, so the run must go on past empty pages to
        // reach the second. The links vary in quoting and letter case.
        if (p == 0)
            body += "<a href=" + t + "/a.htm target=_blank>A</a><a href=\"" + t + "/b.htm\">B</a>";
        // The second link points back at the search host. Following it would add /search?q=x to
        // that site's request list and break the comparison with googlePages.
        if (p == 1000)
            body += "<A HREF=" + t + "/c.htm>C</A><a href=" + google.origin() + "/search?q=x>G</a>";
        google.addTarget(googlePages.back(), body + "</body></html>");
    }
    std::vector<std::string> baiduPages;
    // Ten pages, pn 0 to 900. The query ends in a further "mail" that is in neither keyword
    // option.
    for (int n = 0; n <= 900; n += 100) {
        baiduPages.push_back(
            "/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=%D3%CA%BC%FE+mail%20list+mail&pn=" +
            std::to_string(n) + "&cl=3");
        baidu.addTarget(baiduPages.back(), "<html><body>no results</body></html>");
    }
    for (const char *name : {"a", "b", "c"})
        targets.add(std::string("/") + name + ".htm",
                    std::string("<html><p>") + name + "@target.example.org</p></html>");

    const ProcessResult run = mailtrawl({"--keyword", "邮件", "--extra", "mail list", "--language",
                                         "简体中文", "--country", "Great Britain", "--slots", "2",
                                         // robots.txt would only add requests to count
                                         "--ignore-robots"},
                                        environment());
    EXPECT_EQ(run.status, 0) << run.err.constData();
    // Sorted because the order in which target pages finish is not fixed. The newline after the
    // last address leaves an empty element, which sorts first.
    QList<QByteArray> lines = run.out.split('\n');
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (QList<QByteArray>{"", "a@target.example.org", "b@target.example.org",
                                        "c@target.example.org"}))
        << run.out.constData();
    EXPECT_TRUE(run.err.contains("Search Completed.")) << run.err.constData();
    // Compares whole lists, so a missing, repeated or reordered search request fails.
    EXPECT_EQ(google.targets(), googlePages);
    EXPECT_EQ(baidu.targets(), baiduPages);
    EXPECT_EQ(targets.totalHits(), 3);
}

TEST_F(HeadlessKeyword, EmptyKeywordIsRefusedBeforeAnyRequest)
{
    // The hosts still point at the local sites, so a search request sent by mistake would show in
    // their hit counts.
    const ProcessResult run = mailtrawl({"--keyword", ""}, environment());
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("--keyword needs a word")) << run.err.constData();
    EXPECT_EQ(google.totalHits() + baidu.totalHits(), 0);
}

TEST_F(HeadlessKeyword, MetaSearchServiceFromTheCommandLine)
{
    TestSite searx;
    const std::string t = targets.origin();
    searx.addTarget("/search?q=mail&format=json&pageno=1",
                    "{\"results\":[{\"url\":\"" + t + "/a.htm\"},{\"url\":\"" + t + "/b.htm\"}]}");
    // An empty result list on page 2 follows the two results of page 1.
    searx.addTarget("/search?q=mail&format=json&pageno=2", "{\"results\":[]}");
    targets.add("/a.htm", "<html>a@target.example.org</html>");
    targets.add("/b.htm", "<html>b@target.example.org</html>");
    // The trailing slash must not be doubled: the targets registered above begin with a single
    // one.
    const QString service = QString::fromStdString(searx.origin() + "/");

    const ProcessResult run =
        mailtrawl({"--keyword", "mail", "--searx", service, "--searx-only"}, environment());
    EXPECT_EQ(run.status, 0) << run.err.constData();
    QList<QByteArray> lines = run.out.split('\n');
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (QList<QByteArray>{"", "a@target.example.org", "b@target.example.org"}));
    EXPECT_EQ(google.totalHits() + baidu.totalHits(), 0);

    // The same service without JSON output: told in English, and nothing else was asked.
    searx.addTarget("/search?q=mail&format=json&pageno=1",
                    TestSite::Page::withStatus("<html>Forbidden</html>", 403));
    // This run takes the service from the environment instead of the --searx option.
    QProcessEnvironment env = environment();
    env.insert("TRAWLMARK_SEARX_URL", service);
    const ProcessResult refused = mailtrawl({"--keyword", "mail", "--searx-only"}, env);
    EXPECT_EQ(refused.status, 4) << refused.err.constData();
    EXPECT_TRUE(refused.err.contains("the search service SearXNG refused: JSON output is not "
                                     "enabled on it (HTTP 403)"))
        << refused.err.constData();
    EXPECT_TRUE(refused.err.contains("Every search service refused")) << refused.err.constData();

    // The variable still names a usable service, yet the bad option value ends the run with status
    // 2 instead of being passed over.
    const ProcessResult bad = mailtrawl({"--keyword", "mail", "--searx", "searx.local"}, env);
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("--searx needs")) << bad.err.constData();
}

// Both services turn the program away: each refusal is told on standard error, with what it
// means, and the run ends with status 4 without asking either for a further page.
TEST_F(HeadlessKeyword, RefusalsOfBothServicesAreToldAndEndTheRun)
{
    // With no language or country given, lr is an encoded space and cr is empty. The refusal comes
    // as a redirect to another page, not as an error status.
    google.addTarget("/search?q=mail&num=100&hl=en&lr=%20&start=0&sa=N&filter=0&cr=",
                     TestSite::Page::redirect("/sorry/index?continue=1"));
    google.add("/sorry/index", "<html>Our systems have detected unusual traffic</html>");
    baidu.addTarget("/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=mail+mail&pn=0&cl=3",
                    TestSite::Page::withStatus("<html></html>", 429));
    const ProcessResult run = mailtrawl({"--keyword", "mail"}, environment());
    EXPECT_EQ(run.status, 4) << run.err.constData();
    const QByteArray google429 =
        "the search service Google refused: it detected unusual traffic and asks for a CAPTCHA";
    const QByteArray baidu429 = "the search service Baidu refused: too many requests (HTTP 429)";
    // Told when it happens and once more at the end.
    EXPECT_EQ(run.err.count(google429), 2) << run.err.constData();
    EXPECT_EQ(run.err.count(baidu429), 2) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Every search service refused")) << run.err.constData();
    // No page after the first was asked of either (the network layer may send one request
    // twice when a connection drops under it).
    for (const std::string &target : google.targets())
        EXPECT_TRUE(target.find("start=0&") != std::string::npos || target.rfind("/sorry/", 0) == 0)
            << target;
    // An empty request list would pass both loops; the message counts above show that each service
    // did answer.
    for (const std::string &target : baidu.targets())
        EXPECT_NE(target.find("&pn=0&"), std::string::npos) << target;
}

namespace {

const char BraveKey[] = "BSA-cli-secret-7731";

// A fake Brave Search API, a key file for it and a data folder of the test's own.
class HeadlessBrave : public HeadlessKeyword
{
protected:
    HeadlessBrave()
    {
        keyFile = dir.filePath("brave.key");
        QFile file(keyFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(BraveKey) + "\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    QProcessEnvironment braveEnvironment() const
    {
        QProcessEnvironment env = environment();
        env.insert("TRAWLMARK_BRAVE_URL",
                   QString::fromStdString(brave.origin() + "/res/v1/web/search"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        return env;
    }

    static std::string braveTarget(int offset)
    {
        return "/res/v1/web/search?q=mail&count=20&offset=" + std::to_string(offset);
    }

    QTemporaryDir dir;
    QString keyFile;
    TestSite brave;
};

bool mentionsKey(const ProcessResult &run)
{
    return run.out.contains(BraveKey) || run.err.contains(BraveKey);
}

} // namespace

// The key from a file reaches the API in its header, and nowhere else: not the output, not the
// state file.
TEST_F(HeadlessBrave, AKeyFromAFileAsksTheApiAndIsKeptOutOfTheStateFile)
{
    const std::string t = targets.origin();
    brave.addTarget(braveTarget(0), R"({"web":{"results":[{"url":")" + t + R"(/a.htm"}]}})");
    brave.addTarget(braveTarget(1), R"({"web":{"results":[]}})");
    targets.add("/a.htm", "<html>a@target.example.org</html>");
    const ProcessResult run =
        mailtrawl({"--keyword", "mail", "--sources", "brave", "--brave-key-file", keyFile,
                   "--state", "--ignore-robots", "--format", "csv"},
                  braveEnvironment());
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.out.contains("a@target.example.org")) << run.out.constData();
    EXPECT_EQ(brave.targets(), (std::vector<std::string>{braveTarget(0), braveTarget(1)}));
    EXPECT_EQ(brave.requestHeaders("X-Subscription-Token"),
              (std::vector<std::string>{BraveKey, BraveKey}));
    EXPECT_EQ(google.totalHits() + baidu.totalHits(), 0);
    EXPECT_FALSE(mentionsKey(run));
    const QByteArray state =
        trawl::test::readBytes(dir.filePath("data/io.github.trawlmark.Trawlmark/imxpt.dll"));
    ASSERT_FALSE(state.isEmpty());
    EXPECT_TRUE(state.contains("a@target.example.org"));
    EXPECT_FALSE(state.contains(BraveKey));
    // Nothing was written to the settings file either: a key file is not stored.
    EXPECT_FALSE(
        trawl::test::readBytes(dir.filePath("config/io.github.trawlmark.Trawlmark/mailtrawl.ini"))
            .contains(BraveKey));
}

// A refused key is told in English without the key; with Brave the only source the run ends
// as one that every service failed.
TEST_F(HeadlessBrave, ARefusedKeyIsToldAndTheRunEndsWithStatusFour)
{
    brave.addTarget(braveTarget(0), TestSite::Page::withStatus(R"({"type":"ErrorResponse"})", 401));
    QProcessEnvironment env = braveEnvironment();
    env.insert("TRAWLMARK_BRAVE_KEY", BraveKey);
    const ProcessResult run = mailtrawl({"--keyword", "mail", "--sources", "brave"}, env);
    EXPECT_EQ(run.status, 4) << run.err.constData();
    EXPECT_TRUE(run.err.contains("the Brave Search API refused the key")) << run.err.constData();
    EXPECT_EQ(brave.totalHits(), 1);
    EXPECT_FALSE(mentionsKey(run));

    // By default, with the key set, Brave is asked beside the two services.
    brave.addTarget(braveTarget(0), R"({"web":{"results":[]}})");
    google.add("/search", "<html><body>nothing</body></html>");
    baidu.add("/s", "<html><body>nothing</body></html>");
    const ProcessResult both = mailtrawl({"--keyword", "mail"}, env);
    EXPECT_EQ(both.status, 0) << both.err.constData();
    EXPECT_EQ(brave.totalHits(), 2);
    EXPECT_EQ(google.hits("/search"), 20);
    EXPECT_EQ(baidu.hits("/s"), 10);

    // Refused beside services that answer: told once, when it happens, not again at the end.
    brave.addTarget(braveTarget(0), TestSite::Page::withStatus(R"({"type":"ErrorResponse"})", 401));
    const ProcessResult refusedBeside = mailtrawl({"--keyword", "mail"}, env);
    EXPECT_EQ(refusedBeside.status, 0) << refusedBeside.err.constData();
    EXPECT_EQ(refusedBeside.err.count("the Brave Search API refused the key"), 1)
        << refusedBeside.err.constData();
}

// --help tells where keys come from and shows none; a key is never an argument.
TEST_F(HeadlessBrave, HelpShowsNoKeyAndAKeyIsNoArgument)
{
    QProcessEnvironment env = braveEnvironment();
    env.insert("TRAWLMARK_BRAVE_KEY", BraveKey);
    const ProcessResult help = mailtrawl({"--help"}, env);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("--brave-key-file <FILE>")) << help.out.constData();
    EXPECT_TRUE(help.out.contains("--sources <LIST>")) << help.out.constData();
    EXPECT_TRUE(help.out.contains("TRAWLMARK_BRAVE_KEY"));
    EXPECT_FALSE(mentionsKey(help));
    EXPECT_FALSE(help.out.contains("--brave-key <"));

    const ProcessResult plain = mailtrawl({"--keyword", "mail", "--brave-key", BraveKey}, env);
    EXPECT_EQ(plain.status, 2);
    EXPECT_FALSE(mentionsKey(plain));
    EXPECT_EQ(brave.totalHits() + google.totalHits() + baidu.totalHits(), 0);
}

// A key file that others can read still works, with a warning that names the file only.
TEST_F(HeadlessBrave, AKeyFileOthersCanReadIsWarnedAbout)
{
    brave.addTarget(braveTarget(0), R"({"web":{"results":[]}})");
    QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                       QFile::ReadOther);
    const ProcessResult run =
        mailtrawl({"--keyword", "mail", "--sources", "brave", "--brave-key-file", keyFile},
                  braveEnvironment());
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("warning: other users can read --brave-key-file"))
        << run.err.constData();
    EXPECT_FALSE(mentionsKey(run));
    EXPECT_EQ(brave.requestHeaders("X-Subscription-Token"), std::vector<std::string>{BraveKey});
}

TEST_F(HeadlessBrave, BadSourcesAndKeyFilesAreRefusedBeforeAnyRequest)
{
    QFile empty(dir.filePath("empty.key"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const struct
    {
        const char *name;
        QStringList arguments;
        const char *said;
    } cases[] = {
        {"Unknown", {"--sources", "google,bing"}, "\"bing\" in --sources is no source"},
        {"Empty", {"--sources", ","}, "--sources needs one or more sources"},
        {"BraveWithoutKey", {"--sources", "brave"}, "--sources brave needs a key"},
        {"SearxWithoutService", {"--sources", "searx,google"}, "--sources searx needs"},
        {"MissingKeyFile",
         {"--brave-key-file", dir.filePath("none.key")},
         "cannot read a key from --brave-key-file"},
        {"EmptyKeyFile",
         {"--brave-key-file", empty.fileName()},
         "cannot read a key from --brave-key-file"},
    };
    for (const auto &c : cases) {
        const ProcessResult run =
            mailtrawl(QStringList{"--keyword", "mail"} + c.arguments, braveEnvironment());
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_TRUE(run.err.contains(c.said)) << c.name << ": " << run.err.constData();
    }
    EXPECT_EQ(brave.totalHits() + google.totalHits() + baidu.totalHits(), 0);
}
