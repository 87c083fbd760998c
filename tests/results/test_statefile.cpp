#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/statefile.h"
#include "results/resultfakes.h"
#include "support/manualclock.h"
#include "support/rowtexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using trawl::test::crawlRow;
using trawl::test::shownRows;

using namespace trawl;
using namespace trawl::test;

namespace {

// Handed to the restore as the folder to fall back on when the file holds none.
const QString ProgramDir = QStringLiteral("/opt/trawlmark/bin");

// The rows of a list with their depths apart, so that a URL ending in a digit and a depth
// are told from each other.
QString rowsWithDepths(const RowList &list)
{
    QStringList rows;
    // A row x.htm at depth 2 shows as "x.htm @2", whereas a URL that itself ends in 2 shows as
    // "x.htm2". Joined text as in the file could not tell them apart.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const std::optional<int> depth = list.depthAt(i);
        rows << list.at(i) + (depth ? " @" + QString::number(*depth) : QString());
    }
    return rows.join(u'|');
}

QString savedPositionText(const SearchState &state)
{
    // An absent position has its own word, so it is not mistaken for position 0.
    return state.saved.mainPosition ? QString::number(*state.saved.mainPosition)
                                    : QStringLiteral("none");
}

// Every value the state file keeps, labelled, so a difference names its line.
QStringList snapshot(const SearchState &state)
{
    // The values are read through the state's accessors, not from the file text, so a comparison
    // of two snapshots tests what the restored state really holds.
    const Settings &s = state.settings();
    QStringList values{
        "language=" + QString::number(s.languageIndex()),
        "country=" + QString::number(s.countryIndex()),
        "savedPosition=" + savedPositionText(state),
        QStringLiteral("savedDirected=") + (state.saved.directed ? "True" : "False"),
        QStringLiteral("urlPage=") + (s.urlPageShown() ? "True" : "False"),
        QStringLiteral("filterPage=") + (s.filterPageShown() ? "True" : "False"),
        "keyword=" + s.keyword(),
        "extra=" + s.extraKeyword(),
        "startUrl=" + s.startUrl(),
        "staySite=" + QString::number(s.staySite()),
        "timeout=" + QString::number(s.timeoutSeconds()),
        "depth=" + QString::number(s.depth()),
        "parallel=" + QString::number(s.parallelFetches()),
    };
    for (int box = 0; box < 4; ++box)
        values << "filter" + QString::number(box) + "=" + s.filterText(box);
    // The counter's text is taken, not its number, so a counter without a value stays distinct
    // from one that is 0.
    for (int i = 0; i < CounterCount; ++i)
        values << "counter" + QString::number(i) + "=" + state.counterText(Counter(i));
    values << "pending=" + rowsWithDepths(state.pending())
           << "visited=" + rowsWithDepths(state.visited())
           << "addresses=" + state.addresses().rows().join(u'|') << "lastFolder=" + s.lastFolder();
    return values;
}

// A state with something in every value and every list, none of them at its default.
void fill(SearchState &state)
{
    Settings &s = state.settings();
    s.setLanguageIndex(3);
    s.setCountryIndex(4);
    // Directed search first, then the main position.
    state.saved = {true, 200};
    s.setUrlPageShown(false); // the page shown now, not the mode of the last search
    s.setFilterPageShown(true);
    s.setKeyword(QStringLiteral("关键字"));
    s.setExtraKeyword(QStringLiteral("extra"));
    s.setStartUrl(QStringLiteral("http://start.example/"));
    s.setStaySite(true);
    s.setTimeoutSeconds(40);
    s.setDepth(7);
    s.setParallelFetches(50); // the caption is the number of fetches
    const char *filters[] = {"com .cn", "spam", "info", "noreply"};
    for (int box = 0; box < 4; ++box)
        s.setFilterText(box, QString::fromUtf8(filters[box]));
    // The counters are set on their own and do not match the lists: pending is counted as 3, but
    // two rows are added below. This shows that the file carries the counts as such.
    const qint64 counts[] = {5, 2, 3, 7, 1, 0};
    for (int i = 0; i < 6; ++i)
        state.setCount(Counter(i), counts[i]);
    // Start, tick and elapsed time are three separate values in the file. They are chosen to agree
    // here, 08:00 plus 600 seconds being 08:10.
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    state.setStartTime(start);
    state.setTickTime(start.addSecs(600));
    state.setElapsedSeconds(600);
    state.pending().append(crawlRow(QStringLiteral("http://p.example/a.htm2")));
    state.pending().append(QStringLiteral("http://p.example/b"));
    state.visited().append(crawlRow(QStringLiteral("http://v.example/1")));
    state.addresses().append(QStringLiteral("a@x.com"));
    state.addresses().append(QStringLiteral("B@y.org"));
    s.setLastFolder(QStringLiteral("/home/u/lists/"));
}

