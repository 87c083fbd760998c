#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "headless/runmailtrawl.h"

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
        // 乙 is D2 D2 in GBK; 乂 is 81 41 ("A" as second byte).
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
