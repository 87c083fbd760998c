#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "headless/runmailtrawl.h"
#include "mailtrawl/engine/rowlist.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/headless/filescan.h"

namespace {

using trawl::test::ProcessResult;

ProcessResult mailtrawl(const QStringList &arguments, const QByteArray &input = {})
{
    return trawl::test::runMailtrawl(arguments, input);
}

QByteArray encoded(const char *charset, const QString &text)
{
    QStringEncoder encoder(charset);
    return encoder.encode(text);
}

// Pages in the three encodings our users meet, each with a trap: a character whose second
// byte looks like an address character, right before an address.
class HeadlessScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // 乙 is D2 D2 in GBK; 乂 is 81 56 ("V" as second byte).
        write("utf8.htm",
              QStringLiteral("<meta charset=\"utf-8\"><p>联系我们：info@utf8.example.cn。"
                             "乂sales@Utf8.example.cn</p>")
                  .toUtf8());
        write("gbk.htm", "<meta charset=gb2312><p>" +
                             encoded("GB18030", QStringLiteral("联系：乂bob@gbk.example.com，"
                                                               "webmaster@gbk.example.com。")) +
                             "</p>");
        // A4 40 is the Big5 character for "one": its second byte is "@".
        write("big5.htm", "<meta charset=big5><p>" + encoded("Big5", QStringLiteral("聯絡")) +
                              "\xa4@mary@big5.example.tw</p>");
    }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    void write(const char *name, const QByteArray &bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList pages() const { return {path("utf8.htm"), path("gbk.htm"), path("big5.htm")}; }

    QTemporaryDir dir;
};

} // namespace

TEST_F(HeadlessScan, PrintsAddressesOfEveryEncodingInListOrder)
{
    const ProcessResult run = mailtrawl(QStringList{"--scan"} + pages());
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.out.toStdString(), "info@utf8.example.cn\n"
                                     "sales@Utf8.example.cn\n"
                                     "bob@gbk.example.com\n"
                                     "webmaster@gbk.example.com\n"
                                     "mary@big5.example.tw\n");
    EXPECT_TRUE(run.err.contains("addresses 5, duplicates 0, rejected 0")) << run.err.constData();
}

TEST_F(HeadlessScan, AppliesTheFourFilters)
{
    const struct
    {
        const char *option;
        const char *text;
        QByteArray out;
        const char *summary;
    } cases[] = {
        {"--only-domains", ".cn .tw",
         "info@utf8.example.cn\nsales@Utf8.example.cn\nmary@big5.example.tw\n",
         "addresses 3, duplicates 0, rejected 2"},
        {"--exclude-domains", "example.com",
         "info@utf8.example.cn\nsales@Utf8.example.cn\n"
         "mary@big5.example.tw\n",
         "rejected 2"},
        {"--only-names", "info sales", "info@utf8.example.cn\nsales@Utf8.example.cn\n",
         "rejected 3"},
        {"--exclude-names", "webmaster bob",
         "info@utf8.example.cn\nsales@Utf8.example.cn\n"
         "mary@big5.example.tw\n",
         "rejected 2"},
        {"--only-domains", "   ", "", "addresses 0, duplicates 0, rejected 5"},
    };
    for (const auto &c : cases) {
        const ProcessResult run = mailtrawl(QStringList{"--scan", c.option, c.text} + pages());
        EXPECT_EQ(run.status, 0) << c.option;
        EXPECT_EQ(run.out.toStdString(), c.out.toStdString()) << c.option << " " << c.text;
        EXPECT_TRUE(run.err.contains(c.summary)) << c.option << ": " << run.err.constData();
    }
}