// The file fill() gives, line by line.
const QStringList FilledLines{
    " 3 ", " 4 ", " 200 ", "True", "True", "关键字", "extra", "http://start.example/", " 1 ", "40",
    "7", "50", "com .cn", "spam", "info", "noreply", "5", "2", "3", "7", "1", "0",
    "2026-01-01 08:00:00", "2026-01-01 08:10:00", "600 秒",
    // pending, visited, addresses
    "http://p.example/a.htm2", "http://p.example/b", "end", "http://v.example/1", "end", "a@x.com",
    "B@y.org", "end", "/home/u/lists/"};

QByteArray crlfText(const QStringList &lines)
{
    // Every line gets a line end, the last one too.
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + "\r\n";
    return text;
}

mode_t fileMode(const QString &path)
{
    // The keyword struct is needed because a function has the same name.
    struct stat info
    {
    };
    // The mask drops the file type and keeps the permission bits. A failed call gives 0, which
    // matches none of the modes the tests expect.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Each test gets its own empty directory, so no state file exists until the test puts one there,
// and a state with its initial values.
class StateFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath(QStringLiteral("imxpt.dll")); }

    QTemporaryDir dir;
    SearchState state;
};

} // namespace

TEST_F(StateFileTest, EmptyStateIsTwentyFiveValuesThreeEndsAndTheFolder)
{
    // Numbers such as the language index carry a blank on each side, while captions such as the
    // timeout stand bare. Empty lists still write their "end", which gives 25 + 3 + 1 = 29 lines.
    const QStringList lines{" 0 ", " 0 ", " 0 ", "False", "False", "", "", "http://",
                            " 0 ", "20",  "5",   "30",    "",      "", "", "",
                            "",    "",    "",    "",      "",      "", "", "",
                            "",    "end", "end", "end",   ""};
    ASSERT_EQ(lines.size(), 29);
    EXPECT_EQ(stateFileText(state), crlfText(lines));
}

