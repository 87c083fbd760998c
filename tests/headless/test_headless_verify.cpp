// --verify through the mailtrawl program, against dnsmasq on 127.0.0.1: the columns of CSV and
// JSON Lines, the filters, --dns-server, a crawl, and the answers kept in the history.

#include "crawl/testsite.h"
#include "headless/runmailtrawl.h"
#include "support/dnsserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using trawl::test::LocalDnsServer;
using trawl::test::ProcessResult;
using trawl::test::SilentDnsServer;

// One address of each kind, two at the same domain, one a role account.
const QByteArray Page =
    "<p>info@mx.example.net joe@mx.example.net joe@aonly.example.net sales.eu@nullmx.example.net "
    "ann@missing.example.net bob@v6only.example.net</p>";

class HeadlessVerify : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dns.running()) << m_dns.output().constData();
        m_page = m_dir.filePath(QStringLiteral("page.html"));
        QFile file(m_page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Page);
    }

    ProcessResult run(QStringList arguments, const QString &server = {})
    {
        arguments << QStringLiteral("--dns-server")
                  << (server.isEmpty() ? m_dns.address() : server);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           m_dir.filePath(QStringLiteral("config")));
        return trawl::test::runMailtrawl(arguments, {}, environment);
    }

    ProcessResult scan(QStringList arguments, const QString &server = {})
    {
        return run(QStringList{QStringLiteral("--scan"), QStringLiteral("--verify")} + arguments +
                       QStringList{m_page},
                   server);
    }

    LocalDnsServer m_dns{trawl::test::mailTestRecords()};
    QTemporaryDir m_dir;
    QString m_page;
};

