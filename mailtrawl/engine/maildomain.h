#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <deque>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace trawl {

/// Whether an address's domain takes mail, as DNS says: yes (an MX record, or without one an
/// A or AAAA record), no (no such domain, no records, or a null MX), unknown (no answer in
/// time, or the server failed). Pending: not asked yet, or the answer is on its way.
enum class MailDomain { Pending, Yes, No, Unknown };

// "yes", "no", "unknown"; empty while pending.
QString mailDomainText(MailDomain answer);

struct DomainAnswer
{
    QString domain; // as asked: lower case, in ASCII (IDNA)
    MailDomain answer = MailDomain::Pending;
};

// The domain of an address as the check asks for it: the part after the last "@", lower case,
// an IDN in its ASCII form, without a final dot. Empty when there is none to ask for.
QString mailDomainOf(QStringView address);

// A DNS server named as HOST[:PORT]: an IPv4 or IPv6 address ("[::1]:5353" with a port) and
// a port from 1 to 65535 (53 when none is given). c-ares's server string ("127.0.0.1:53",
// "[::1]:53"); none for anything else.
std::optional<QByteArray> dnsServerSpec(QStringView text);

/// Asks DNS, through c-ares on the caller's event loop, whether domains take mail. Each
/// domain is asked once for the checker's life (its answers are its cache); at most
/// maxInFlight domains are being asked at a time, the rest wait in order. Answers are told in
/// batches, as they come in during one pass of the event loop.
class MailDomainCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailDomainCheck)

public:
    struct Options
    {
        QByteArray server;    // dnsServerSpec's form; empty: the system's resolver
        int timeoutMs = 3000; // of one try
        int tries = 2;
        int maxInFlight = 64;
    };

    explicit MailDomainCheck(QObject *parent = nullptr);
    explicit MailDomainCheck(const Options &options, QObject *parent = nullptr);
    ~MailDomainCheck() override;

    // Whether c-ares could be set up; without it every domain is unknown.
    bool isReady() const;
    const QString &setupError() const { return m_setupError; }

    // Takes answers known already (from the history): those domains are not asked.
    void preload(const QList<DomainAnswer> &answers);
    // Asks for the domain unless it was asked for before.
    void check(const QString &domain);
    // The answer so far (pending while not asked or on its way).
    MailDomain answer(const QString &domain) const;
    // Domains asked or waiting, whose answer has not come.
    qsizetype outstanding() const { return m_waiting.size() + m_inFlight; }
    // Questions sent to DNS so far (an MX, A or AAAA question each).
    qint64 questionsAsked() const { return m_questions; }

signals:
    // Answers that came in, in the order they came.
    void answered(const QList<trawl::DomainAnswer> &answers);
    // Nothing is outstanding any more.
    void idle();

private:
    struct Lookup;
    struct Channel;
    void startWaiting();
    void ask(Lookup *lookup, int type);
    void onReply(Lookup *lookup, int type, int status, const unsigned char *reply, int length);
    void finish(Lookup *lookup, MailDomain answer);
    void socketChanged(int fd, bool readable, bool writable);
    void process(int readFd, int writeFd);
    void rearmTimer();
    void tell();

    Options m_options;
    std::unique_ptr<Channel> m_channel;
    QString m_setupError;
    QHash<QString, MailDomain> m_answers;
    std::deque<QString> m_waiting;
    int m_inFlight = 0;
    qint64 m_questions = 0;
    QList<DomainAnswer> m_toTell;
    QHash<int, QSocketNotifier *> m_readers;
    QHash<int, QSocketNotifier *> m_writers;
    QTimer *m_timer = nullptr;
};

} // namespace trawl