TEST_F(StateFileTest, ValuesAreWrittenInTheirForms)
{
    // A number from 0 up has a blank in front and behind. In a negative one the minus sign takes
    // the place of the first blank, as in "-1 ".
    struct Case
    {
        std::optional<qint64> savedPosition;
        bool directed;
        int language;
        const char *line1;
        const char *line3;
    };
    // A paging that was over is kept as the number it always was: -20 after a directed crawl,
    // -50 after a keyword search.
    const Case cases[] = {
        {5, false, 0, " 0 ", " 5 "},
        {std::nullopt, false, -1, "-1 ", "-50 "},
        {std::nullopt, true, 35, " 35 ", "-20 "},
        {32767, false, 12, " 12 ", " 32767 "},
        {70000, true, 12, " 12 ", " 70000 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line3);
        state.saved = {c.directed, c.savedPosition};
        state.settings().setLanguageIndex(c.language);
        // Splitting at the line feed leaves the carriage return on each piece, which is why the
        // expected lines end in one.
        const QList<QByteArray> lines = stateFileText(state).split('\n');
        EXPECT_EQ(lines.at(0), QByteArray(c.line1) + '\r');
        EXPECT_EQ(lines.at(2), QByteArray(c.line3) + '\r');
        EXPECT_EQ(lines.at(3), QByteArray(c.directed ? "True" : "False") + '\r');
    }
}

TEST_F(StateFileTest, FilledStateWritesEveryLineAsItStands)
{
    fill(state);
    EXPECT_EQ(stateFileText(state), crlfText(FilledLines));
}

TEST_F(StateFileTest, RoundTripKeepsEveryValue)
{
    fill(state);
    QString error;
    ASSERT_TRUE(writeStateFile(path(), state, &error)) << error.toStdString();
    // The file must hold exactly the text stateFileText gives, with nothing added on the way to
    // disk.
    EXPECT_EQ(fileBytes(path()), stateFileText(state));

    SearchState restored;
    EXPECT_EQ(restoreStateFile(path(), restored, ProgramDir), StateRestore::Restored);
    QStringList expected = snapshot(state);
    // Line 4 also shows or hides the start-URL page.
    expected.replace(expected.indexOf("urlPage=False"), "urlPage=True");
    EXPECT_EQ(snapshot(restored), expected);
}

// A URL row is kept as its URL and its depth digit. A directed crawl reads a final digit back
// as the depth, except on the start URL; a URL without a depth that ends in a digit is kept
// with depth 1, the level it is crawled at, so that no digit of its own is taken away. A
// keyword search reads every row as a whole URL.
TEST_F(StateFileTest, UrlRowsKeepTheirUrlsAndDepths)
{
    // Ends in a digit on purpose, to test the exception for the start URL.
    const QString startUrl = QStringLiteral("http://s.example/start2");
    // Just one final digit is split off: "p/110" is p/11 at depth 0 and "p/11" is p/1 at depth 1.
    // The item/123 row without a depth is written as 1231 in a directed crawl, so reading it back
    // removes the added 1 and not the 3.
    const struct
    {
        bool directed;
        const char *url;
        std::optional<int> depth;
        const char *line;
        std::optional<int> depthRead;
    } cases[] = {
        {true, "http://a.example/x.htm", 3, "http://a.example/x.htm3", 3},
        {true, "http://a.example/p/1", 1, "http://a.example/p/11", 1},
        {true, "http://a.example/p/11", 0, "http://a.example/p/110", 0},
        {true, "http://a.example/b", std::nullopt, "http://a.example/b", std::nullopt},
        {true, "http://a.example/item/123", std::nullopt, "http://a.example/item/1231", 1},
        {true, "http://s.example/start2", std::nullopt, "http://s.example/start2", std::nullopt},
        {false, "http://a.example/item/123", std::nullopt, "http://a.example/item/123",
         std::nullopt},
        {false, "http://s.example/start2", std::nullopt, "http://s.example/start2", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.directed ? "directed " : "keywords ") + c.line);
        SearchState saved;
        saved.saved.directed = c.directed;
        saved.settings().setStartUrl(startUrl);
        // The same row goes into both lists, because the rule for the final digit must hold in
        // each.
        saved.pending().append(QString::fromUtf8(c.url), c.depth);
        saved.visited().append(QString::fromUtf8(c.url), c.depth);
        const QList<QByteArray> lines = stateFileText(saved).split('\n');
        // Index 25 follows the 25 values. With one pending row, index 26 is that list's "end" and
        // 27 the first visited row.
        EXPECT_EQ(lines.at(25), QByteArray(c.line) + '\r'); // pending
        EXPECT_EQ(lines.at(27), QByteArray(c.line) + '\r'); // visited

        ASSERT_TRUE(writeStateFile(path(), saved));
        SearchState restored;
        restoreStateFile(path(), restored, ProgramDir);
        // The line has room for the URL and a depth digit but not for how the visit ended, so that
        // comes back as unknown.
        for (const RowList *list : {&restored.pending(), &restored.visited()}) {
            ASSERT_EQ(list->size(), 1);
            EXPECT_EQ(list->at(0), QString::fromUtf8(c.url));
            EXPECT_EQ(list->depthAt(0), c.depthRead);
            EXPECT_EQ(list->endAt(0), VisitEnd::Unknown);
        }
    }
}

TEST_F(StateFileTest, LineBreaksInsideAValueDoNotShiftTheLinesAfterIt)
{
    fill(state);
    state.settings().setKeyword(QStringLiteral("two\nlines"));
    // Each break character becomes one blank, so "\r\n" leaves two blanks in the restored row,
    // where the lone "\n" of the keyword leaves one.
    state.pending().append(QStringLiteral("http://p.example/c\r\nd"));
    ASSERT_TRUE(writeStateFile(path(), state));
    SearchState restored;
    restoreStateFile(path(), restored, ProgramDir);
    EXPECT_EQ(restored.settings().keyword(), "two lines");
    EXPECT_EQ(shownRows(restored.pending()).last(), "http://p.example/c  d");
    // The folder is on the last line, so it would come out wrong if a break had added a line
    // anywhere above it.
    EXPECT_EQ(restored.settings().lastFolder(), "/home/u/lists/");
}