TEST_F(HeadlessScan, UnreadableFileIsNamedAndTheRestIsScanned)
{
    const QString missing = path("missing.htm");
    const ProcessResult run = mailtrawl({"--scan", missing, path("gbk.htm"), dir.path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(missing.toUtf8())) << run.err.constData();
    EXPECT_TRUE(run.err.contains(dir.path().toUtf8())) << run.err.constData();
    EXPECT_EQ(run.out, "bob@gbk.example.com\nwebmaster@gbk.example.com\n");
}

TEST_F(HeadlessScan, ReadsStandardInputAndWritesOutputFile)
{
    const QString out = path("found.txt");
    const ProcessResult run = mailtrawl({"--scan", "-", path("gbk.htm"), "--output", out},
                                        "Mail bob@gbk.example.com or x@stdin.example.org.");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.isEmpty());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              "bob@gbk.example.com\nx@stdin.example.org\nwebmaster@gbk.example.com\n");
    EXPECT_TRUE(run.err.contains("addresses 3, duplicates 1, rejected 0")) << run.err.constData();
}

namespace {

// What the file scan found, as mailtrawl --scan prints it: the addresses, one a line, and the
// counters.
struct ScanResult
{
    bool read = false;
    QByteArray out;
    QString summary;
};

// The file scan of mailtrawl --scan, in this process, in blocks of the given size (0: its own).
ScanResult scanInBlocks(qsizetype blockBytes, const QString &path)
{
    using trawl::SearchState;
    SearchState state;
    state.zeroCounts();
    trawl::cli::FileScanner scanner(
        [&state](QByteArrayView page, QByteArrayView contentType) {
            state.scanPageForAddresses(page, contentType);
        },
        blockBytes > 0 ? blockBytes : trawl::cli::FileScanner::DefaultBlockSize);
    ScanResult result;
    QString error;
    result.read = scanner.scan(path, error);
    const trawl::RowList &found = state.addresses();
    for (qsizetype i = 0; i < found.size(); ++i)
        result.out += found.at(i).toUtf8() + '\n';
    result.summary = QStringLiteral("addresses %1, duplicates %2, rejected %3")
                         .arg(state.counterText(trawl::Counter::Addresses),
                              state.counterText(trawl::Counter::Duplicates),
                              state.counterText(trawl::Counter::Rejected));
    return result;
}

// The same with input on standard input, read from a pipe as from a shell's.
ScanResult scanStandardInputInBlocks(qsizetype blockBytes, const QByteArray &input)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    // The inputs are small: the pipe holds them whole, so no reader need run yet.
    const bool written =
        ::write(pipeFds[1], input.constData(), size_t(input.size())) == ssize_t(input.size());
    ::close(pipeFds[1]);
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(pipeFds[0], STDIN_FILENO);
    ::close(pipeFds[0]);
    ScanResult result = scanInBlocks(blockBytes, QStringLiteral("-"));
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    if (!written)
        result.read = false;
    return result;
}

// Blocks of one byte put every byte of a page at a block's end; blocks of three read a
// character or an escape sequence in pieces; 0 reads a short page whole.
constexpr qsizetype smallBlocks[] = {1, 3, 0};

} // namespace

