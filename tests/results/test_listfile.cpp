/*
 * Checks how lists of found addresses and visited URLs are sorted and turned into files. The plain
 * functions come first, tested with tables of input and expected result, and the sort is also
 * compared with a slower reference on generated rows. The Save, Export and Sort commands then run
 * through a fixture in which a fake chooser supplies the file name and a prompter records the
 * messages. These act on one shared SearchState, which holds the rows and the last folder used.
 * Written files are read back as bytes from a temporary directory, and failed writes must leave
 * what stood there before.
 */
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/listfile.h"
#include "results/resultfakes.h"
#include "support/rowtexts.h"

#include <QCollator>
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using trawl::test::bareRow;
using trawl::test::crawlRow;
using trawl::test::shownRows;

using namespace trawl;
using namespace trawl::test;

TEST(ListFileText, OneLinePerRowEachEndedByCrLf)
{
    // No rows give no bytes, not a lone line end, while an empty row still counts as a line: {"",
    // "end"} becomes "\r\nend\r\n". The Chinese address is spelled out in UTF-8 bytes, which pins
    // the encoding of the file itself.
    const struct
    {
        QStringList rows;
        QByteArray text;
    } cases[] = {
        {{}, ""},
        {{"a@b.com"}, "a@b.com\r\n"},
        {{"http://a.example/x.htm3", "http://b.example/"},
         "http://a.example/x.htm3\r\nhttp://b.example/\r\n"},
        {{"", "end"}, "\r\nend\r\n"},
        {{QStringLiteral("用户@例子.中国")},
         "\xE7\x94\xA8\xE6\x88\xB7@\xE4\xBE\x8B\xE5\xAD\x90."
         "\xE4\xB8\xAD\xE5\x9B\xBD\r\n"},
        {{"two\nlines"}, "two lines\r\n"}, // a row stays one line
    };
    for (const auto &c : cases)
        EXPECT_EQ(listFileText(c.rows), c.text) << c.rows.join('|').toStdString();
}

