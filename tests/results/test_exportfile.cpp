#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/exportfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace trawl;

namespace {

const QDateTime Noon(QDate(2026, 12, 18), QTime(12, 0, 5), QTimeZone::utc());

// A state whose addresses came from awkward pages: commas, quotes, line breaks, non-ASCII.
struct AwkwardPages
{
    AwkwardPages()
    {
        state.beginSearchRecord(QStringLiteral("café, \"quoted\" search"));
        scan("<p>a@b.com</p>", QStringLiteral("https://b.com/list?x=1,2&y=\"z\""), 1);
        scan("<p>c@d.org a@b.com</p>", QStringLiteral("https://d.org/münchen/über"), 3);
        scan("<p>e@f.net</p>", QStringLiteral("file name\nwith a break.txt"), std::nullopt);
        state.addresses().append(QStringLiteral("imported@g.com")); // no known source
    }
    void scan(const char *page, const QString &source, std::optional<int> depth)
    {
        state.scanPageForAddresses(page, "text/html", {source, depth, Noon});
    }

    SearchState state;
};

// The header goes first, then one record per address in the order of the state's list. For JSON
// Lines the header has to be empty, or the count of five pieces in the test below would not hold.
QByteArray exported(const SearchState &state, ExportFormat format)
{
    const AddressExport writer(format);
    QByteArray out = writer.header();
    for (qsizetype i = 0; i < state.addresses().size(); ++i) {
        const QString address = state.addresses().at(i);
        writer.append(out, address, state.provenance(address));
    }
    return out;
}

// What Python's reader makes of bytes: the rows of the CSV, or the objects of the JSON Lines,
// printed back as JSON.
QByteArray readWithPython(const char *program, const QByteArray &input)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(program)});
    if (!python.waitForStarted(10000))
        return "python3 did not start";
    python.write(input);
    // The Python programs read their input to its end before they print, so without this close
    // they would wait until the timeout and be killed.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000))
        python.kill();
    return python.readAllStandardOutput() + python.readAllStandardError();
}

} // namespace

TEST(AddressExport, CsvQuotesWhatItMustAndPythonReadsItBack)
{
    const AwkwardPages pages;
    const QByteArray csv = exported(pages.state, ExportFormat::Csv);
    const QByteArray rows =
        readWithPython("import csv, io, json, sys\n"
                       "text = sys.stdin.buffer.read().decode('utf-8')\n"
                       "print(json.dumps(list(csv.reader(io.StringIO(text, newline=''))), "
                       "ensure_ascii=False))\n",
                       csv);
    // In a raw string \n and \" stay two characters, which is how JSON escapes them in Python's
    // output. The last "\n" stands outside the raw strings and is the line end that print adds.
    const QByteArray expected =
        R"([["address", "page", "depth", "found_at", "search", "pages"], )"
        R"(["a@b.com", "https://b.com/list?x=1,2&y=\"z\"", "1", "2026-12-18T12:00:05Z", )"
        R"("café, \"quoted\" search", "2"], )"
        R"(["c@d.org", "https://d.org/münchen/über", "3", "2026-12-18T12:00:05Z", )"
        R"("café, \"quoted\" search", "1"], )"
        R"(["e@f.net", "file name\nwith a break.txt", "", "2026-12-18T12:00:05Z", )"
        R"("café, \"quoted\" search", "1"], )"
        R"(["imported@g.com", "", "", "", "", ""]])"
        "\n";
    EXPECT_EQ(rows, expected);
    // Records end with CR LF, as RFC 4180 has them.
    EXPECT_TRUE(csv.startsWith("address,page,depth,found_at,search,pages\r\n"));
    EXPECT_TRUE(csv.endsWith("imported@g.com,,,,,\r\n"));
}

