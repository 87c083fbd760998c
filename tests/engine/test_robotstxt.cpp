#include "mailtrawl/engine/robotstxt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

using namespace trawl::robots;

namespace {

struct Case
{
    const char *robots;
    const char *path;
    bool allowed;
};

// Each case parsed for "Trawlmark" and asked one path.
void expectCases(std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.robots).allows(c.path), c.allowed) << "path " << c.path << " under\n"
                                                             << c.robots;
    }
}

// The example file of the robots.txt RFC (section 5.1), for each crawler it names.
constexpr char RfcExample[] = "User-Agent: *\n"
                              "Disallow: *.gif$\n"
                              "Disallow: /example/\n"
                              "Allow: /publications/\n"
                              "\n"
                              "User-Agent: foobot\n"
                              "Disallow:/\n"
                              "Allow:/example/page.html\n"
                              "Allow:/example/allowed.gif\n"
                              "\n"
                              "User-Agent: barbot\n"
                              "User-Agent: bazbot\n"
                              "Disallow: /example/page.html\n"
                              "\n"
                              "User-Agent: quxbot\n"
                              "\n"
                              "EOF\n";

} // namespace

TEST(RobotsTxt, RfcExampleForEachCrawler)
{
    const struct
    {
        const char *agent;
        const char *path;
        bool allowed;
    } cases[] = {
        {"foobot", "/example/page.html", true},
        {"foobot", "/example/allowed.gif", true},
        {"foobot", "/example/other.html", false},
        {"foobot", "/", false},
        {"foobot", "/robots.txt", true},
        // barbot and bazbot share one group; the "*" group does not apply to them
        {"barbot", "/example/page.html", false},
        {"bazbot", "/example/page.html", false},
        {"bazbot", "/example/other.html", true},
        {"bazbot", "/x.gif", true},
        // a group without rules allows everything, and still wins over "*"
        {"quxbot", "/example/page.html", true},
        {"quxbot", "/x.gif", true},
        // everyone else
        {"Trawlmark", "/x.gif", false},
        {"Trawlmark", "/publications/a.gif", true}, // the longer Allow wins
        {"Trawlmark", "/x.gif?v=1", true},
        {"Trawlmark", "/example/", false},
        {"Trawlmark", "/example", true},
        {"Trawlmark", "/publications/", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(RfcExample, c.agent).allows(c.path), c.allowed) << c.agent << " " << c.path;
}

TEST(RobotsTxt, GroupIsChosenByProductToken)
{
    expectCases({
        // our group wins over "*", in either order
        {"User-agent: *\nDisallow: /a\n\nUser-agent: Trawlmark\nDisallow: /b\n", "/a", true},
        {"User-agent: *\nDisallow: /a\n\nUser-agent: Trawlmark\nDisallow: /b\n", "/b", false},
        {"User-agent: Trawlmark\nDisallow: /b\n\nUser-agent: *\nDisallow: /a\n", "/a", true},
        // case of the token and of the key does not matter
        {"USER-AGENT: tRAWLMARK\nDisallow: /b\n", "/b", false},
        {"user-agent:trawlmark\ndisallow:/b\n", "/b", false},
        // the product token is the leading run of letters, "-" and "_"
        {"User-agent: Trawlmark/2.0\nDisallow: /b\n", "/b", false},
        {"User-agent: Trawlmark (+https://trawlmark.example)\nDisallow: /b\n", "/b", false},
        {"User-agent: Trawlmark-Bot\nDisallow: /b\n", "/b", true},
        {"User-agent: Trawl\nDisallow: /b\n", "/b", true},
        {"User-agent: XTrawlmark\nDisallow: /b\n", "/b", true},
        // a group for another crawler is none of ours
        {"User-agent: OtherBot\nDisallow: /\n", "/b", true},
        {"User-agent: OtherBot\nDisallow: /\n\nUser-agent: *\nDisallow: /a\n", "/b", true},
        {"User-agent: OtherBot\nDisallow: /\n\nUser-agent: *\nDisallow: /a\n", "/a", false},
        // "*" only alone; no group at all allows everything
        {"User-agent: *bot\nDisallow: /\n", "/b", true},
        {"User-agent: * # everyone\nDisallow: /\n", "/b", false},
        {"Disallow: /\n", "/b", true},
        {"", "/b", true},
        // rules before any user-agent line belong to no group
        {"Disallow: /a\nUser-agent: *\nDisallow: /b\n", "/a", true},
        {"Disallow: /a\nUser-agent: *\nDisallow: /b\n", "/b", false},
    });
}

// Every group that names us is merged into one (RFC 9309 2.2.1); the lines of a group's start
// stay together across blank lines and records that are not rules.
TEST(RobotsTxt, GroupsAreMergedAndStartLinesStayTogether)
{
    const char *merged = "User-agent: trawlmark\nDisallow: /a\n\n"
                         "User-agent: OtherBot\nDisallow: /b\n\n"
                         "User-agent: TRAWLMARK\nDisallow: /c\n\n"
                         "User-agent: *\nDisallow: /d\n";
    expectCases({
        {merged, "/a", false},
        {merged, "/b", true},
        {merged, "/c", false},
        {merged, "/d", true},
        // two user-agent lines, one group, even with a blank line or a sitemap between them
        {"User-agent: OtherBot\nUser-agent: Trawlmark\nDisallow: /a\n", "/a", false},
        {"User-agent: Trawlmark\n\nUser-agent: OtherBot\nDisallow: /a\n", "/a", false},
        {"User-agent: Trawlmark\nSitemap: http://s.example/map.xml\nUser-agent: OtherBot\n"
         "Disallow: /a\n",
         "/a", false},
        // a user-agent line after a rule or a Crawl-delay starts a new group
        {"User-agent: Trawlmark\nCrawl-delay: 3\nUser-agent: OtherBot\nDisallow: /a\n", "/a", true},
        {"User-agent: Trawlmark\nDisallow: /a\nUser-agent: OtherBot\nDisallow: /b\n", "/b", true},
        // an empty Disallow still ends the start lines
        {"User-agent: Trawlmark\nDisallow:\nUser-agent: OtherBot\nDisallow: /b\n", "/b", true},
        // a group that names us and "*" at once serves both
        {"User-agent: *\nUser-agent: Trawlmark\nDisallow: /a\n", "/a", false},
    });
}

TEST(RobotsTxt, LongestMatchWinsAllowOnATie)
{
    expectCases({
        // RFC 9309 5.2
        {"User-Agent: Trawlmark\nAllow: /example/page/\nDisallow: /example/page/disallowed.gif\n",
         "/example/page/disallowed.gif", false},
        {"User-Agent: Trawlmark\nAllow: /example/page/\nDisallow: /example/page/disallowed.gif\n",
         "/example/page/other.gif", true},
        // the order in the file does not matter
        {"User-agent: *\nDisallow: /a/b\nAllow: /a\n", "/a/b/c", false},
        {"User-agent: *\nAllow: /a\nDisallow: /a/b\n", "/a/b/c", false},
        {"User-agent: *\nDisallow: /a\nAllow: /a/b\n", "/a/b/c", true},
        // equal length: Allow, in either order
        {"User-agent: *\nDisallow: /page\nAllow: /page\n", "/page", true},
        {"User-agent: *\nAllow: /page\nDisallow: /page\n", "/page", true},
        {"User-agent: *\nDisallow: /pa*\nAllow: /page\n", "/page", true},
        // equivalent once escapes are normalised: still a tie
        {"User-agent: *\nDisallow: /%7Euser\nAllow: /~user\n", "/~user", true},
        // the length is that of the pattern, wildcards and "$" included
        {"User-agent: *\nAllow: /a\nDisallow: /*$\n", "/a", false},
        {"User-agent: *\nAllow: /ab\nDisallow: /*$\n", "/ab", true},
        {"User-agent: *\nDisallow: /\nAllow: /$\n", "/", true},
        {"User-agent: *\nDisallow: /\nAllow: /$\n", "/page", false},
        // no rule matches: allowed
        {"User-agent: *\nDisallow: /a\n", "/b", true},
        // matching is case-sensitive
        {"User-agent: *\nDisallow: /Private\n", "/private", true},
        {"User-agent: *\nDisallow: /Private\n", "/Private/x", false},
    });
}

TEST(RobotsTxt, WildcardAndEndAnchor)
{
    expectCases({
        {"User-agent: *\nDisallow: /*.php$\n", "/index.php", false},
        {"User-agent: *\nDisallow: /*.php$\n", "/a/b.php", false},
        {"User-agent: *\nDisallow: /*.php$\n", "/index.php?x=1", true},
        {"User-agent: *\nDisallow: /*.php$\n", "/index.php5", true},
        {"User-agent: *\nDisallow: /*.php\n", "/index.php5", false},
        {"User-agent: *\nDisallow: /this/path/exactly$\n", "/this/path/exactly", false},
        {"User-agent: *\nDisallow: /this/path/exactly$\n", "/this/path/exactly/", true},
        {"User-agent: *\nDisallow: /this/*/exactly\n", "/this/a/b/exactly/x", false},
        {"User-agent: *\nDisallow: /this/*/exactly\n", "/this/exactly", true},
        // a pattern may start with "*"; several stars, repeated pieces
        {"User-agent: *\nDisallow: *.gif$\n", "/img/a.gif", false},
        {"User-agent: *\nDisallow: /*?*sort=\n", "/list?page=2&sort=asc", false},
        {"User-agent: *\nDisallow: /*?*sort=\n", "/list?page=2", true},
        {"User-agent: *\nDisallow: /*a*a*a$\n", "/aaa", false},
        {"User-agent: *\nDisallow: /*a*a*a$\n", "/aa", true},
        {"User-agent: *\nDisallow: /*ab*ab$\n", "/abab", false},
        {"User-agent: *\nDisallow: /*ab*ab$\n", "/ab", true},
        {"User-agent: *\nDisallow: /a**b\n", "/axxb", false},
        {"User-agent: *\nDisallow: /a*\n", "/a", false},
        {"User-agent: *\nDisallow: *\n", "/", false},
        // "$" elsewhere than at the end is a literal one
        {"User-agent: *\nDisallow: /a$b\n", "/a$b", false},
        {"User-agent: *\nDisallow: /a$b\n", "/a", true},
        {"User-agent: *\nDisallow: /a$$\n", "/a$", false},
        {"User-agent: *\nDisallow: /a$$\n", "/a$x", true},
        // the query is part of what is matched
        {"User-agent: *\nDisallow: /search?\n", "/search?q=mail", false},
        {"User-agent: *\nDisallow: /search?\n", "/search", true},
        {"User-agent: *\nDisallow: /search$\n", "/search?q=mail", true},
    });
}

// Escapes are compared the way RFC 9309 2.2.2 tells: unreserved octets decoded, reserved and
// non-ASCII ones compared escaped, hex digits in either case. (The RFC's table also shows a
// query "?baz=https://foo.bar" meeting "?baz=https%3A%2F%2Ffoo.bar"; here ":" and "/" are
// compared as written, as the URL encoder leaves them raw in the crawler's paths too.)
TEST(RobotsTxt, EscapesAreNormalised)
{
    expectCases({
        {"User-agent: *\nDisallow: /foo/bar/%62%61%7A\n", "/foo/bar/baz", false},
        {"User-agent: *\nDisallow: /foo/bar/baz\n", "/foo/bar/%62%61%7A", false},
        {"User-agent: *\nDisallow: /foo/bar/\xE3\x83\x84\n", "/foo/bar/%E3%83%84", false},
        {"User-agent: *\nDisallow: /foo/bar/%E3%83%84\n", "/foo/bar/%e3%83%84", false},
        {"User-agent: *\nDisallow: /foo/bar/%e3%83%84\n", "/foo/bar/\xE3\x83\x84", false},
        {"User-agent: *\nDisallow: /%7Euser\n", "/~user/", false},
        {"User-agent: *\nDisallow: /~user\n", "/%7euser/", false},
        // an escaped reserved octet is not the bare one
        {"User-agent: *\nDisallow: /a%2Fb\n", "/a/b", true},
        {"User-agent: *\nDisallow: /a%2Fb\n", "/a%2fb", false},
        {"User-agent: *\nDisallow: /a/b\n", "/a%2Fb", true},
        {"User-agent: *\nDisallow: /wiki/Special:\n", "/wiki/Special%3ARandom", true},
        // escaped "*" and "$" in a pattern are the literal characters (RFC 9309 2.2.3)
        {"User-agent: *\nDisallow: /path/file-with-a-%2A.html\n", "/path/file-with-a-*.html",
         false},
        {"User-agent: *\nDisallow: /path/file-with-a-%2A.html\n", "/path/file-with-a-x.html", true},
        {"User-agent: *\nDisallow: /path/foo-%24\n", "/path/foo-$", false},
        {"User-agent: *\nDisallow: /path/foo-%24\n", "/path/foo-%24", false},
        {"User-agent: *\nDisallow: /path/foo-$\n", "/path/foo-", false},
        // bytes a URL escapes meet their escapes; a "%" that starts no escape is a "%25"
        {"User-agent: *\nDisallow: /a b\n", "/a%20b", false},
        {"User-agent: *\nDisallow: /a%20b\n", "/a b", false},
        {"User-agent: *\nDisallow: /100%\n", "/100%25", false},
        {"User-agent: *\nDisallow: /100%25\n", "/100%", false},
        {"User-agent: *\nDisallow: /%zz\n", "/%25zz", false},
    });
}

TEST(RobotsTxt, RulesThatAreNoRules)
{
    expectCases({
        // an empty Disallow disallows nothing
        {"User-agent: *\nDisallow:\n", "/", true},
        {"User-agent: *\nDisallow:   # nothing\n", "/a", true},
        {"User-agent: *\nDisallow:\nDisallow: /a\n", "/a", false},
        // an empty Allow allows nothing more
        {"User-agent: *\nDisallow: /\nAllow:\n", "/a", false},
        // a value that is no path can match no path
        {"User-agent: *\nDisallow: private\n", "/private", true},
        {"User-agent: *\nDisallow: http://robots.example/a\n", "/a", true},
        // unknown records and lines without a colon are ignored
        {"User-agent: *\nDisallow /a\n", "/a", true},
        {"User-agent: *\nNoindex: /a\nDisallow: /b\n", "/a", true},
        {"User-agent: *\nNoindex: /a\nDisallow: /b\n", "/b", false},
        {"User-agent: *\nthis is no record\nDisallow: /b\n", "/b", false},
        {"User-agent *\nDisallow: /b\n", "/b", true},
    });
}

TEST(RobotsTxt, RobotsTxtIsAlwaysAllowed)
{
    EXPECT_TRUE(parse("User-agent: *\nDisallow: /\n").allows("/robots.txt"));
    EXPECT_TRUE(parse("User-agent: *\nDisallow: /robots.txt$\n").allows("/robots.txt"));
    EXPECT_TRUE(parse("User-agent: *\nDisallow: /robots\n").allows("/robots%2Etxt"));
    EXPECT_FALSE(parse("User-agent: *\nDisallow: /\n").allows("/robots.txt.bak"));
    EXPECT_FALSE(parse("User-agent: *\nDisallow: /\n").allows("/robots.txt?x=1"));
    EXPECT_TRUE(Rules::disallowAll().allows("/robots.txt"));
}

TEST(RobotsTxt, AllowAllAndDisallowAll)
{
    for (const char *path : {"", "/", "/a", "/a?b=c", "/%E3%83%84", "?q"}) {
        EXPECT_TRUE(Rules::allowAll().allows(path)) << path;
        EXPECT_FALSE(Rules::disallowAll().allows(path)) << path;
    }
    EXPECT_FALSE(Rules::allowAll().crawlDelaySeconds);
    EXPECT_FALSE(Rules::disallowAll().crawlDelaySeconds);
}

// An empty path is "/", and a path that starts with the query is one under "/".
TEST(RobotsTxt, EmptyPathIsTheRoot)
{
    expectCases({
        {"User-agent: *\nDisallow: /$\n", "", false},
        {"User-agent: *\nDisallow: /?\n", "?q=1", false},
        {"User-agent: *\nDisallow: /a\n", "", true},
    });
}

TEST(RobotsTxt, LineEndsCommentsAndByteOrderMark)
{
    expectCases({
        {"User-agent: *\r\nDisallow: /a\r\nDisallow: /b\r\n", "/a", false},
        {"User-agent: *\r\nDisallow: /a\r\nDisallow: /b\r\n", "/b", false},
        {"User-agent: *\rDisallow: /a\rDisallow: /b", "/b", false},
        {"User-agent: *\n\rDisallow: /a\r\r\nDisallow: /b", "/b", false},
        // a CR alone ends the line: "/a" is no longer part of the user-agent value
        {"User-agent: OtherBot\rDisallow: /a\rUser-agent: *\rDisallow: /b\r", "/a", true},
        {"\xEF\xBB\xBFUser-agent: *\nDisallow: /a\n", "/a", false},
        {"\xEF\xBB\xBFUser-agent: *\r\nDisallow: /a", "/a", false},
        // comments, whole lines or after a value
        {"# robots for robots.example\nUser-agent: * # all\nDisallow: /a # not /a#b\n", "/a",
         false},
        {"User-agent: *\nDisallow: /a#/b\n", "/b", true},
        {"User-agent: *\n# Disallow: /a\n", "/a", true},
        {"# User-agent: Trawlmark\nUser-agent: *\nDisallow: /a\n", "/a", false},
        // blanks around the key, the colon and the value
        {"  User-agent  :  *  \n\tDisallow\t:\t/a\t\n", "/a", false},
        {"User-agent: *\nDisallow: /a\t\n", "/a\t", false},
    });
}

// Only the first 500 KiB count: a rule beyond them is not read.
TEST(RobotsTxt, OnlyTheFirst500KiBAreRead)
{
    QByteArray body = "User-agent: *\nDisallow: /early\n";
    const QByteArray filler = "# " + QByteArray(78, 'x') + "\n";
    while (body.size() + filler.size() <= MaxBodySize)
        body += filler;
    body += QByteArray(MaxBodySize - body.size(), '#');
    ASSERT_EQ(body.size(), 500 * 1024);
    const QByteArray late = body + "\nDisallow: /late\n";
    EXPECT_FALSE(parse(late).allows("/early"));
    EXPECT_TRUE(parse(late).allows("/late"));

    // the last line read is cut where the limit is
    QByteArray cut = body.first(MaxBodySize - 15) + "\nDisallow: /abcdef";
    EXPECT_FALSE(parse(cut).allows("/abc"));
    EXPECT_TRUE(parse(cut).allows("/ab"));
}

TEST(RobotsTxt, CrawlDelayComesFromTheChosenGroup)
{
    const struct
    {
        const char *robots;
        std::optional<double> seconds;
    } cases[] = {
        {"User-agent: *\nCrawl-delay: 10\n", 10.0},
        {"User-agent: *\nCrawl-delay: 2.5\n", 2.5},
        {"User-agent: *\nCrawl-delay: .5\n", 0.5},
        {"User-agent: *\nCrawl-delay: 0\n", 0.0},
        {"User-agent: *\ncrawl-DELAY:7 # slow\n", 7.0},
        {"User-agent: *\nCrawl-delay: 120\n", 120.0}, // capped by the caller, not here
        // not a plain non-negative number
        {"User-agent: *\nCrawl-delay: -1\n", std::nullopt},
        {"User-agent: *\nCrawl-delay: ten\n", std::nullopt},
        {"User-agent: *\nCrawl-delay: 1e3\n", std::nullopt},
        {"User-agent: *\nCrawl-delay: 5s\n", std::nullopt},
        {"User-agent: *\nCrawl-delay: 1.2.3\n", std::nullopt},
        {"User-agent: *\nCrawl-delay: .\n", std::nullopt},
        {"User-agent: *\nCrawl-delay:\n", std::nullopt},
        // only the chosen group's
        {"User-agent: *\nCrawl-delay: 10\n\nUser-agent: Trawlmark\nDisallow: /a\n", std::nullopt},
        {"User-agent: OtherBot\nCrawl-delay: 10\n\nUser-agent: *\nDisallow: /a\n", std::nullopt},
        {"User-agent: OtherBot\nCrawl-delay: 10\n\nUser-agent: Trawlmark\nCrawl-delay: 4\n", 4.0},
        {"Crawl-delay: 10\nUser-agent: *\nDisallow: /a\n", std::nullopt},
        // the last valid one of the merged groups
        {"User-agent: Trawlmark\nCrawl-delay: 3\nCrawl-delay: x\n", 3.0},
        {"User-agent: Trawlmark\nCrawl-delay: 3\n\nUser-agent: Trawlmark\nCrawl-delay: 5\n", 5.0},
        // it belongs to the group it ends, not to the one after it
        {"User-agent: *\nCrawl-delay: 6\nUser-agent: Trawlmark\nDisallow: /a\n", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.robots).crawlDelaySeconds, c.seconds) << c.robots;
}

// Bytes that are no text: NULs, controls and broken UTF-8 are matched as the bytes they are.
TEST(RobotsTxt, BytesThatAreNoText)
{
    const char text[] = "User-agent: *\nDisallow: /a\0b\nDisallow: /\xFF\xFE\n";
    const QByteArray robots(text, sizeof text - 1);
    EXPECT_FALSE(parse(robots).allows(QByteArray("/a\0b", 4)));
    EXPECT_FALSE(parse(robots).allows("/a%00b"));
    EXPECT_TRUE(parse(robots).allows("/a"));
    EXPECT_FALSE(parse(robots).allows("/%ff%fe"));
}

// --- The same questions put to protego, the parser Scrapy uses ---

namespace {

// Where the corpus and the script are.
QString robotsTestDir()
{
    return QStringLiteral(TRAWL_ROBOTS_TEST_DIR);
}

// Debian's interpreter, where its python3-protego is installed, before any other on the PATH.
QString findPython()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

struct Question
{
    QString file;
    QByteArray robots;
    QByteArray agent;
    QList<QByteArray> paths;
};

// Paths that ask about every rule of a file: each pattern with its stars filled and its "$"
// taken off, and a step beyond and short of it, beside a few common ones.
QList<QByteArray> pathsFor(const QByteArray &robots)
{
    std::set<QByteArray> paths{"/",
                               "/robots.txt",
                               "/index.html",
                               "/search?q=mail",
                               "/images/logo.gif",
                               "/images/logo.gif?v=2",
                               "/~user/",
                               "/%7Euser/",
                               "/a%2Fb",
                               "/%E3%83%84",
                               "/wiki/Special:Random",
                               "/private"};
    for (QByteArray line : robots.split('\n')) {
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.first(colon).trimmed().toLower();
        if (key != "allow" && key != "disallow")
            continue;
        QByteArray value = line.sliced(colon + 1);
        if (const qsizetype hash = value.indexOf('#'); hash >= 0)
            value.truncate(hash);
        value = value.trimmed();
        if (!value.startsWith('/'))
            continue;
        if (value.endsWith('$'))
            value.chop(1);
        value.replace('*', "x");
        paths.insert(value);
        paths.insert(value + "z");
        paths.insert(value + "/z");
        if (value.size() > 1)
            paths.insert(value.chopped(1));
    }
    return QList<QByteArray>(paths.begin(), paths.end());
}

// protego's answers: {allowed per path, crawl delay} per question.
struct Answer
{
    QList<bool> allowed;
    std::optional<double> delay;
};

QList<Answer> askProtego(const QList<Question> &questions, QString &error)
{
    const QString python = findPython();
    if (python.isEmpty()) {
        error = "python3 is not installed; scripts/install-deps.sh installs it with the other "
                "test dependencies";
        return {};
    }
    QJsonArray cases;
    for (const Question &q : questions) {
        QJsonArray paths;
        for (const QByteArray &path : q.paths)
            paths.append(QString::fromUtf8(path));
        cases.append(QJsonObject{{"robots", QString::fromUtf8(q.robots)},
                                 {"agent", QString::fromUtf8(q.agent)},
                                 {"paths", paths}});
    }
    QProcess process;
    process.start(python, {robotsTestDir() + "/robots_protego.py"});
    if (!process.waitForStarted(10000)) {
        error = python + " does not start: " + process.errorString();
        return {};
    }
    process.write(QJsonDocument(QJsonObject{{"cases", cases}}).toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        error = "protego did not answer within a minute";
        return {};
    }
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() == 3) {
        error = "python3-protego is not installed (" + stderrText.trimmed() +
                "); scripts/install-deps.sh installs it with the other test dependencies";
        return {};
    }
    if (process.exitCode() != 0) {
        error = "the protego script failed: " + stderrText;
        return {};
    }
    const QJsonArray answers = QJsonDocument::fromJson(process.readAllStandardOutput())
                                   .object()
                                   .value("answers")
                                   .toArray();
    QList<Answer> result;
    for (const QJsonValue &value : answers) {
        const QJsonObject object = value.toObject();
        Answer answer;
        for (const QJsonValue &allowed : object.value("allowed").toArray())
            answer.allowed.append(allowed.toBool());
        if (object.value("delay").isDouble())
            answer.delay = object.value("delay").toDouble();
        result.append(answer);
    }
    if (result.size() != questions.size())
        error = "protego answered " + QString::number(result.size()) + " of " +
                QString::number(questions.size()) + " questions";
    return result;
}

// Where our answer deliberately is not protego's (version 0.2.1 in Debian 12), and why. An
// empty file or agent stands for any; the path is a prefix of the paths meant, or nullptr
// for the crawl delay.
struct Difference
{
    const char *file;
    const char *agent;
    const char *path;
    const char *reason;
};

const Difference KnownDifferences[] = {
    {"", "", "/robots.txt",
     "RFC 9309 2.2.2: /robots.txt is implicitly allowed; protego applies the rules to it"},
    {"wiki.txt", "Trawlmark", "/w/index.php?title=x&action=raw",
     "RFC 9309 2.2.3: a pattern ending in \"$\" matches a path whose query ends there; protego "
     "never matches such a pattern once it holds a \"?\""},
    {"agent_tokens.txt", "Trawlmark", "/versioned",
     "RFC 9309 2.2.1: the product token of \"Trawlmark/2.0 (+https://...)\" is \"Trawlmark\"; "
     "protego compares the whole value"},
    {"agent_tokens.txt", "Trawlmark", "/everyone",
     "RFC 9309 2.2.1: the versioned group names us, so \"*\" does not apply"},
    {"agent_tokens.txt", "ExampleBot", "/substring",
     "RFC 9309 2.2.1: \"Example\" is another product token than \"ExampleBot\"; protego takes "
     "any group whose name is part of ours"},
    {"agent_tokens.txt", "ExampleBot", "/everyone",
     "RFC 9309 2.2.1: no group names ExampleBot, so \"*\" applies"},
    {"group_records.txt", "Trawlmark", "/after-sitemap",
     "RFC 9309 2.2.4: a Sitemap record must not end a group's user-agent lines; protego starts "
     "a new group after it"},
    {"group_records.txt", "ExampleBot", "/private",
     "a value that starts with neither \"/\" nor \"*\" is no path pattern and matches nothing "
     "(RFC 9309 2.2.2, as Google reads it); protego puts a \"/\" before it"},
    {"group_records.txt", "ExampleBot", nullptr,
     "a negative Crawl-delay is no delay; protego returns it"},
};

} // namespace