// Whatever the blocks, each address is found once, as in the file read whole: the scan
// never ends a stretch inside an address, next to the "%" or "+" before one, or inside a
// legacy character or an escape sequence.
TEST_F(HeadlessScan, AddressesAcrossBlocksAreFoundOnceAsInTheWholeFile)
{
    // 乂 is 81 56 in GBK: the "V" is half a character, unless the file is read as UTF-8.
    const QByteArray gbkTrap =
        encoded("GB18030", QStringLiteral("联系：乂sales@gbk.example.com，乂bob@gbk.example.com"));
    const struct
    {
        const char *name;
        QByteArray page;
        const char *out;
        const char *summary;
    } cases[] = {
        {"repeated", "x a@b.com y a@b.com z a@b.com", "a@b.com\n",
         "addresses 1, duplicates 2, rejected 0"},
        {"escaped local part", "%6A%6F@x.org c@d.org", "c@d.org\n",
         "addresses 1, duplicates 0, rejected 1"},
        {"plus between", "c@d.org+e@f.org", "c@d.org\ne@f.org\n",
         "addresses 2, duplicates 0, rejected 0"},
        {"dot, dash and plus in the name", "Write to first.last-name+tag@example.org.",
         "first.last-name+tag@example.org\n", "addresses 1, duplicates 0, rejected 0"},
        {"percent between", "g@h.com%i@j.com", "g@h.com\n", "addresses 1, duplicates 0"},
        {"references", "x sales&#64;example.com &#32;a&period;b&commat;x.org o&#x40;ex.org",
         "sales@example.com\na.b@x.org\no@ex.org\n", "addresses 3, duplicates 0, rejected 0"},
        {"mailto escapes", "<a href=\"mailto:orders%40example.com?cc=a%2Bb%40example.com\">",
         "orders@example.com\na+b@example.com\n", "addresses 2, duplicates 0, rejected 0"},
        {"dropped candidates", "a@b.example logo@2x.png ok@fine.org", "ok@fine.org\n",
         "addresses 1, duplicates 0, rejected 2"},
        {"domain case", "Support@AcmeTools.co.uk Support@acmetools.co.uk support@acmetools.co.uk",
         "Support@AcmeTools.co.uk\nsupport@acmetools.co.uk\n",
         "addresses 2, duplicates 1, rejected 0"},
        {"two at signs", "k@l.com@m.org n@o.net", "k@l.com\nn@o.net\n", "addresses 2"},
        {"full stop", "Mail info@example.com.\n", "info@example.com\n", "addresses 1"},
        {"gbk trap", "<meta charset=gbk><p>" + gbkTrap + "</p>",
         "sales@gbk.example.com\nbob@gbk.example.com\n", "addresses 2"},
        // A4 40 is the Big5 character for "one": its second byte is "@".
        {"big5 trap",
         "<meta charset=big5><p>" + encoded("Big5", QStringLiteral("聯絡")) +
             "\xa4@mary@big5.example.tw \xa4@\xa4@</p>",
         "mary@big5.example.tw\n", "addresses 1"},
        // Decoded whole, a block at a time: escape sequences fall across blocks.
        {"iso-2022-jp",
         "<meta charset=iso-2022-jp>" +
             encoded("ISO-2022-JP",
                     QStringLiteral("連絡先：taro@example.jp、花子hanako@example.jp。")),
         "taro@example.jp\nhanako@example.jp\n", "addresses 2"},
        // A file that declares its set keeps it, whatever its text mentions.
        {"declared, utf-8 at the end", "<meta charset=gbk><p>" + gbkTrap + "</p><!-- UTF-8 -->",
         "sales@gbk.example.com\nbob@gbk.example.com\n", "addresses 2"},
        // One that declares none is UTF-8 once "utf-8" stands anywhere, wherever the blocks
        // cut it: read as GB18030, the "s" after the first character would join it.
        {"undeclared, utf-8 at the end",
         QStringLiteral("<p>乂sales@utf8.example.cn</p><!-- UTF-8 -->").toUtf8(),
         "sales@utf8.example.cn\n", "addresses 1"},
    };
    for (const auto &c : cases) {
        write("case.htm", c.page);
        for (const qsizetype block : smallBlocks) {
            const ScanResult run = scanInBlocks(block, path("case.htm"));
            EXPECT_TRUE(run.read) << c.name << ", blocks of " << block;
            EXPECT_EQ(run.out.toStdString(), c.out) << c.name << ", blocks of " << block;
            EXPECT_TRUE(run.summary.contains(QLatin1String(c.summary)))
                << c.name << ", blocks of " << block << ": " << run.summary.toStdString();
        }
    }
}