TEST(AddressExport, JsonLinesHoldOneObjectPerAddress)
{
    const AwkwardPages pages;
    const QByteArray lines = exported(pages.state, ExportFormat::Jsonl);
    // Splitting at line ends works because the break inside "file name\nwith a break.txt" is
    // escaped within its record; written raw, it would make a sixth piece.
    const QList<QByteArray> records = lines.split('\n');
    ASSERT_EQ(records.size(), 5); // four records and the empty text after the last end
    EXPECT_TRUE(records.last().isEmpty());
    QJsonParseError error;
    const QJsonObject first = QJsonDocument::fromJson(records[0], &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(first.value("address").toString(), "a@b.com");
    EXPECT_EQ(first.value("page").toString(), "https://b.com/list?x=1,2&y=\"z\"");
    EXPECT_EQ(first.value("depth").toInt(), 1);
    EXPECT_EQ(first.value("found_at").toString(), "2026-12-18T12:00:05Z");
    EXPECT_EQ(first.value("search").toString(), QStringLiteral("café, \"quoted\" search"));
    EXPECT_EQ(first.value("pages").toInt(), 2);
    const QJsonObject scanned = QJsonDocument::fromJson(records[2]).object();
    // A key that is absent reads as undefined, not null, so isNull() also proves that the key was
    // written.
    EXPECT_TRUE(scanned.value("depth").isNull());
    const QJsonObject unknown = QJsonDocument::fromJson(records[3]).object();
    EXPECT_EQ(unknown.value("address").toString(), "imported@g.com");
    for (const char *field : {"page", "depth", "found_at", "search", "pages"})
        EXPECT_TRUE(unknown.value(field).isNull()) << field;
    // Python's json reads every line too.
    EXPECT_EQ(readWithPython("import json, sys\n"
                             "print(sum(1 for line in sys.stdin if json.loads(line)))\n",
                             lines),
              "4\n");
}

TEST(AddressExport, FormatsByNameAndByWord)
{
    // A format that was asked for wins over the file name. Otherwise the suffix decides, so
    // out.CSV gives CSV in spite of its capitals, and a name without a suffix gives text.
    const struct
    {
        const char *path;
        std::optional<ExportFormat> asked;
        ExportFormat format;
    } cases[] = {
        {"out.txt", std::nullopt, ExportFormat::Text},
        {"out", std::nullopt, ExportFormat::Text},
        {"out.CSV", std::nullopt, ExportFormat::Csv},
        {"out.jsonl", std::nullopt, ExportFormat::Jsonl},
        {"out.csv", ExportFormat::Jsonl, ExportFormat::Jsonl},
        {"-", ExportFormat::Csv, ExportFormat::Csv},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exportFormatFor(QString::fromLatin1(c.path), c.asked), c.format) << c.path;
    EXPECT_EQ(parseExportFormat(u"CSV"), ExportFormat::Csv);
    EXPECT_EQ(parseExportFormat(u"jsonl"), ExportFormat::Jsonl);
    EXPECT_EQ(parseExportFormat(u"text"), ExportFormat::Text);
    // An unknown word gives no value rather than falling back to text.
    EXPECT_EQ(parseExportFormat(u"xml"), std::nullopt);
}

// A cell that a spreadsheet would take for a formula starts with an apostrophe; a cell that
// starts otherwise is written as it is, and quoting still holds.
TEST(AddressExport, CsvCellsThatWouldBeFormulasAreDefused)
{
    const struct
    {
        const char *value;
        QByteArray cell;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
        {" =x", " =x"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(c.value)), c.cell) << c.value;
}

// Control characters that a server sent in its words reach the --failed file written out, so
// that the file shown on a terminal neither moves the cursor nor retitles the window.
TEST(FailedPages, ControlCharactersAreWrittenOut)
{
    FailedPage page;
    page.url = QStringLiteral("https://a.example/\x1b[31mred");
    page.outcome = {FetchFailure::Http4xx, 404, QStringLiteral("Not\x1b]0;owned\x07 Found\r\x7f")};
    page.time = Noon;
    const QStringList lines = failedPageLines({page});
    ASSERT_EQ(lines.size(), 1);
    const QString &line = lines.first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("https://a.example/\\x1b[31mred\t")))
        << qPrintable(line);
    EXPECT_TRUE(line.contains(QStringLiteral("HTTP 404 Not\\x1b]0;owned\\x07 Found\\x0d\\x7f")))
        << qPrintable(line);
    EXPECT_EQ(line.count(u'\t'), 2);
    for (const QChar c : line)
        EXPECT_TRUE(c == u'\t' || c.unicode() >= 0x20) << int(c.unicode());
}