TEST_F(StateFileTest, MissingFileGivesTheDefaultsWithBothSelectorsOnTheirFirstEntry)
{
    // The state is filled first, so a value the restore forgot to reset would show up against the
    // fresh state.
    fill(state);
    EXPECT_EQ(restoreStateFile(path(), state, ProgramDir), StateRestore::Missing);
    SearchState fresh;
    EXPECT_EQ(snapshot(state), snapshot(fresh));
    // Both selectors stand at 0 here. An empty file that does exist gives -1 instead, as the test
    // of short files shows.
    EXPECT_EQ(state.settings().languageIndex(), 0);
    EXPECT_EQ(state.settings().countryIndex(), 0);
    EXPECT_EQ(state.settings().startUrl(), "http://");
    EXPECT_EQ(state.settings().lastFolder(), ""); // the dialogs open in the platform's default
}

// Whatever a view showed before, it sees each list replaced once, not emptied and refilled.
TEST_F(StateFileTest, RestoreReachesAViewAsOneResetPerList)
{
    // The order matters: the first round writes the file that the second round removes.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "restored" : "missing");
        if (present)
            ASSERT_TRUE(putFile(path(), crlfText(FilledLines)));
        else
            ASSERT_TRUE(QFile::remove(path()));
        SearchState restored;
        fill(restored);
        // Delivers the notifications for the rows fill() added. Left waiting, they could arrive
        // after the spies are attached and be counted as the restore's.
        restored.flushNotifications();
        // A signal spy cannot be copied or moved, so the vectors hold pointers.
        std::vector<std::unique_ptr<QSignalSpy>> resets, insertions;
        const std::array<RowList *, 3> lists{&restored.addresses(), &restored.pending(),
                                             &restored.visited()};
        for (RowList *list : lists) {
            resets.push_back(std::make_unique<QSignalSpy>(list, &QAbstractItemModel::modelReset));
            insertions.push_back(
                std::make_unique<QSignalSpy>(list, &QAbstractItemModel::rowsInserted));
        }
        restoreStateFile(path(), restored, ProgramDir);
        // Gives queued notifications their turn before they are counted.
        QCoreApplication::processEvents();
        for (size_t i = 0; i < lists.size(); ++i) {
            EXPECT_EQ(resets[i]->count(), 1) << i;
            EXPECT_EQ(insertions[i]->count(), 0) << i;
            // The row count a view asks for must agree with the rows the list holds.
            EXPECT_EQ(lists[i]->rowCount(), lists[i]->size()) << i;
        }
    }
}