TEST(ListFileNames, TxtIsAppendedUnlessTheNameEndsInItExactly)
{
    // The ending decides, not the presence of an extension, so a .csv name gets .txt behind it. A
    // name that is nothing but ".txt" already passes.
    const struct
    {
        const char *chosen;
        const char *written;
    } cases[] = {
        {"/d/list", "/d/list.txt"},
        {"/d/list.txt", "/d/list.txt"},
        {"/d/list.csv", "/d/list.csv.txt"},
        {"/d/LIST.TXT", "/d/LIST.TXT.txt"}, // the test minds letter case
        {"/d/list.txt.bak", "/d/list.txt.bak.txt"},
        {"/d/.txt", "/d/.txt"},
        {"/d/邮件列表.txt", "/d/邮件列表.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withTxtExtension(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.written));
}

TEST(ListFileNames, ChosenFolderEndsWithTheSeparator)
{
    EXPECT_EQ(chosenFolder("/data/lists/list.txt"), "/data/lists/");
    EXPECT_EQ(chosenFolder("/list.txt"), "/");
    // The path is cleaned before the name is cut off: "/data/x/.." folds to "/data", so no ".."
    // reaches the remembered folder.
    EXPECT_EQ(chosenFolder("/data/x/../list.txt"), "/data/");
}

TEST(SortRows, CaseInsensitiveInTheLocaleKeepingEveryRow)
{
    // Rows that differ in case alone count as equal and stay in input order, and duplicates are
    // kept. In the last case the two a-rows come first, a before A as they arrived, then B before
    // b for the same reason.
    const struct
    {
        QStringList rows;
        QStringList sorted;
    } cases[] = {
        {{}, {}},
        {{"b@x.com", "B@x.com", "a@x.com"}, {"a@x.com", "b@x.com", "B@x.com"}},
        {{"Bob@x.com", "alice@x.com"}, {"alice@x.com", "Bob@x.com"}},
        {{"c@x", "a@x", "c@x", "a@x"}, {"a@x", "a@x", "c@x", "c@x"}},
        {{"B@x", "a@x", "A@x", "b@x"}, {"a@x", "A@x", "B@x", "b@x"}}, // equals keep their order
    };
    // The table must hold in each of these locales, the C locale included, so the result for plain
    // ASCII addresses does not depend on the user's language.
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        for (const auto &c : cases) {
            QStringList rows = c.rows;
            sortRows(rows, locale);
            EXPECT_EQ(rows, c.sorted)
                << locale.name().toStdString() << ": " << c.rows.join(' ').toStdString();
        }
    }
}

TEST(SortRows, FollowsTheLocaleForLettersBeyondAscii)
{
    // Ä has a higher code than z, so a comparison by character code would put it last. German
    // collation places it beside a, with the unaccented word first.
    QStringList rows{"zeta@x", "Äpfel@x", "apfel@x"};
    sortRows(rows, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(rows, (QStringList{"apfel@x", "Äpfel@x", "zeta@x"}));
}

namespace {

// What sortRows must give: a stable sort by QCollator::compare, one comparison at a time.
QStringList collatorOrder(QStringList rows, const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The strict "less than 0" leaves equal rows unordered, and the stable sort then keeps them as
    // they came. With "<= 0" the comparison would not be a valid ordering.
    std::stable_sort(rows.begin(), rows.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    return rows;
}

// Addresses of every printable ASCII character, mixed case, often the same row in another case
// (rows the collator calls equal), with empty rows and rows beyond ASCII among them: letters
// with accents, Chinese, the Kelvin sign (equal to K), a long s, a control character.
QStringList randomRows(int count, unsigned seed)
{
    // The generator's output is fixed by the C++ standard, so a seed gives the same rows on each
    // run and a failure can be repeated.
    std::mt19937 random(seed);
    // Gives 0 to n - 1. The caller must pass n above 0, since the remainder by zero is undefined.
    const auto pick = [&random](int n) {
        return int(random() % unsigned(n));
    };
    // A few letters in both cases plus punctuation, so that many rows share a beginning and differ
    // late, or in case or punctuation alone.
    const QString common = QStringLiteral("aAbBzZ09._-@+");
    const QStringList beyond{"ä", "Ä", "é", "ß", "中", "文", "\u212A", "\u017F", "\u0001", "\t"};
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        // The emptiness test has to come first: with no earlier row there is nothing to repeat,
        // and pick(0) would divide by zero.
        if (!rows.isEmpty() && pick(8) == 0) {
            // An earlier row again, its case changed here and there.
            QString row = rows.at(pick(int(rows.size())));
            for (QChar &c : row) {
                if (pick(2) == 0)
                    c = c.isUpper() ? c.toLower() : c.toUpper();
            }
            rows << row;
            continue;
        }
        QString row;
        // One row in fifty starts empty, the others have 1 to 14 characters.
        const int length = pick(50) == 0 ? 0 : 1 + pick(14);
        for (int k = 0; k < length; ++k) {
            // About a third of the characters come from the whole printable range: 0x20 plus 0 to
            // 0x5e runs from the space to the tilde at 0x7e.
            if (pick(3) == 0)
                row += QChar(char16_t(0x20 + pick(0x5f)));
            else
                row += common.at(pick(int(common.size())));
        }
        // The + 1 allows insertion behind the last character. A row of 3 has positions 0 to 3, and
        // an empty row still has position 0.
        if (pick(20) == 0)
            row.insert(pick(int(row.size()) + 1), beyond.at(pick(int(beyond.size()))));
        rows << row;
    }
    return rows;
}

} // namespace

// The order of one comparison at a time, whichever way the rows are sorted: rows of ASCII
// alone, rows beyond it, and enough rows to be sorted on two threads.
TEST(SortRows, SameOrderAsTheCollatorComparingEachPair)
{
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::Chinese, QLocale::China),
                               QLocale(QLocale::German, QLocale::Germany)};
    // Each size has its own seed, and the generator starts afresh per call, so every locale sorts
    // the same rows.
    const struct
    {
        int count;
        unsigned seed;
    } sets[] = {{300, 1}, {3000, 2}, {25000, 3}};
    for (const QLocale &locale : locales) {
        for (const auto &set : sets) {
            SCOPED_TRACE(locale.name().toStdString() + " " + std::to_string(set.count));
            const QStringList rows = randomRows(set.count, set.seed);
            const QStringList expected = collatorOrder(rows, locale);
            QStringList sorted = rows;
            sortRows(sorted, locale);
            EXPECT_EQ(sorted, expected);

            // The list model goes through a sort of its own entry point, which must agree with
            // sortRows row for row.
            RowList list;
            list.setRows(rows);
            sortAddresses(list, locale);
            EXPECT_EQ(list.rows(), expected);
        }
    }
}

