// The mail domain check against dnsmasq on 127.0.0.1, the role names, and the small parsers
// of what the user names.

#include "mailtrawl/engine/maildomain.h"
#include "mailtrawl/engine/roleaccount.h"
#include "mailtrawl/results/history.h"
#include "mailtrawl/results/mailcheck.h"
#include "support/dnsserver.h"

#include <QDateTime>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace trawl {
namespace {

using test::LocalDnsServer;
using test::SilentDnsServer;

// Waits, at most 10 s, until nothing is outstanding.
bool waitIdle(MailDomainCheck &check)
{
    if (check.outstanding() == 0)
        return true;
    QEventLoop loop;
    QObject::connect(&check, &MailDomainCheck::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return check.outstanding() == 0;
}

class MailDomainCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStringList records = test::mailTestRecords();
        // A zone whose server never answers.
        records << QStringLiteral("--server=/silent.example.org/127.0.0.1#%1").arg(m_silent.port());
        m_dns = std::make_unique<LocalDnsServer>(records);
        ASSERT_TRUE(m_dns->running()) << m_dns->output().constData();
    }

    MailDomainCheck::Options options(int timeoutMs = 3000) const
    {
        MailDomainCheck::Options options;
        options.server = m_dns->address().toLatin1();
        options.timeoutMs = timeoutMs;
        options.tries = 1;
        return options;
    }

    SilentDnsServer m_silent;
    std::unique_ptr<LocalDnsServer> m_dns;
};

TEST_F(MailDomainCheckTest, EachKindOfDomainGetsItsAnswer)
{
    struct Case
    {
        const char *domain;
        MailDomain answer;
    };
    const Case cases[] = {
        {"mx.example.net", MailDomain::Yes},      // an MX record
        {"aonly.example.net", MailDomain::Yes},   // no MX: its A record receives
        {"v6only.example.net", MailDomain::Yes},  // no MX nor A: its AAAA record
        {"nullmx.example.net", MailDomain::No},   // a null MX, though it has an address
        {"missing.example.net", MailDomain::No},  // NXDOMAIN
        {"mail.mx.example.net", MailDomain::Yes}, // the mail server's own name has an A record
    };
    MailDomainCheck check(options());
    ASSERT_TRUE(check.isReady()) << check.setupError().toStdString();
    QSignalSpy told(&check, &MailDomainCheck::answered);
    for (const Case &c : cases)
        check.check(QString::fromLatin1(c.domain));
    ASSERT_TRUE(waitIdle(check));
    qsizetype answers = 0;
    for (const QList<QVariant> &batch : told)
        answers += batch.at(0).value<QList<DomainAnswer>>().size();
    EXPECT_EQ(answers, qsizetype(std::size(cases)));
    for (const Case &c : cases)
        EXPECT_EQ(check.answer(QString::fromLatin1(c.domain)), c.answer) << c.domain;
}

TEST_F(MailDomainCheckTest, AsksOneQuestionPerDomainWhateverTheQueue)
{
    MailDomainCheck::Options bounded = options();
    bounded.maxInFlight = 2;
    MailDomainCheck check(bounded);
    const QStringList domains = {
        QStringLiteral("mx.example.net"), QStringLiteral("aonly.example.net"),
        QStringLiteral("missing.example.net"), QStringLiteral("nullmx.example.net")};
    for (int round = 0; round < 5; ++round) {
        for (const QString &domain : domains)
            check.check(domain);
        EXPECT_LE(check.outstanding(), qsizetype(domains.size()));
    }
    ASSERT_TRUE(waitIdle(check));
    // After the answers, asking again asks nothing.
    for (const QString &domain : domains)
        check.check(domain);
    EXPECT_EQ(check.outstanding(), 0);
    for (const QString &domain : domains)
        EXPECT_EQ(m_dns->questions(QStringLiteral("MX"), domain), 1) << domain.toStdString();
    // The A question only where no MX answered, and once.
    EXPECT_EQ(m_dns->questions(QStringLiteral("A"), QStringLiteral("aonly.example.net")), 1);
    EXPECT_EQ(m_dns->questions(QStringLiteral("A"), QStringLiteral("mx.example.net")), 0);
    EXPECT_EQ(check.questionsAsked(), 5); // four MX, one A
}

