/*
 * Exercises the import of URL lists into the pending list, from a single line up to the command
 * with its file dialog. The ImportText tests feed bytes straight into a SearchState; the fixture
 * tests go through files in a temporary folder and read the outcome from the state, the Continue
 * switch and the messages the prompter collected. Much turns on one distinction: crawlRow takes
 * the final digit of its text as a depth, while bareRow keeps the whole text as the URL.
 */
#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/results/listactions.h"
#include "mailtrawl/results/listfile.h"
#include "mailtrawl/results/statefile.h"
#include "results/resultfakes.h"
#include "support/rowtexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using trawl::test::bareRow;
using trawl::test::crawlRow;
using trawl::test::shownRows;

using namespace trawl;
using namespace trawl::test;

namespace {

const QString NothingToImport = QStringLiteral("没有网址可供输入！");

// Builds the exact message expected after an import, so the line ends and the order of the three
// counts matter: summary(1, 1, 1) stands for one URL added, one duplicate and one invalid line.
QString summary(int added, int duplicate, int invalid)
{
    return QStringLiteral("共计输入网址：%1\n\r\n\r重复网址：%2\n\r非法网址：%3\n\r\n\r"
                          "请点击[继续搜索]按钮开始搜索！")
        .arg(added)
        .arg(duplicate)
        .arg(invalid);
}

} // namespace

TEST(ImportLine, SchemeAndLength)
{
    const struct
    {
        const char *line;
        bool accepted;
    } cases[] = {
        {"http://a.cn", false}, // 11 characters
        {"http://ab.cn", true}, // 12
        {"https://a.cn", false},     {"https://ab.cn", true},
        {"HTTP://AB.CN", true},      {"Https://ab.cn/x", true},
        {" http://ab.cn", false},    {"", false},
        {"ftp://ab.cn/file", false}, {"http:/ab.cn/x", false},
        {"www.example.com", false},  {"http://example.com/x.htm3", true},
        {"httpſ://ab.cn/x", false}, // folds to "https" but is no scheme letter
    };
    for (const auto &c : cases)
        EXPECT_EQ(isImportableLine(QString::fromUtf8(c.line)), c.accepted) << c.line;
}