TEST(SortRows, AddressListKeepsItsRowsAndTheirIndex)
{
    SearchState state;
    state.zeroCounts();
    for (const char *row : {"c@x.com", "A@x.com", "b@x.com", "a@x.com", "c@x.com"})
        state.addresses().append(QString::fromLatin1(row));
    sortAddresses(state.addresses(), QLocale(QLocale::English));
    EXPECT_EQ(state.addresses().rows(),
              (QStringList{"A@x.com", "a@x.com", "b@x.com", "c@x.com", "c@x.com"}));
    // The duplicate index still answers: a later search must not add a@x.com again.
    EXPECT_TRUE(state.addresses().contains("a@x.com"));
    state.scanPageForAddresses("a@x.com d@x.com");
    EXPECT_EQ(state.addresses().rows().last(), "d@x.com");
    EXPECT_EQ(state.addresses().size(), 6);
}

namespace {

// The Save and Export commands with a dialog whose answer each test sets.
class ListCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folder is stored with its trailing slash, the same form chosenFolder gives.
        state.settings().setLastFolder(dir.path() + "/");
    }

    QString file(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    SearchState state;
    FakeChooser chooser;
    RecordingPrompter prompter;
    // Must stay below the three members it is built from, since members are initialised in the
    // order they are declared.
    ListFileCommands commands{state, chooser, prompter};
};

using Outcome = ListFileCommands::Outcome;

} // namespace

TEST_F(ListCommandsTest, EmptyListSaysSoAndShowsNoDialog)
{
    // Both lists are empty here. Each command has its own message, and the emptiness is found
    // before the chooser is asked.
    EXPECT_EQ(commands.saveAddressList(), Outcome::NothingToWrite);
    EXPECT_EQ(commands.exportUrlList(), Outcome::NothingToWrite);
    EXPECT_EQ(prompter.messages, (QStringList{QStringLiteral("没有可供导出的电子邮件地址！"),
                                              QStringLiteral("没有可供导出的网址！")}));
    EXPECT_TRUE(chooser.shown.isEmpty());
}

TEST_F(ListCommandsTest, DialogSettingsOfSaveAndExport)
{
    // Each list needs a row, or the command would return before its dialog. The chooser has no
    // answer set, so both commands end as cancelled, but what they asked for is still recorded.
    state.addresses().append("a@b.com");
    state.visited().append("http://a.example/");
    commands.saveAddressList();
    commands.exportUrlList();
    ASSERT_EQ(chooser.shown.size(), 2);
    const QString proposed[] = {QStringLiteral("邮件列表.txt"), QStringLiteral("网址列表.txt")};
    for (int i = 0; i < 2; ++i) {
        const FileChoice &c = chooser.shown[i];
        EXPECT_EQ(c.action, FileChoice::Save);
        EXPECT_EQ(c.title, "Trawlmark");
        EXPECT_EQ(c.initialFolder, dir.path() + "/");
        // Save also offers the table with each address's source page.
        EXPECT_EQ(c.filter, i == 0 ? "txtfile (*.txt)|*.txt|CSV 表格（含来源网页）(*.csv)|*.csv"
                                   : "txtfile (*.txt)|*.txt");
        EXPECT_EQ(c.fileName, proposed[i]);
        EXPECT_EQ(c.defaultSuffix, ".txt");
        EXPECT_EQ(c.flags, 0x80006u);
    }
}