// A file cut after its first n lines, read into a state that held other values: what was
// read is taken, everything later keeps the value the window is created with, and the text is
// known to be cut (restoreStateFile then keeps such a file aside) unless only the folder line,
// which may be empty, is missing.
TEST_F(StateFileTest, ShortFileKeepsTheDesignValuesOfWhatIsMissing)
{
    struct Case
    {
        int lines;
        int language, country;
        qint64 savedPage;
        const char *keyword;
        const char *pending, *visited, *addresses;
        const char *lastFolder;
    };
    const char *P = "http://p.example/a.htm2|http://p.example/b";
    const Case cases[] = {
        {0, -1, -1, 0, "", "", "", "", nullptr},
        {1, 3, -1, 0, "", "", "", "", nullptr},
        {3, 3, 4, 200, "", "", "", "", nullptr},
        {25, 3, 4, 200, "关键字", "", "", "", nullptr},
        {26, 3, 4, 200, "关键字", "http://p.example/a.htm2", "", "", nullptr},
        {27, 3, 4, 200, "关键字", P, "", "", nullptr},
        {32, 3, 4, 200, "关键字", P, "http://v.example/1", "a@x.com|B@y.org", nullptr},
        {33, 3, 4, 200, "关键字", P, "http://v.example/1", "a@x.com|B@y.org", nullptr},
        {34, 3, 4, 200, "关键字", P, "http://v.example/1", "a@x.com|B@y.org", "/home/u/lists/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        SearchState restored;
        fill(restored);
        restored.settings().setKeyword("left over");
        EXPECT_EQ(readStateText(crlfText(FilledLines.first(c.lines)), restored, ProgramDir),
                  c.lines >= 33 ? StateShape::Whole : StateShape::Cut);
        const Settings &s = restored.settings();
        EXPECT_EQ(s.languageIndex(), c.language);
        EXPECT_EQ(s.countryIndex(), c.country);
        EXPECT_EQ(restored.saved.mainPosition, c.savedPage);
        EXPECT_EQ(s.keyword(), QString::fromUtf8(c.keyword));
        EXPECT_EQ(shownRows(restored.pending()).join(u'|'), QString::fromUtf8(c.pending));
        EXPECT_EQ(shownRows(restored.visited()).join(u'|'), QString::fromUtf8(c.visited));
        EXPECT_EQ(restored.addresses().rows().join(u'|'), QString::fromUtf8(c.addresses));
        EXPECT_EQ(s.lastFolder(), c.lastFolder ? QString::fromUtf8(c.lastFolder) : ProgramDir);
        if (c.lines < 25) {
            EXPECT_EQ(restored.counterText(Counter::StartTime), "");
        }
        if (c.lines < 12) {
            EXPECT_EQ(s.startUrl(), "http://");
            EXPECT_EQ(s.parallelFetches(), 30);
        }
    }
}

TEST_F(StateFileTest, LastLineWithoutLineEndIsRead)
{
    QByteArray text = crlfText(FilledLines);
    // Takes off the final CRLF, so the folder line ends with the file.
    text.chop(2);
    ASSERT_TRUE(putFile(path(), text));
    restoreStateFile(path(), state, ProgramDir);
    EXPECT_EQ(state.settings().lastFolder(), "/home/u/lists/");
}

TEST_F(StateFileTest, EmptyFolderLineGivesTheProgramFolder)
{
    QStringList lines = FilledLines;
    // The line is present but empty, which must count the same as a file that ends before it.
    lines.last() = "";
    ASSERT_TRUE(putFile(path(), crlfText(lines)));
    restoreStateFile(path(), state, ProgramDir);
    EXPECT_EQ(state.settings().lastFolder(), ProgramDir);
}

// One line of the filled file replaced: a value that cannot be read or applied is skipped,
// its target keeps the value the window is created with, and the lines after it are read.
TEST_F(StateFileTest, DamagedValueIsSkippedAndReadingGoesOn)
{
    using Get = QString (*)(const SearchState &);
    const Get language = [](const SearchState &s) {
        return QString::number(s.settings().languageIndex());
    };
    const Get country = [](const SearchState &s) {
        return QString::number(s.settings().countryIndex());
    };
    const Get savedPage = [](const SearchState &s) {
        return savedPositionText(s);
    };
    const Get urlMode = [](const SearchState &s) {
        return QString("%1/%2").arg(int(s.saved.directed)).arg(int(s.settings().urlPageShown()));
    };
    const Get staySite = [](const SearchState &s) {
        return QString::number(s.settings().staySite());
    };
    const Get timeout = [](const SearchState &s) {
        return QString::number(s.settings().timeoutSeconds());
    };
    const Get depth = [](const SearchState &s) {
        return QString::number(s.settings().depth());
    };
    const Get parallel = [](const SearchState &s) {
        return QString::number(s.settings().parallelFetches());
    };
    const Get lists = [](const SearchState &s) {
        return QString("%1;%2;%3")
            .arg(s.pending().size())
            .arg(s.visited().size())
            .arg(s.addresses().size());
    };
    struct Case
    {
        int line; // 1-based
        const char *text;
        Get get;
        const char *expected;
    };
    const Case cases[] = {
        {1, "abc", language, "-1"},
        {1, "abc", country, "4"},
        {1, "36", language, "-1"}, // the language list has 36 entries
        {1, "35", language, "35"},
        {1, "-1 ", language, "-1"},
        {1, "-2", language, "-1"},
        {1, "  7  ", language, "7"},
        {1, "7", language, "7"},
        {1, "", language, "-1"},
        {2, "33", country, "-1"}, // the country list has 33
        {2, "32", country, "32"},
        {3, "x", savedPage, "0"},
        {3, "x", urlMode, "1/1"},
        {3, "-20 ", savedPage, "none"}, // below 0: the paging was over
        {3, "1e3", savedPage, "0"},
        {4, "Yes", urlMode, "0/0"},
        {4, "False", urlMode, "0/0"},
        {4, "true", urlMode, "1/1"},
        {9, "2", staySite, "0"},
        {9, "one", staySite, "0"},
        // A caption is taken when it stands for a value the setting may hold.
        {10, "25", timeout, "25"},
        {10, "", timeout, "20"},
        {10, "60", timeout, "20"},
        {10, "9", timeout, "20"},
        {11, "9", depth, "9"},
        {11, "0", depth, "5"},
        {11, "10", depth, "5"},
        // The parallel caption is the number of fetches in flight, 1 to 64.
        {12, "20", parallel, "20"},
        {12, "35", parallel, "35"},
        {12, "64", parallel, "64"},
        {12, "65", parallel, "30"},
        {12, "0", parallel, "30"},
        {26, "end", lists, "0;1;1"}, // a row reading "end" ends its list early
        {28, "END", lists, "4;2;1"}, // "end" is compared exactly
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("line %1 = [%2]").arg(c.line).arg(c.text).toStdString());
        QStringList lines = FilledLines;
        lines[c.line - 1] = QString::fromUtf8(c.text);
        SearchState restored;
        // Read as the text of the file: restoreStateFile keeps a file aside whose number or
        // truth-value lines hold something else.
        readStateText(crlfText(lines), restored, ProgramDir);
        EXPECT_EQ(c.get(restored), QString::fromUtf8(c.expected));
        if (c.line < 25) {
            EXPECT_EQ(restored.settings().lastFolder(), "/home/u/lists/");
        }
    }
}