TEST(ImportText, LinesCountersAndRows)
{
    const struct
    {
        const char *name;
        QByteArray text;
        QList<UrlRow> pendingBefore;
        QStringList visitedBefore;
        int added, duplicate, invalid;
        QStringList pendingAfter; // URLs
    } cases[] = {
        {"empty", "", {}, {}, 0, 0, 0, {}},
        {"one line, CR LF", "http://a.example/\r\n", {}, {}, 1, 0, 0, {"http://a.example/"}},
        {"no end on the last line", "http://a.example/", {}, {}, 1, 0, 0, {"http://a.example/"}},
        {"LF ends",
         "http://a.example/\nhttp://b.example/\n",
         {},
         {},
         2,
         0,
         0,
         {"http://a.example/", "http://b.example/"}},
        {"byte order mark",
         "\xEF\xBB\xBFhttp://a.example/\r\n",
         {},
         {},
         1,
         0,
         0,
         {"http://a.example/"}},
        {"empty lines are invalid",
         "\r\n\nhttp://a.example/\r\n\r\n",
         {},
         {},
         1,
         0,
         3,
         {"http://a.example/"}},
        {"twice in the file",
         "http://a.example/\r\nhttp://a.example/\r\n",
         {},
         {},
         1,
         1,
         0,
         {"http://a.example/"}},
        {"already pending or visited",
         "http://p.example/x\r\nhttp://v.example/\r\n",
         {crawlRow("http://p.example/x2")},
         {"http://v.example/"},
         0,
         2,
         0,
         {"http://p.example/x"}},
        // The URL is compared, never a row less its last character.
        {"a final digit is part of the URL",
         "http://p.example/x2\r\nhttp://p.example/y\r\n",
         {crawlRow("http://p.example/x2"), bareRow("http://p.example/y3")},
         {},
         2,
         0,
         0,
         {"http://p.example/x", "http://p.example/y3", "http://p.example/x2",
          "http://p.example/y"}},
        {"imported before with its final digit",
         "http://p.example/x2\r\n",
         {bareRow("http://p.example/x2")},
         {},
         0,
         1,
         0,
         {"http://p.example/x2"}},
        {"letter case counts",
         "http://P.example/\r\n",
         {bareRow("http://p.example/")},
         {},
         1,
         0,
         0,
         {"http://p.example/", "http://P.example/"}},
        {"pending rows stay in front",
         "http://b.example/\r\nnot a url\r\n",
         {bareRow("http://a.example/")},
         {},
         1,
         0,
         1,
         {"http://a.example/", "http://b.example/"}},
        {"https and capitals",
         "HTTPS://a.example/\r\nhttps://b.example/\r\n",
         {},
         {},
         2,
         0,
         0,
         {"HTTPS://a.example/", "https://b.example/"}},
        {"non-ASCII",
         "http://例子.中国/页\r\n",
         {},
         {},
         1,
         0,
         0,
         {QStringLiteral("http://例子.中国/页")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SearchState state;
        for (const UrlRow &row : c.pendingBefore)
            state.pending().append(row);
        for (const QString &row : c.visitedBefore)
            state.visited().append(row);
        const ImportResult result = importUrlText(c.text, state);
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(result.added, c.added);
        EXPECT_EQ(result.duplicate, c.duplicate);
        EXPECT_EQ(result.invalid, c.invalid);
        // rows() gives URLs without their depths, so a crawlRow appears here less its final digit.
        EXPECT_EQ(state.pending().rows(), c.pendingAfter);
        // Imported rows follow those already pending, so the check starts behind them; none may
        // carry a depth.
        for (qsizetype i = c.pendingBefore.size(); i < state.pending().size(); ++i)
            EXPECT_EQ(state.pending().depthAt(i), std::nullopt) << i;
        // Visited URLs serve for the comparison alone; an import leaves that list as it was.
        EXPECT_EQ(state.visited().rows(), c.visitedBefore);
    }
}

// Each line is one whole URL without a depth, whatever it ends in: an imported /item/123 is
// fetched as /item/123, and the rows remember the list they came from.
TEST(ImportText, EachLineIsOneWholeUrl)
{
    SearchState state;
    const QString origin = QStringLiteral("/lists/urls.txt");
    // Were a final digit read as a depth, the first line would become page.htm at depth 2 and the
    // second its duplicate, leaving two rows instead of three.
    importUrlText("http://a.example/page.htm2\r\nhttp://a.example/page.htm\r\n"
                  "http://a.example/item/123\r\n",
                  state, origin);
    const QStringList urls{"http://a.example/page.htm2", "http://a.example/page.htm",
                           "http://a.example/item/123"};
    EXPECT_EQ(state.pending().rows(), urls);
    // shownRows adds the depth digit to a row that has one; equal texts prove that nothing was
    // split off or added.
    EXPECT_EQ(shownRows(state.pending()), urls);
    for (qsizetype i = 0; i < state.pending().size(); ++i) {
        EXPECT_EQ(state.pending().depthAt(i), std::nullopt) << i;
        EXPECT_EQ(state.pending().originAt(i), origin) << i;
    }
}

namespace {

// Adds a temporary folder and a scripted file dialog to the crawl fixture, from which state, crawl
// and prompter come.
class UrlImportTest : public CrawlFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on an
        // invalid folder.
        ASSERT_TRUE(dir.isValid());
        // A value no import here would produce: if it still reads 7 afterwards, the import left
        // the counter alone.
        state.setCount(Counter::PendingUrls, 7);
    }

    QString file(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    // Hands out the path in chosen, or acts as cancelled when that is empty, and records each
    // dialog's settings in shown.
    FakeChooser chooser;
};

} // namespace

TEST_F(UrlImportTest, SummaryThenContinueAndTheStartUrlPage)
{
    // The first line is added, the second repeats it and "x" is no URL, which gives the counts 1,
    // 1, 1.
    ASSERT_TRUE(putFile(file("urls.txt"), "http://a.example/\r\nhttp://a.example/\r\nx\r\n"));
    const ImportResult result = importUrlFile(file("urls.txt"), crawl, prompter);
    EXPECT_EQ(prompter.messages, QStringList{summary(1, 1, 1)});
    EXPECT_EQ(result.added, 1);
    EXPECT_TRUE(crawl.continueEnabled());
    EXPECT_TRUE(state.settings().urlPageShown());
    EXPECT_EQ(state.settings().lastFolder(), dir.path() + "/");
    // The counters catch up with the next change of the lists, not here.
    EXPECT_EQ(state.counterText(Counter::PendingUrls), "7");
    EXPECT_EQ(state.counterText(Counter::AllUrls), "");
}

// After an import, Continue crawls the imported rows unless a stopped keyword search still
// has result pages to come, which it then resumes.
TEST_F(UrlImportTest, ContinueAfterImportCrawlsUnlessAKeywordSearchWaits)
{
    struct Case
    {
        bool savedUrlMode;
        std::optional<qint64> savedPage; // none: the paging was over
        bool crawlsAfterwards;
    };
    // Only the last case has a search to resume: keyword mode with page 100 saved. Page 0 and no
    // page both count as nothing to come, and in URL mode the import simply stays with crawling.
    const Case cases[] = {
        {false, 0, true}, {false, std::nullopt, true}, {true, 0, true}, {false, 100, false}};
    int round = 0;
    for (const Case &c : cases) {
        // -1 in the trace stands for no saved page.
        SCOPED_TRACE(testing::Message() << c.savedUrlMode << " " << c.savedPage.value_or(-1));
        state.pending().clear();
        state.visited().clear();
        // Set anew in each round, because the import itself may change saved.directed, as the
        // first two cases expect.
        state.saved = {c.savedUrlMode, c.savedPage};
        // Refused at once on the loopback address: nothing leaves the machine.
        ASSERT_TRUE(
            putFile(file("urls.txt"),
                    QStringLiteral("http://127.0.0.1:1/%1.html\r\n").arg(++round).toUtf8()));
        importUrlFile(file("urls.txt"), crawl, prompter);
        EXPECT_EQ(state.saved.directed, c.crawlsAfterwards);

        prompter.messages.clear();
        // Without a keyword, resuming the search is refused with a message, whereas a crawl needs
        // none. The message thus tells which of the two paths Continue took.
        state.settings().setKeyword(QString());
        SearchCommands commands(crawl, prompter);
        const bool started = commands.continueSearch();
        EXPECT_EQ(started, c.crawlsAfterwards);
        EXPECT_EQ(state.directedCrawl(), c.crawlsAfterwards);
        EXPECT_EQ(prompter.messages.contains(QStringLiteral("请输入关键字以便搜索！")),
                  !c.crawlsAfterwards);
        // Ends this round's crawl before the next round clears the lists under it.
        commands.stop();
    }
}

// A large import must not signal row by row: the rows are announced together from the event loop,
// as one range.
TEST_F(UrlImportTest, ImportedRowsReachAViewAsOneInsertion)
{
    state.pending().append(crawlRow("http://old.example/a.htm1"));
    // Announces the old row now, so that the spies count nothing but the import.
    state.flushNotifications();
    QSignalSpy inserted(&state.pending(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&state.pending(), &QAbstractItemModel::modelReset);
    QByteArray text;
    for (int i = 0; i < 50; ++i)
        text += "http://new.example/" + QByteArray::number(i) + ".htm\r\n";
    ASSERT_TRUE(putFile(file("urls.txt"), text));
    ASSERT_EQ(importUrlFile(file("urls.txt"), crawl, prompter).added, 50);
    // Still zero although the rows are in: the announcement waits for the event loop.
    EXPECT_EQ(inserted.count(), 0);

    QCoreApplication::processEvents();
    ASSERT_EQ(inserted.count(), 1);
    // The signal's arguments are parent, first and last. The old row holds index 0, so the 50 new
    // ones span 1 to 50.
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 50);
    // A reset would make an attached view drop its selection and current row.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(state.pending().rowCount(), 51);
}

// A missing file counts as an empty one, not as an error. Whether Continue and the URL page come
// on depends on the pending rows, not on the file: they do so in the third case, where a row was
// left from before.
TEST_F(UrlImportTest, NothingToImport)
{
    const struct
    {
        const char *name;
        bool exists;
        bool pendingBefore;
    } cases[] = {
        {"empty file", true, false},
        {"missing file", false, false},
        {"empty file, rows pending from before", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        state.pending().clear();
        if (c.pendingBefore)
            state.pending().append(crawlRow("http://a.example/x.htm2"));
        // The cases share one fixture, so each starts with these off and a foreign folder; a value
        // left by the case before could otherwise pass for a result.
        crawl.setContinueEnabled(false);
        state.settings().setUrlPageShown(false);
        state.settings().setLastFolder("/elsewhere/");
        prompter.messages.clear();
        const QString path = file(c.exists ? "empty.txt" : "missing.txt");
        if (c.exists) {
            ASSERT_TRUE(putFile(path, ""));
        }

        const ImportResult result = importUrlFile(path, crawl, prompter);
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(prompter.messages, QStringList{NothingToImport});
        EXPECT_EQ(crawl.continueEnabled(), c.pendingBefore);
        EXPECT_EQ(state.settings().urlPageShown(), c.pendingBefore);
        // The folder is remembered even when the file gave nothing.
        EXPECT_EQ(state.settings().lastFolder(), dir.path() + "/");
        EXPECT_FALSE(QFile::exists(file("missing.txt"))); // no file is made
    }
}

// A file with a line in it is not an empty file: the summary appears with its one invalid line,
// not the message that there is nothing to import. With no row pending, Continue has nothing to
// work on and stays off.
TEST_F(UrlImportTest, OnlyInvalidLinesShowTheSummaryButNoContinue)
{
    ASSERT_TRUE(putFile(file("junk.txt"), "junk\r\n"));
    importUrlFile(file("junk.txt"), crawl, prompter);
    EXPECT_EQ(prompter.messages, QStringList{summary(0, 0, 1)});
    EXPECT_FALSE(crawl.continueEnabled());
    EXPECT_FALSE(state.settings().urlPageShown());
}

TEST_F(UrlImportTest, UnreadableFileNamesItAndChangesNothing)
{
    // A folder under the file's name exists but can't be read as a file, whatever the user's
    // rights, so it gives the error that a missing file does not.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.txt"));
    state.pending().append(crawlRow("http://a.example/x.htm2"));
    state.settings().setLastFolder("/elsewhere/");
    const ImportResult result = importUrlFile(file("folder.txt"), crawl, prompter);
    EXPECT_FALSE(result.ok());
    // Must hold before messages[0] is used below.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(QDir::toNativeSeparators(file("folder.txt"))));
    EXPECT_EQ(prompter.messages[0], result.error);
    EXPECT_EQ(shownRows(state.pending()), QStringList{"http://a.example/x.htm2"});
    EXPECT_EQ(state.settings().lastFolder(), "/elsewhere/");
    // Off despite the pending row, unlike an empty file with rows pending: a failed read stops
    // before any of the follow-up steps.
    EXPECT_FALSE(crawl.continueEnabled());
    EXPECT_FALSE(state.settings().urlPageShown());
}

// Opens the dialog three times: cancelled, with a file chosen, and cancelled again just to see
// which folder it starts in.
TEST_F(UrlImportTest, CommandUsesTheOpenDialogAndItsFolderNextTime)
{
    state.settings().setLastFolder("/start/");
    // Nothing is chosen yet, so the command returns false, shows no message and keeps the last
    // folder.
    EXPECT_FALSE(importUrlListCommand(crawl, chooser, prompter)); // cancelled
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(state.settings().lastFolder(), "/start/");

    ASSERT_TRUE(QDir(dir.path()).mkdir("in"));
    ASSERT_TRUE(putFile(file("in/urls.txt"), "http://a.example/\r\n"));
    chooser.chosen = file("in/urls.txt");
    EXPECT_TRUE(importUrlListCommand(crawl, chooser, prompter));
    EXPECT_EQ(shownRows(state.pending()), QStringList{"http://a.example/"});
    chooser.chosen.reset();
    importUrlListCommand(crawl, chooser, prompter);

    ASSERT_EQ(chooser.shown.size(), 3);
    const FileChoice &first = chooser.shown[0];
    EXPECT_EQ(first.action, FileChoice::Open);
    EXPECT_EQ(first.title, "Trawlmark");
    EXPECT_EQ(first.initialFolder, "/start/");
    EXPECT_EQ(first.filter, "txtfile (*.txt)|*.txt");
    EXPECT_EQ(first.fileName, "");
    EXPECT_EQ(first.defaultSuffix, ".txt");
    EXPECT_EQ(first.flags, 0x80006u);
    // The second dialog's import stored its file's folder, with a closing slash, and the third
    // starts there instead of in "/start/".
    EXPECT_EQ(chooser.shown[2].initialFolder, file("in") + "/");
}

// Export, then import into a cleared state: the URLs come back as they were visited, without
// the depths the export leaves out.
TEST_F(UrlImportTest, ExportedUrlsComeBackUnchanged)
{
    state.visited().setRows(
        QList<UrlRow>{bareRow("http://a.example/"), crawlRow("http://a.example/x.htm2"),
                      crawlRow("https://b.example/y.htm5"), bareRow("http://a.example/item/123")});
    // Taken without depths: the crawled rows x.htm2 and y.htm5 give x.htm and y.htm, while the
    // bare /item/123 keeps its digits.
    const QStringList urls = state.visited().rows();
    ASSERT_TRUE(writeListFile(file("urls.txt"), urls));
    // With the visited list still filled, all four URLs would count as duplicates and none would
    // be added.
    clearResults(state);
    const ImportResult result = importUrlFile(file("urls.txt"), crawl, prompter);
    EXPECT_EQ(result.added, 4);
    EXPECT_EQ(state.pending().rows(), urls);
    EXPECT_EQ(shownRows(state.pending()), urls);
    // And they stay through the state file, where a directed crawl keeps a URL ending in a
    // digit with the depth it is crawled at.
    ASSERT_TRUE(state.saved.directed);
    ASSERT_TRUE(writeStateFile(file("imxpt.dll"), state));
    SearchState restored;
    restoreStateFile(file("imxpt.dll"), restored, "/prog");
    EXPECT_EQ(restored.pending().rows(), urls);
    // Of the four, only /item/123 ends in a digit, so it alone comes back with a depth, 1; the
    // others end in a slash or in .htm.
    const std::optional<int> depths[] = {std::nullopt, std::nullopt, std::nullopt, 1};
    for (qsizetype i = 0; i < restored.pending().size(); ++i)
        EXPECT_EQ(restored.pending().depthAt(i), depths[i]) << i;
}