TEST_F(MailDomainCheckTest, ADomainThatNeverAnswersIsUnknownAfterTheTimeout)
{
    MailDomainCheck check(options(300));
    check.check(QStringLiteral("silent.example.org"));
    check.check(QStringLiteral("mx.example.net"));
    ASSERT_TRUE(waitIdle(check));
    EXPECT_EQ(check.answer(QStringLiteral("silent.example.org")), MailDomain::Unknown);
    EXPECT_EQ(check.answer(QStringLiteral("mx.example.net")), MailDomain::Yes);
}

TEST_F(MailDomainCheckTest, AServerThatNeverAnswersLeavesEveryDomainUnknown)
{
    SilentDnsServer down;
    MailDomainCheck::Options silent;
    silent.server = QByteArray("127.0.0.1:") + QByteArray::number(down.port());
    silent.timeoutMs = 200;
    silent.tries = 2;
    MailDomainCheck check(silent);
    check.check(QStringLiteral("mx.example.net"));
    check.check(QStringLiteral("missing.example.net"));
    ASSERT_TRUE(waitIdle(check));
    EXPECT_EQ(check.answer(QStringLiteral("mx.example.net")), MailDomain::Unknown);
    EXPECT_EQ(check.answer(QStringLiteral("missing.example.net")), MailDomain::Unknown);
}

TEST_F(MailDomainCheckTest, PreloadedAnswersAreNotAskedAndDestructionWhileAskingIsQuiet)
{
    {
        MailDomainCheck check(options());
        check.preload({{QStringLiteral("mx.example.net"), MailDomain::No}});
        check.check(QStringLiteral("mx.example.net"));
        EXPECT_EQ(check.outstanding(), 0);
        EXPECT_EQ(check.answer(QStringLiteral("mx.example.net")), MailDomain::No);
        check.check(QStringLiteral("aonly.example.net")); // still on its way when the check goes
    }
    EXPECT_EQ(m_dns->questions(QStringLiteral("MX"), QStringLiteral("mx.example.net")), 0);
}

// Waits, at most 10 s, until the check has every answer.
bool waitIdle(MailCheck &check)
{
    if (!check.busy())
        return true;
    QEventLoop loop;
    QObject::connect(&check, &MailCheck::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return !check.busy();
}

TEST_F(MailDomainCheckTest, TheHistoryKeepsAnswersAndADayOldOneIsAskedAgain)
{
    QTemporaryDir dir;
    History history;
    ASSERT_TRUE(history.open(dir.filePath(QStringLiteral("history.sqlite"))));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Both answers are wrong, so that the one that is asked again shows.
    history.addMailDomainAnswers({{QStringLiteral("mx.example.net"), MailDomain::No}},
                                 now.addSecs(-MailAnswerLifeSeconds - 60));
    history.addMailDomainAnswers({{QStringLiteral("missing.example.net"), MailDomain::Yes}},
                                 now.addSecs(-3600));

    MailCheckConfig config;
    config.verify = true;
    config.dnsServer = m_dns->address();
    SilentDnsServer down;
    {
        MailCheck check(config, &history);
        for (const char *address :
             {"a@mx.example.net", "b@missing.example.net", "c@aonly.example.net"})
            check.checkAddress(QString::fromLatin1(address));
        ASSERT_TRUE(waitIdle(check));
        EXPECT_EQ(check.marks(QStringLiteral("a@mx.example.net")).mailDomain, MailDomain::Yes);
        EXPECT_EQ(check.marks(QStringLiteral("b@missing.example.net")).mailDomain, MailDomain::Yes);
        EXPECT_EQ(m_dns->questions(QStringLiteral("MX"), QStringLiteral("missing.example.net")), 0);
        // Unknown answers are not kept: the next search asks again.
        MailCheckConfig silent = config;
        silent.dnsServer = QStringLiteral("127.0.0.1:%1").arg(down.port());
        MailCheck unanswered(silent, &history, nullptr, {{}, 200, 1, 8});
        unanswered.checkAddress(QStringLiteral("d@v6only.example.net"));
        ASSERT_TRUE(waitIdle(unanswered));
        EXPECT_EQ(unanswered.marks(QStringLiteral("d@v6only.example.net")).mailDomain,
                  MailDomain::Unknown);
    }
    QHash<QString, MailDomain> kept;
    for (const DomainAnswer &answer : history.mailDomainAnswers(now.addSecs(-60)))
        kept.insert(answer.domain, answer.answer);
    EXPECT_EQ(kept.value(QStringLiteral("mx.example.net")), MailDomain::Yes);
    EXPECT_EQ(kept.value(QStringLiteral("aonly.example.net")), MailDomain::Yes);
    EXPECT_FALSE(kept.contains(QStringLiteral("missing.example.net"))); // an hour old
    EXPECT_FALSE(kept.contains(QStringLiteral("v6only.example.net")));
}

TEST(MailDomainOf, TakesTheLowerCaseAsciiDomainAfterTheLastAt)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Joe@Example.ORG", "example.org"},
        {"a@b@mx.example.net", "mx.example.net"},
        {"joe@example.org.", "example.org"},
        {"joe@bücher.de", "xn--bcher-kva.de"},
        {"joe@Bücher.de。", "xn--bcher-kva.de"},
        {"joe@[127.0.0.1]", ""},
        {"joe@", ""},
        {"no-at-sign", ""},
    };
    for (const auto &[address, domain] : cases)
        EXPECT_EQ(mailDomainOf(QString::fromUtf8(address)).toStdString(), domain) << address;
}