// A counter read back without a number (or a time) holds no value: it shows nothing, is
// written back empty, and the counting that follows starts from 0.
TEST_F(StateFileTest, CounterWithoutNumberIsReadAsEmptyAndCountsFromZero)
{
    QStringList lines = FilledLines;
    lines[17] = "n/a";        // visited URLs
    lines[20] = "abc";        // duplicates
    lines[21] = "";           // rejected
    lines[22] = "08:00 to 9"; // start time
    lines[24] = " 42 ";       // elapsed: the unit may be missing
    ASSERT_TRUE(putFile(path(), crlfText(lines)));
    ASSERT_EQ(restoreStateFile(path(), state, ProgramDir), StateRestore::Restored);
    EXPECT_EQ(state.counterText(Counter::VisitedUrls), "");
    EXPECT_EQ(state.counterText(Counter::Duplicates), "");
    EXPECT_FALSE(state.hasValue(Counter::StartTime));
    // The tick time is on the line after the damaged start time and is still read.
    EXPECT_EQ(state.counterText(Counter::TickTime), "2026-01-01 08:10:00");
    EXPECT_EQ(state.elapsedSeconds(), 42);
    EXPECT_EQ(state.count(Counter::PendingUrls), 3);
    // Saving does not bring the unreadable texts back: those four lines are written empty, and the
    // elapsed time regains its unit.
    for (const int line : {17, 20, 21, 22})
        lines[line] = "";
    lines[24] = QStringLiteral("42 秒");
    EXPECT_EQ(stateFileText(state), crlfText(lines));

    // The filters read back demand "info" in the name and a "com" or ".cn" ending.
    state.scanPageForAddresses("info@x.com info@x.com bob@x.com");
    EXPECT_EQ(state.counterText(Counter::Duplicates), "1");
    EXPECT_EQ(state.counterText(Counter::Rejected), "1");
    EXPECT_EQ(state.counterText(Counter::Addresses), "3");
    // Counting goes by the rows held, not by the numbers in the file. Two restored pending rows
    // and this one make 3, though the file already said 3, and the total of 7 read from the file
    // gives way to 3 as well.
    state.queueRow(crawlRow("http://p.example/c.htm2"));
    EXPECT_EQ(state.counterText(Counter::PendingUrls), "3");
    EXPECT_EQ(state.counterText(Counter::AllUrls), "3");
}

TEST_F(StateFileTest, LineFeedEndsAndByteOrderMarkReadAlike)
{
    SearchState expected;
    ASSERT_TRUE(putFile(path(), crlfText(FilledLines)));
    restoreStateFile(path(), expected, ProgramDir);

    QByteArray lf = crlfText(FilledLines);
    lf.replace("\r\n", "\n");
    // If the byte order mark stayed on the first line, the language number there could not be read
    // and the snapshots would differ.
    for (const QByteArray &text : {lf, "\xEF\xBB\xBF" + crlfText(FilledLines)}) {
        ASSERT_TRUE(putFile(path(), text));
        SearchState restored;
        restoreStateFile(path(), restored, ProgramDir);
        EXPECT_EQ(snapshot(restored), snapshot(expected));
    }
}

