#pragma once

#include "mailtrawl/engine/maildomain.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace trawl {

class History;

/// The mail check's settings: whether addresses are checked, the DNS server asked, and the
/// two filters on what is written and shown.
struct MailCheckConfig
{
    bool verify = false;
    QString dnsServer;            // HOST[:PORT]; empty: the system's resolver
    bool onlyMailDomains = false; // leave out addresses whose domain is not known to take mail
    bool noRoleAccounts = false;  // leave out role accounts

    bool filters() const { return onlyMailDomains || noRoleAccounts; }

    // The window's, in the user's settings file.
    static MailCheckConfig load();
    void save() const;
};

// What the check says of one address.
struct AddressMarks
{
    MailDomain mailDomain = MailDomain::Pending;
    bool role = false;
};

// How long an answer the history keeps stands for the domain.
inline constexpr qint64 MailAnswerLifeSeconds = 24 * 60 * 60;

/// The mail check of one search: each address's domain asked once (answers younger than a day
/// come from the history instead, and new ones go into it), role accounts marked.
class MailCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailCheck)

public:
    // history may be null: nothing is read or kept then.
    MailCheck(const MailCheckConfig &config, History *history, QObject *parent = nullptr,
              const MailDomainCheck::Options &dns = {});
    ~MailCheck() override;

    const MailCheckConfig &config() const { return m_config; }
    // Why DNS cannot be asked (every domain is then unknown); empty when it can.
    const QString &setupError() const { return m_dns->setupError(); }

    void checkAddress(const QString &address);
    AddressMarks marks(const QString &address) const;
    bool busy() const { return m_dns->outstanding() > 0; }
    const MailDomainCheck &dns() const { return *m_dns; }

signals:
    // A batch of answers came.
    void answered();
    // Every domain asked for has its answer.
    void idle();

private:
    MailCheckConfig m_config;
    History *m_history;
    std::unique_ptr<MailDomainCheck> m_dns;
};

} // namespace trawl