TEST_F(ListCommandsTest, CancelWritesNothingAndKeepsTheFolder)
{
    state.addresses().append("a@b.com");
    // A folder other than the fixture's, so that an overwritten setting would show. The chooser's
    // answer is left unset, which stands for Cancel.
    state.settings().setLastFolder("/somewhere/");
    EXPECT_EQ(commands.saveAddressList(), Outcome::Cancelled);
    EXPECT_EQ(state.settings().lastFolder(), "/somewhere/");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(ListCommandsTest, SaveWritesEveryAddressAndRemembersTheFolder)
{
    // The target lies in a subfolder, so the remembered folder must differ from the one SetUp
    // stored.
    QDir(dir.path()).mkdir("out");
    for (const char *row : {"a@b.com", "C@d.org", "e@f.net"})
        state.addresses().append(QString::fromLatin1(row));
    chooser.chosen = file("out/mail");
    EXPECT_EQ(commands.saveAddressList(), Outcome::Written);
    EXPECT_EQ(fileBytes(file("out/mail.txt")), "a@b.com\r\nC@d.org\r\ne@f.net\r\n");
    EXPECT_EQ(state.settings().lastFolder(), file("out") + "/");
    EXPECT_TRUE(prompter.messages.isEmpty()); // no message after a save

    // The next dialog opens there.
    commands.exportUrlList();
    // The export just before found no URLs and showed no dialog. With one row the next call
    // reaches the chooser, which still answers out/mail, so mail.txt is replaced; its contents
    // have been checked by then.
    state.visited().append("http://a.example/");
    commands.exportUrlList();
    EXPECT_EQ(chooser.shown.last().initialFolder, file("out") + "/");
}

// Save writes the CSV table when its filter is picked or the name ends in ".csv", and the
// text list otherwise, whatever else the name says.
TEST_F(ListCommandsTest, SaveWritesTheTableByFilterOrName)
{
    // The record is begun before the scan, so that the address found belongs to this search: its
    // text fills the table's search column.
    state.beginSearchRecord(QStringLiteral("acme"));
    // Page, depth and time are given by hand, which makes the table the same on each run. The time
    // is in UTC and is written with a Z.
    state.scanPageForAddresses("<p>a@b.com</p>", "text/html",
                               {QStringLiteral("https://b.com/x"), 2,
                                QDateTime(QDate(2026, 12, 18), QTime(9, 30), QTimeZone::utc())});
    const QByteArray table = "address,page,depth,found_at,search,pages\r\n"
                             "a@b.com,https://b.com/x,2,2026-12-18T09:30:00Z,acme,1\r\n";
    // t1 gets .csv from the filter, and t3.csv does not get it twice. t2.CSV becomes a table
    // although the text filter is picked, and keeps its capitals. t5.csv.bak merely contains .csv,
    // so it is written as text.
    const struct
    {
        const char *chosen;
        int filter;
        const char *written;
        QByteArray bytes;
    } cases[] = {
        {"t1", CsvFilterIndex, "t1.csv", table},
        {"t2.CSV", 1, "t2.CSV", table},
        {"t3.csv", CsvFilterIndex, "t3.csv", table},
        {"t4", 1, "t4.txt", "a@b.com\r\n"},
        {"t5.csv.bak", 1, "t5.csv.bak.txt", "a@b.com\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        chooser.chosen = file(QString::fromLatin1(c.chosen));
        chooser.chosenFilter = c.filter;
        EXPECT_EQ(commands.saveAddressList(), Outcome::Written);
        EXPECT_EQ(fileBytes(file(QString::fromLatin1(c.written))), c.bytes);
    }
}

// The export holds the URLs alone: a depth is no part of a URL, though the list shows it.
TEST_F(ListCommandsTest, ExportWritesUrlsWithoutDepthsAndReplacesTheExtendedName)
{
    state.visited().append("http://a.example/");
    // crawlRow takes the final digit as the depth: "x.htm2" is x.htm at depth 2 and "p/13" is p/1
    // at depth 3. bareRow leaves item/123 whole, so its 3 must survive the export.
    state.visited().append(crawlRow("http://a.example/x.htm2"));
    state.visited().append(crawlRow("http://a.example/p/13"));
    state.visited().append(bareRow("http://a.example/item/123"));
    ASSERT_TRUE(putFile(file("urls.csv.txt"), "old contents that are longer\r\n"));
    // Unlike Save, Export has no table form, so .csv is an ordinary part of the name and the file
    // becomes urls.csv.txt.
    chooser.chosen = file("urls.csv");
    EXPECT_EQ(commands.exportUrlList(), Outcome::Written);
    EXPECT_EQ(fileBytes(file("urls.csv.txt")),
              "http://a.example/\r\nhttp://a.example/x.htm\r\nhttp://a.example/p/1\r\n"
              "http://a.example/item/123\r\n");
    EXPECT_FALSE(QFile::exists(file("urls.csv")));
    EXPECT_EQ(shownRows(state.visited()), // the list is unchanged
              (QStringList{"http://a.example/", "http://a.example/x.htm2", "http://a.example/p/13",
                           "http://a.example/item/123"}));
}

TEST_F(ListCommandsTest, FailedWriteIsReportedAndChangesNothing)
{
    state.addresses().append("a@b.com");
    // A folder of that name stops the write whatever rights the user running the test has.
    QDir(dir.path()).mkdir("taken.txt"); // a folder where the file would go
    chooser.chosen = file("taken.txt");
    QStringList failed;
    // Connected without a receiver object, the lambda runs directly when the signal is emitted, so
    // the message is there once the command returns.
    QObject::connect(&commands, &ListFileCommands::writeFailed,
                     [&failed](const QString &message) { failed << message; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(commands.saveAddressList(), Outcome::Failed);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(failed.size(), 1);
    const QString message = failed.at(0);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(file("taken.txt"))));
    EXPECT_NE(printed.find(message.toStdString()), std::string::npos);
    EXPECT_EQ(state.addresses().rows(), QStringList{"a@b.com"});
    EXPECT_TRUE(QFileInfo(file("taken.txt")).isDir());
}

// A write that fails part-way (past the file size limit, which binds root as well) leaves the
// earlier file whole.
TEST_F(ListCommandsTest, FailedWriteLeavesTheEarlierFile)
{
    const QString target = file("mail.txt");
    ASSERT_TRUE(writeListFile(target, {"old@x.com"}));
    QStringList rows;
    // The shortest row takes 19 bytes with its line end, so the text is over 95,000 bytes, far
    // past the limit set below.
    for (int i = 0; i < 5000; ++i)
        rows << QStringLiteral("user%1@example.com").arg(i);
    QString error;
    bool written = true;
    {
        // The limit ends with this block, before the results are examined.
        FileSizeLimit limit(4096);
        written = writeListFile(target, rows, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(target), "old@x.com\r\n");
    // Hidden files are listed too, so a temporary file left behind by the failed write would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"mail.txt"});
}

TEST_F(ListCommandsTest, SortCommandOrdersTheAddressList)
{
    commands.sortAddressList(); // empty: nothing, no message
    EXPECT_TRUE(prompter.messages.isEmpty());
    for (const char *row : {"b@x.com", "a@x.com"})
        state.addresses().append(QString::fromLatin1(row));
    commands.sortAddressList();
    EXPECT_EQ(state.addresses().rows(), (QStringList{"a@x.com", "b@x.com"}));
}