TEST_F(StateFileTest, FileThatCannotBeReadGivesTheDefaultsAndSaysWhy)
{
    // A folder in the file's place exists but cannot be read as a file, whoever runs the test. The
    // result must be told apart from a missing file.
    ASSERT_TRUE(QDir().mkdir(path()));
    fill(state);
    QString error;
    EXPECT_EQ(restoreStateFile(path(), state, ProgramDir, &error), StateRestore::Unreadable);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path())));
    SearchState fresh;
    EXPECT_EQ(snapshot(state), snapshot(fresh));
}

TEST_F(StateFileTest, StateFileIsForItsOwnerOnly)
{
    ASSERT_TRUE(writeStateFile(path(), state));
    EXPECT_EQ(fileMode(path()), mode_t(0600));

    // An older file that others could read loses that at the next save.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
    // Confirms that the wider mode was really set. Otherwise the check after the next save would
    // prove nothing.
    ASSERT_EQ(fileMode(path()), mode_t(0644));
    ASSERT_TRUE(writeStateFile(path(), state));
    EXPECT_EQ(fileMode(path()), mode_t(0600));
}

// A save that fails part-way (a write past the file size limit, as on a full disk; root is
// held to it too) reports the failure and leaves the earlier file whole, with no new file
// left beside it.
TEST_F(StateFileTest, FailedSaveLeavesTheEarlierFile)
{
    fill(state);
    ASSERT_TRUE(writeStateFile(path(), state));
    const QByteArray before = fileBytes(path());

    // The shortest of these rows takes 29 bytes with its depth digit and line end, so the text
    // passes 145,000 bytes and cannot fit under the limit.
    for (int i = 0; i < 5000; ++i)
        state.pending().append(QStringLiteral("http://p.example/page%1.htm").arg(i), 3);
    QString error;
    bool saved = true;
    {
        // The limit applies inside this block and is gone when the files are examined.
        FileSizeLimit limit(4096);
        saved = writeStateFile(path(), state, &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path()))) << error.toStdString();
    EXPECT_EQ(fileBytes(path()), before);
    // Includes hidden files, so a partly written temporary file would be seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"imxpt.dll"});
}

TEST_F(StateFileTest, SaveToAPlaceThatCannotHoldTheFileFails)
{
    const QString notAFolder = dir.filePath("plain");
    ASSERT_TRUE(putFile(notAFolder, "x"));
    ASSERT_TRUE(QDir().mkdir(path()));
    // The first target has a plain file where its folder should be, the second is itself a folder.
    // Neither may be changed by the attempt.
    for (const QString &target : {notAFolder + "/imxpt.dll", path()}) {
        QString error;
        EXPECT_FALSE(writeStateFile(target, state, &error)) << target.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(fileBytes(notAFolder), "x");
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

// The start-up state after a restore, whatever the restored values.
TEST_F(StateFileTest, StartUpStateAndContinueAvailability)
{
    struct Case
    {
        bool pendingRow;
        bool savedUrlMode;
        qint64 savedPage;
        bool continueEnabled;
    };
    // A pending row is enough in either mode. Without one, a keyword search with a position above
    // 0 can go on, as with 100 or 1. Position 0, a paging that was over, or a directed crawl with
    // nothing pending cannot.
    const Case cases[] = {
        {false, false, 0, false},  {true, false, 0, true},    {true, true, 0, true},
        {false, false, 100, true}, {false, true, 100, false}, {false, false, -50, false},
        {false, false, 1, true},   {false, true, -20, false},
    };
    ManualClock clock;
    RecordingPrompter prompter;
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3")
                         .arg(int(c.pendingRow))
                         .arg(int(c.savedUrlMode))
                         .arg(c.savedPage)
                         .toStdString());
        SearchState restored;
        // The job factory returns null pointers, which will do because the test starts no search.
        CrawlEngine crawl(restored, clock, prompter, [] { return std::unique_ptr<PageJob>(); });
        if (c.pendingRow)
            state.pending().append("http://a.example/x.htm");
        // Below 0: the paging was over.
        state.saved = {c.savedUrlMode,
                       c.savedPage < 0 ? std::nullopt : std::optional<qint64>(c.savedPage)};
        // Differs from the default of 30, so finding 6 later proves that it came from the file.
        state.settings().setParallelFetches(6);
        ASSERT_TRUE(writeStateFile(path(), state));
        // The state serves all the cases in turn. Without this, a row added for one case would be
        // written into the next case's file.
        state.pending().clear();

        // Makes the state look like a search under way, so the checks below show that start-up
        // clears it.
        restored.paging.nextPage.fill(300);
        restored.paging.jobRunning.fill(true);
        // Set to the opposite of what is expected, so the check cannot pass on a value that was
        // merely left alone.
        crawl.setContinueEnabled(!c.continueEnabled);
        // The restore comes first, since applyStartupState works out Continue from the restored
        // rows and position.
        restoreStateFile(path(), restored, ProgramDir);
        applyStartupState(crawl);

        EXPECT_EQ(crawl.continueEnabled(), c.continueEnabled);
        EXPECT_EQ(continueAvailableAtStart(restored), c.continueEnabled);
        // The restored parallel-fetch caption is in effect.
        EXPECT_EQ(restored.settings().parallelFetches(), 6);
        EXPECT_TRUE(crawl.allSlotsFree());
        EXPECT_FALSE(restored.paging.pageToCome());
        EXPECT_FALSE(restored.paging.anyJobRunning());
        EXPECT_FALSE(restored.running());
    }
}