TEST(RobotsTxtProtego, SameAnswersAsProtegoSaveTheListedDifferences)
{
    const QDir dir(robotsTestDir() + "/data/robots");
    const QStringList files = dir.entryList({"*.txt"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no robots.txt files in " << dir.path().toStdString();

    QList<Question> questions;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray robots = file.readAll();
        for (const QByteArray agent : {"Trawlmark", "ExampleBot"})
            questions.append({name, robots, agent, pathsFor(robots)});
    }
    QString error;
    const QList<Answer> answers = askProtego(questions, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    int compared = 0;
    for (qsizetype i = 0; i < questions.size(); ++i) {
        const Question &q = questions.at(i);
        const Answer &theirs = answers.at(i);
        const Rules rules = parse(q.robots, q.agent);
        ASSERT_EQ(theirs.allowed.size(), q.paths.size());
        const auto listed = [&q](const char *path) {
            for (const Difference &d : KnownDifferences) {
                const bool samePath =
                    path && d.path ? QByteArrayView(path).startsWith(d.path) : !path && !d.path;
                if (samePath && (!*d.file || q.file == QLatin1StringView(d.file)) &&
                    (!*d.agent || q.agent == d.agent))
                    return true;
            }
            return false;
        };
        for (qsizetype p = 0; p < q.paths.size(); ++p) {
            const QByteArray &path = q.paths.at(p);
            if (listed(path.constData()))
                continue;
            ++compared;
            EXPECT_EQ(rules.allows(path), theirs.allowed.at(p))
                << q.file.toStdString() << " as " << q.agent.constData() << ": "
                << path.constData();
        }
        if (!listed(nullptr)) {
            EXPECT_EQ(rules.crawlDelaySeconds, theirs.delay)
                << q.file.toStdString() << " as " << q.agent.constData() << ": crawl delay";
        }
    }
    EXPECT_GT(compared, 0);
}