// Standard input cannot be read twice: when its first block does not settle the character
// set, it is kept aside for the scan.
TEST_F(HeadlessScan, StandardInputStreamsInBlocks)
{
    const QByteArray utf8 = QStringLiteral("<meta charset=utf-8>联系 info@utf8.example.cn，"
                                           "乂sales@utf8.example.cn info@utf8.example.cn")
                                .toUtf8();
    QFile gbk(path("gbk.htm"));
    ASSERT_TRUE(gbk.open(QIODevice::ReadOnly));
    const QByteArray gbkPage = gbk.readAll();
    const struct
    {
        const char *name;
        QByteArray input;
        const char *out;
        const char *summary;
    } cases[] = {
        {"settled by the first block", utf8, "info@utf8.example.cn\nsales@utf8.example.cn\n",
         "addresses 2, duplicates 1, rejected 0"},
        {"kept aside", gbkPage, "bob@gbk.example.com\nwebmaster@gbk.example.com\n",
         "addresses 2, duplicates 0, rejected 0"},
        {"declared, utf-8 late", gbkPage + " utf-8",
         "bob@gbk.example.com\nwebmaster@gbk.example.com\n",
         "addresses 2, duplicates 0, rejected 0"},
        {"undeclared, settled late",
         QStringLiteral("<p>乂sales@utf8.example.cn</p>").toUtf8() + QByteArray(64, ' ') + " utf-8",
         "sales@utf8.example.cn\n", "addresses 1, duplicates 0, rejected 0"},
    };
    for (const auto &c : cases) {
        for (const qsizetype block : {qsizetype(4), qsizetype(7), qsizetype(0)}) {
            const ScanResult run = scanStandardInputInBlocks(block, c.input);
            EXPECT_TRUE(run.read) << c.name << ", blocks of " << block;
            EXPECT_EQ(run.out.toStdString(), c.out) << c.name << ", blocks of " << block;
            EXPECT_TRUE(run.summary.contains(QLatin1String(c.summary)))
                << c.name << ", blocks of " << block << ": " << run.summary.toStdString();
        }
    }
}

TEST_F(HeadlessScan, EmptyInputsAndAFileOfExactlyOneBlock)
{
    write("empty.htm", "");
    for (const ProcessResult &run :
         {mailtrawl({"--scan", path("empty.htm")}), mailtrawl({"--scan", "-"})}) {
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains("addresses 0, duplicates 0, rejected 0"))
            << run.err.constData();
    }
    for (const ScanResult &run :
         {scanInBlocks(3, path("empty.htm")), scanStandardInputInBlocks(3, {})}) {
        EXPECT_TRUE(run.read);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(run.summary, QStringLiteral("addresses 0, duplicates 0, rejected 0"));
    }

    // The file's last byte ends an address: no cut byte follows it in the block, nor another
    // block.
    const QByteArray page = "to a@b.com or c@d.org";
    write("one.htm", page);
    for (const qsizetype block : {page.size() - 1, page.size(), page.size() + 1}) {
        const ScanResult run = scanInBlocks(block, path("one.htm"));
        EXPECT_EQ(run.out, "a@b.com\nc@d.org\n") << "blocks of " << block;
    }
}

TEST(HeadlessCommandLine, HelpVersionAndMistakes)
{
    const ProcessResult help = mailtrawl({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("--scan"));
    EXPECT_TRUE(help.out.contains("--only-domains"));

    const ProcessResult version = mailtrawl({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("Trawlmark ")) << version.out.constData();

    EXPECT_EQ(mailtrawl({"--scan"}).status, 2);
    EXPECT_EQ(mailtrawl({"--no-such-option"}).status, 2);
    const ProcessResult unwritable =
        mailtrawl({"--scan", "-", "--output", "/nonexistent-dir/x.txt"}, "a@b.cd");
    EXPECT_NE(unwritable.status, 0);
    EXPECT_TRUE(unwritable.err.contains("/nonexistent-dir/x.txt"));
}

TEST_F(HeadlessScan, OutputToAPipeWritesIntoItAndLeavesItAPipe)
{
    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray read;
    std::thread reader([&] {
        QFile file(fifo);
        if (file.open(QIODevice::ReadOnly))
            read = file.readAll();
    });
    const ProcessResult run = mailtrawl({"--scan", path("gbk.htm"), "--output", fifo});
    reader.join();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read, "bob@gbk.example.com\nwebmaster@gbk.example.com\n");
    EXPECT_FALSE(QFileInfo(fifo).isFile());
}