TEST(DnsServerSpec, AcceptsAddressesWithAndWithoutAPort)
{
    const std::pair<const char *, const char *> cases[] = {
        {"127.0.0.1", "127.0.0.1:53"},
        {"127.0.0.1:5353", "127.0.0.1:5353"},
        {" 10.0.0.1:53 ", "10.0.0.1:53"},
        {"::1", "[::1]:53"},
        {"[::1]:5353", "[::1]:5353"},
        {"[2001:db8::1]", "[2001:db8::1]:53"},
        {"[2001:DB8:0::1]:53", "[2001:db8::1]:53"},
        {"127.0.0.1:0", nullptr},
        {"127.0.0.1:65536", nullptr},
        {"127.0.0.1:", nullptr},
        {"127.0.0.1:+53", nullptr},
        {"[::1]x", nullptr},
        {"[::1", nullptr},
        {"dns.example.org", nullptr},
        {"", nullptr},
    };
    // A NUL inside the host ends no address early.
    EXPECT_FALSE(dnsServerSpec(QStringLiteral("::\0Z]:5353")));
    EXPECT_FALSE(dnsServerSpec(QString::fromLatin1("127.0.0.1\0x", 11)));
    for (const auto &[text, server] : cases) {
        const std::optional<QByteArray> parsed = dnsServerSpec(QString::fromLatin1(text));
        if (server)
            EXPECT_EQ(parsed.value_or("none").toStdString(), server) << text;
        else
            EXPECT_FALSE(parsed) << text;
    }
}

TEST(RoleAccount, NamesAFunctionInAnyCaseWithSeparators)
{
    const std::pair<const char *, bool> cases[] = {
        {"info@example.org", true},
        {"INFO@example.org", true},
        {"Sales@example.org", true},
        {"sales.eu@example.org", true},
        {"info-de@example.org", true},
        {"support_2@example.org", true},
        {"support+web@example.org", true},
        {"no-reply@example.org", true},
        {"noreply@example.org", true},
        {"do_not_reply@example.org", true},
        {"postmaster@example.org", true},
        {"hr@example.org", true},
        {"john.smith@example.org", false},
        {"john.sales@example.org", false}, // the role name must come first
        {"information@example.org", false},
        {"salesperson@example.org", false},
        {"mary@info.example.org", false}, // the domain plays no part
        {"info", true},
        {"@example.org", false},
    };
    for (const auto &[address, role] : cases)
        EXPECT_EQ(isRoleAccount(QString::fromLatin1(address)), role) << address;
}

} // namespace
} // namespace trawl
