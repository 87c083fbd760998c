#include "mailtrawl/results/mailcheck.h"

#include "mailtrawl/engine/roleaccount.h"
#include "mailtrawl/results/history.h"
#include "mailtrawl/search/metasearch.h"

#include <QDateTime>

namespace trawl {

namespace {

const QString VerifyKey = QStringLiteral("mailcheck/verify");
const QString ServerKey = QStringLiteral("mailcheck/dnsServer");
const QString OnlyMailKey = QStringLiteral("mailcheck/onlyMailDomains");
const QString NoRoleKey = QStringLiteral("mailcheck/noRoleAccounts");

MailDomainCheck::Options dnsOptions(const MailCheckConfig &config, MailDomainCheck::Options dns)
{
    if (dns.server.isEmpty() && !config.dnsServer.isEmpty())
        dns.server = dnsServerSpec(config.dnsServer).value_or(QByteArray());
    return dns;
}

} // namespace

MailCheckConfig MailCheckConfig::load()
{
    const QSettings settings = userSettings();
    MailCheckConfig config;
    config.verify = settings.value(VerifyKey, false).toBool();
    config.dnsServer = settings.value(ServerKey).toString();
    config.onlyMailDomains = settings.value(OnlyMailKey, false).toBool();
    config.noRoleAccounts = settings.value(NoRoleKey, false).toBool();
    return config;
}

void MailCheckConfig::save() const
{
    QSettings settings = userSettings();
    settings.setValue(VerifyKey, verify);
    settings.setValue(ServerKey, dnsServer);
    settings.setValue(OnlyMailKey, onlyMailDomains);
    settings.setValue(NoRoleKey, noRoleAccounts);
}

MailCheck::MailCheck(const MailCheckConfig &config, History *history, QObject *parent,
                     const MailDomainCheck::Options &dns)
    : QObject(parent), m_config(config), m_history(history),
      m_dns(std::make_unique<MailDomainCheck>(dnsOptions(config, dns)))
{
    if (m_history) {
        const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-MailAnswerLifeSeconds);
        m_dns->preload(m_history->mailDomainAnswers(since));
    }
    connect(m_dns.get(), &MailDomainCheck::answered, this,
            [this](const QList<DomainAnswer> &answers) {
                // An unknown answer is asked again next time; the others hold for a day.
                QList<DomainAnswer> kept;
                for (const DomainAnswer &answer : answers) {
                    if (answer.answer == MailDomain::Yes || answer.answer == MailDomain::No)
                        kept.append(answer);
                }
                if (m_history && !kept.isEmpty())
                    m_history->addMailDomainAnswers(kept, QDateTime::currentDateTimeUtc());
                emit answered();
            });
    connect(m_dns.get(), &MailDomainCheck::idle, this, &MailCheck::idle);
}

MailCheck::~MailCheck() = default;

void MailCheck::checkAddress(const QString &address)
{
    m_dns->check(mailDomainOf(address));
}

AddressMarks MailCheck::marks(const QString &address) const
{
    return {m_dns->answer(mailDomainOf(address)), isRoleAccount(address)};
}

} // namespace trawl