TEST_F(HeadlessVerify, CsvGainsMailDomainAndRoleAfterTheSixColumns)
{
    const ProcessResult result = scan({QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(result.status, 0) << result.err.constData();
    QList<QByteArray> lines = result.out.split('\n');
    ASSERT_EQ(lines.size(), 8) << result.out.constData();
    EXPECT_EQ(lines.at(0), "address,page,depth,found_at,search,pages,mail_domain,role\r");
    const auto marksOf = [&](const QByteArray &address) {
        for (const QByteArray &line : lines) {
            if (line.startsWith(address + ',')) {
                const QList<QByteArray> fields = line.trimmed().split(',');
                return fields.size() == 8 ? fields.at(6) + ' ' + fields.at(7) : QByteArray("?");
            }
        }
        return QByteArray("missing");
    };
    EXPECT_EQ(marksOf("info@mx.example.net"), "yes yes");
    EXPECT_EQ(marksOf("joe@mx.example.net"), "yes no");
    EXPECT_EQ(marksOf("joe@aonly.example.net"), "yes no");
    EXPECT_EQ(marksOf("sales.eu@nullmx.example.net"), "no yes");
    EXPECT_EQ(marksOf("ann@missing.example.net"), "no no");
    EXPECT_EQ(marksOf("bob@v6only.example.net"), "yes no");
    // Two addresses, one question: the domain is asked once.
    EXPECT_EQ(m_dns.questions(QStringLiteral("MX"), QStringLiteral("mx.example.net")), 1);
}

TEST_F(HeadlessVerify, JsonLinesGainBothFields)
{
    const ProcessResult result = scan({QStringLiteral("--format"), QStringLiteral("jsonl")});
    ASSERT_EQ(result.status, 0) << result.err.constData();
    QMap<QString, QString> marks;
    for (const QByteArray &line : result.out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(record.size(), 8) << line.constData();
        marks.insert(record.value(QStringLiteral("address")).toString(),
                     record.value(QStringLiteral("mail_domain")).toString() + u' ' +
                         record.value(QStringLiteral("role")).toString());
    }
    EXPECT_EQ(marks.value(QStringLiteral("info@mx.example.net")), QStringLiteral("yes yes"));
    EXPECT_EQ(marks.value(QStringLiteral("sales.eu@nullmx.example.net")), QStringLiteral("no yes"));
    EXPECT_EQ(marks.value(QStringLiteral("ann@missing.example.net")), QStringLiteral("no no"));
    EXPECT_EQ(marks.size(), 6);
}

TEST_F(HeadlessVerify, FiltersLeaveAddressesOutOfTheListWrittenAndThePlainListKeepsItsForm)
{
    const struct
    {
        QStringList options;
        QByteArray out;
    } cases[] = {
        {{},
         "info@mx.example.net\njoe@mx.example.net\njoe@aonly.example.net\nsales.eu@nullmx.example."
         "net\n"
         "ann@missing.example.net\nbob@v6only.example.net\n"},
        {{"--only-mail-domains"},
         "info@mx.example.net\njoe@mx.example.net\njoe@aonly.example.net\nbob@v6only.example."
         "net\n"},
        {{"--no-role-accounts"},
         "joe@mx.example.net\njoe@aonly.example.net\nann@missing.example.net\nbob@v6only.example."
         "net\n"},
        {{"--only-mail-domains", "--no-role-accounts"},
         "joe@mx.example.net\njoe@aonly.example.net\nbob@v6only.example.net\n"},
    };
    for (const auto &c : cases) {
        const ProcessResult result = scan(c.options);
        EXPECT_EQ(result.status, 0) << result.err.constData();
        EXPECT_EQ(result.out, c.out) << c.options.join(u' ').toStdString();
        // The counters still count every address found.
        EXPECT_TRUE(result.err.contains("addresses 6,")) << result.err.constData();
    }
}

TEST_F(HeadlessVerify, RefusesABadDnsServerAndAFilterWithoutTheCheck)
{
    const ProcessResult bad = scan({}, QStringLiteral("dns.example.org"));
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("--dns-server")) << bad.err.constData();
    const ProcessResult noVerify =
        run({QStringLiteral("--scan"), QStringLiteral("--only-mail-domains"), m_page});
    EXPECT_EQ(noVerify.status, 2);
    EXPECT_TRUE(noVerify.err.contains("--only-mail-domains")) << noVerify.err.constData();
}

TEST_F(HeadlessVerify, ALaterSearchReusesTheAnswersOfTheDay)
{
    ASSERT_EQ(scan({QStringLiteral("--only-mail-domains")}).status, 0);
    // The second run's server never answers: what it writes comes from the history.
    SilentDnsServer down;
    const ProcessResult again = scan({QStringLiteral("--only-mail-domains")},
                                     QStringLiteral("127.0.0.1:%1").arg(down.port()));
    EXPECT_EQ(again.status, 0) << again.err.constData();
    EXPECT_EQ(
        again.out,
        "info@mx.example.net\njoe@mx.example.net\njoe@aonly.example.net\nbob@v6only.example.net\n");
    EXPECT_EQ(m_dns.questions(QStringLiteral("MX"), QStringLiteral("mx.example.net")), 1);
}

TEST_F(HeadlessVerify, ACrawlSaveAndHistoryWriteTheirAddressesWithTheirMarks)
{
    trawl::test::TestSite site;
    site.add("/index.htm", "<p>office@mx.example.net</p><a href=\"b.htm\">b</a>");
    site.add("/b.htm", "<p>ann@missing.example.net</p>");
    const QString start = QString::fromStdString(site.origin() + "/index.htm");
    const ProcessResult result = run({QStringLiteral("--crawl"), start, QStringLiteral("--verify"),
                                      QStringLiteral("--format"), QStringLiteral("csv"),
                                      QStringLiteral("--depth"), QStringLiteral("2")});
    ASSERT_EQ(result.status, 0) << result.err.constData();
    EXPECT_TRUE(result.out.contains(",yes,yes\r\n")) << result.out.constData();
    EXPECT_TRUE(result.out.contains(",no,no\r\n")) << result.out.constData();

    // What the crawl saved, and the history, written again with their marks.
    const QString saved = m_dir.filePath(QStringLiteral("saved.jsonl"));
    ASSERT_EQ(run({QStringLiteral("--crawl"), start, QStringLiteral("--depth"), QStringLiteral("2"),
                   QStringLiteral("--state"), QStringLiteral("-o"), QStringLiteral("/dev/null")})
                  .status,
              0);
    const ProcessResult save = run({QStringLiteral("--save"), saved, QStringLiteral("--verify"),
                                    QStringLiteral("--no-role-accounts")});
    ASSERT_EQ(save.status, 0) << save.err.constData();
    const QByteArray records = trawl::test::readBytes(saved);
    EXPECT_EQ(records.count('\n'), 1) << records.constData();
    EXPECT_TRUE(records.contains("\"address\":\"ann@missing.example.net\""));
    EXPECT_TRUE(records.contains("\"mail_domain\":\"no\"")) << records.constData();
    const ProcessResult history =
        run({QStringLiteral("--history"), QStringLiteral("--verify"), QStringLiteral("--format"),
             QStringLiteral("csv"), QStringLiteral("--only-mail-domains")});
    ASSERT_EQ(history.status, 0) << history.err.constData();
    EXPECT_TRUE(
        history.out.startsWith("address,page,depth,found_at,search,pages,mail_domain,role"));
    EXPECT_TRUE(history.out.contains("office@mx.example.net,")) << history.out.constData();
    EXPECT_FALSE(history.out.contains("ann@missing.example.net")) << history.out.constData();
}

} // namespace