TEST_F(StateFileTest, FirstStartHasContinueUnavailable)
{
    ManualClock clock;
    RecordingPrompter prompter;
    CrawlEngine crawl(state, clock, prompter, [] { return std::unique_ptr<PageJob>(); });
    // Starts enabled, so that start-up has to switch it off.
    crawl.setContinueEnabled(true);
    EXPECT_EQ(restoreStateFile(path(), state, ProgramDir), StateRestore::Missing);
    applyStartupState(crawl);
    EXPECT_FALSE(crawl.continueEnabled());
}

namespace {

// Points the user's data folder elsewhere for one test.
class DataHomeTest : public StateFileTest
{
protected:
    void SetUp() override
    {
        // The base SetUp checks the temporary directory, which the new data path below relies on.
        StateFileTest::SetUp();
        m_old = qgetenv("XDG_DATA_HOME");
        // An unset variable and an empty one both read as empty bytes, so whether it was set is
        // kept apart.
        m_had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        // The folder itself is not created here. Making it is left to the code under test.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    }
    // The environment belongs to the whole test process, so later tests would inherit the changed
    // value if it were not put back.
    void TearDown() override
    {
        if (m_had)
            qputenv("XDG_DATA_HOME", m_old);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    QByteArray m_old;
    bool m_had = false;
};

} // namespace

TEST_F(DataHomeTest, StateFileLivesInTheUsersDataFolder)
{
    QString error;
    const QString file = stateFilePath(&error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(file.startsWith(dir.filePath("data") + "/")) << file.toStdString();
    EXPECT_TRUE(file.endsWith("/imxpt.dll"));
    EXPECT_TRUE(QFileInfo(file).dir().exists()); // the folder is made

    fill(state);
    // Saving and loading take no path. The checks on this file show that they use the place
    // stateFilePath named.
    ASSERT_TRUE(saveState(state));
    EXPECT_EQ(fileMode(file), mode_t(0600));
    SearchState restored;
    EXPECT_EQ(loadState(restored), StateRestore::Restored);
    EXPECT_EQ(shownRows(restored.pending()), shownRows(state.pending()));
    EXPECT_EQ(restored.settings().lastFolder(), "/home/u/lists/");
}

TEST_F(DataHomeTest, FailedSaveIsReportedOnStandardError)
{
    ASSERT_TRUE(putFile(dir.filePath("plain"), "x"));
    // Replaces the value from SetUp with a path that runs through a plain file, so the data folder
    // cannot be made. TearDown still puts back the value saved at the beginning.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("plain/data")));
    QString error;
    testing::internal::CaptureStderr();
    const bool saved = saveState(state, &error);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    // The text on standard error must contain the message handed to the caller.
    EXPECT_NE(printed.find(error.toStdString()), std::string::npos) << printed;
}
