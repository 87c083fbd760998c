// URLs are compared as URLs: a page whose URL ends in digits is not taken for another page
// crawled at some depth, URL files hold URLs, and settings mean the same to every front end.
#include "crawl/testsite.h"
#include "headless/runmailtrawl.h"

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using trawl::test::ProcessResult;
using trawl::test::TestSite;

namespace {

std::string linking(const std::string &address, const std::vector<std::string> &links)
{
    std::string body = "<html><p>" + address + "</p>";
    for (const auto &link : links)
        body += "<a href=\"" + link + "\">x</a>";
    return body + "</html>";
}

class HeadlessRows : public ::testing::Test
{
protected:
    ProcessResult mailtrawl(const QStringList &arguments)
    {
        return trawl::test::runMailtrawlIn(data.path(), arguments);
    }

    QByteArray read(const QString &path) const { return trawl::test::readBytes(path); }

    QString stateFile() const
    {
        return data.filePath(QStringLiteral("io.github.trawlmark.Trawlmark/imxpt.dll"));
    }

    // The state file's lines 10 to 12: the timeout, depth and parallel-fetch captions.
    QList<QByteArray> selectorLines()
    {
        const QList<QByteArray> lines = read(stateFile()).split('\n');
        return lines.size() > 12 ? lines.mid(9, 3) : QList<QByteArray>();
    }

    QTemporaryDir data;
    QTemporaryDir files;
    TestSite site;
};

// Each case is a site whose pages link on to further pages of the same shape; with URLs
// compared as rows with a depth digit, "/p/11" passed for "/p/1" fetched at depth 1.
TEST_F(HeadlessRows, EveryPageIsFetchedOnceWhateverDigitsEndItsUrl)
{
    struct Case
    {
        const char *name;
        int pages;
        std::string (*path)(int n);
        std::vector<int> (*links)(int n, int pages);
        int depth;
    };
    const Case cases[] = {
        {"numbered paths, five links a page", 60, [](int n) { return "/p/" + std::to_string(n); },
         [](int n, int pages) {
             std::vector<int> to;
             for (int k = 5 * n + 1; k <= 5 * n + 5 && k < pages; ++k)
                 to.push_back(k);
             return to;
         },
         5},
        {"pagination by query, two links a page", 40,
         [](int n) { return "/list?page=" + std::to_string(n); },
         [](int n, int pages) {
             std::vector<int> to;
             for (int k : {2 * n, 2 * n + 1})
                 if (k > 0 && k < pages && k != n)
                     to.push_back(k);
             return to;
         },
         7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSite local;
        const bool query = c.path(1).find('?') != std::string::npos;
        const int first = query ? 1 : 0;
        for (int n = first; n < c.pages; ++n) {
            std::vector<std::string> links;
            for (int k : c.links(n, c.pages))
                links.push_back(c.path(k));
            local.addTarget(c.path(n),
                            linking("n" + std::to_string(n) + "@site.example.org", links));
        }
        const auto fetched = [&local](const std::string &target) {
            const auto targets = local.targets();
            return std::count(targets.begin(), targets.end(), target);
        };
        const QString visited = files.filePath(QStringLiteral("visited.txt"));
        const ProcessResult run =
            mailtrawl({"--crawl", QString::fromStdString(local.origin() + c.path(first)), "--depth",
                       QString::number(c.depth), "--visited", visited, "-q"});
        ASSERT_EQ(run.status, 0) << run.err.constData();
        for (int n = first; n < c.pages; ++n)
            EXPECT_EQ(fetched(c.path(n)), 1) << c.path(n);
        EXPECT_EQ(run.out.count('\n'), c.pages - first);
        // The visited file holds the URLs themselves, one each.
        std::set<std::string> expected;
        for (int n = first; n < c.pages; ++n)
            expected.insert(local.origin() + c.path(n));
        std::set<std::string> written;
        for (const QByteArray &line : read(visited).split('\n')) {
            if (!line.trimmed().isEmpty())
                written.insert(line.trimmed().toStdString());
        }
        EXPECT_EQ(written, expected);
    }
}

// The timeout, depth and parallel setting a search ran with are the ones the state file keeps,
// and --continue takes them back unless told otherwise.
TEST_F(HeadlessRows, SettingsGivenOnTheCommandLineAreKeptAsGiven)
{
    site.add("/a", linking("a@site.example.org", {"/b"}));
    site.add("/b", linking("b@site.example.org", {"/c"}));
    site.add("/c", linking("c@site.example.org", {}));
    const ProcessResult first =
        mailtrawl({"--crawl", QString::fromStdString(site.origin() + "/a"), "--timeout", "17",
                   "--depth", "2", "--slots", "3", "--state", "-q"});
    ASSERT_EQ(first.status, 0) << first.err.constData();
    // Depth 2: the start page and the pages it links to.
    EXPECT_EQ(first.out, "a@site.example.org\nb@site.example.org\n");
    EXPECT_EQ(site.hits("/c"), 0);
    EXPECT_EQ(selectorLines(), (QList<QByteArray>{"17\r", "2\r", "3\r"}));

    // Out of range: refused before anything runs, the saved settings stay.
    for (const QStringList &bad : {QStringList{"--timeout", "9"}, QStringList{"--timeout", "51"},
                                   QStringList{"--depth", "0"}, QStringList{"--depth", "10"},
                                   QStringList{"--slots", "65"}, QStringList{"--depth", "x"}}) {
        const ProcessResult refused = mailtrawl(QStringList{"--continue"} + bad);
        EXPECT_EQ(refused.status, 2) << bad.join(' ').toStdString();
    }
    EXPECT_EQ(selectorLines(), (QList<QByteArray>{"17\r", "2\r", "3\r"}));
}

} // namespace
