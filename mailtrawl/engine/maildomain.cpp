/*
 * Decides whether a domain takes mail by asking DNS through c-ares, on the Qt event loop and
 * without blocking. A checked domain is entered as pending and queued; startWaiting moves it into
 * flight up to a limit, and the replies settle it through MX, then A, then AAAA. c-ares does its
 * work only inside process(), which socket notifiers and one timer call, and which then refills
 * the free places from the queue. Answers stay cached per domain and are announced in batches from
 * a queued call, so no handler runs inside a c-ares callback.
 */
#include "mailtrawl/engine/maildomain.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace trawl {

namespace {

// c-ares wants its global setup done before the first channel; call_once makes this hold even when
// checks are created on several threads at once.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

} // namespace

QString mailDomainText(MailDomain answer)
{
    switch (answer) {
    case MailDomain::Yes:
        return QStringLiteral("yes");
    case MailDomain::No:
        return QStringLiteral("no");
    case MailDomain::Unknown:
        return QStringLiteral("unknown");
    // A pending domain has no word of its own and falls through to the empty string.
    case MailDomain::Pending:
        break;
    }
    return {};
}

QString mailDomainOf(QStringView address)
{
    // The last "@" counts, because a quoted local part may hold one itself.
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0)
        return {};
    QStringView domain = address.mid(at + 1);
    while (domain.endsWith(u'.'))
        domain.chop(1);
    if (domain.isEmpty() || domain.startsWith(u'['))
        return {};
    const bool ascii =
        std::all_of(domain.begin(), domain.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return domain.toString().toLower();
    // QUrl::toAce folds the case as IDNA maps it, and maps other full stops ("。") to ".".
    QString ace = QString::fromLatin1(QUrl::toAce(domain.toString()));
    // Again, since a full stop that toAce has just mapped may now stand at the end.
    while (ace.endsWith(u'.'))
        ace.chop(1);
    return ace.toLower();
}

// Accepts a numeric IPv4 or IPv6 address with an optional port and returns it in canonical form
// with the port written out; host names are refused, as inet_pton reads only numbers. "::1" has
// two colons, so it is taken whole and gives "[::1]:53"; "[::1]:5353" is split at the bracket. A
// colon with no port after it is an error, not the default port.
std::optional<QByteArray> dnsServerSpec(QStringView text)
{
    text = text.trimmed();
    QStringView host = text;
    QStringView port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        const QStringView rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return std::nullopt;
            port = rest.mid(1);
            if (port.isEmpty())
                return std::nullopt;
        }
    } else if (text.count(u':') == 1) {
        const qsizetype colon = text.indexOf(u':');
        host = text.left(colon);
        port = text.mid(colon + 1);
        if (port.isEmpty())
            return std::nullopt;
    }
    if (host.isEmpty())
        return std::nullopt;
    int number = 53;
    if (!port.isEmpty()) {
        bool ok = false;
        number = port.toInt(&ok);
        // toInt alone would let a sign through, as in "+53"; the digit test refuses it.
        if (!ok || number < 1 || number > 65535 ||
            !std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
    }
    // inet_pton reads a C string: a NUL inside would end the address early.
    const QByteArray hostBytes = host.toLatin1();
    if (hostBytes.contains('\0'))
        return std::nullopt;
    unsigned char buffer[16];
    char canonical[INET6_ADDRSTRLEN];
    if (::inet_pton(AF_INET, hostBytes.constData(), buffer) == 1 &&
        ::inet_ntop(AF_INET, buffer, canonical, sizeof canonical))
        return QByteArray(canonical) + ':' + QByteArray::number(number);
    if (::inet_pton(AF_INET6, hostBytes.constData(), buffer) == 1 &&
        ::inet_ntop(AF_INET6, buffer, canonical, sizeof canonical))
        return '[' + QByteArray(canonical) + "]:" + QByteArray::number(number);
    return std::nullopt;
}

struct MailDomainCheck::Channel
{
    ares_channel channel = nullptr;
    bool destroying = false;
};

// One domain's way through its questions. It is handed to c-ares as a raw pointer and deleted
// exactly once, by finish or by the callback during destruction.
struct MailDomainCheck::Lookup
{
    MailDomainCheck *owner;
    QString domain;
    QByteArray name; // in ASCII, as asked
    int type = 0;    // the question on its way
};

MailDomainCheck::MailDomainCheck(QObject *parent) : MailDomainCheck(Options(), parent) {}

// A failed setup does not throw: the channel stays null, isReady tells so, and each domain checked
// later is answered Unknown without a question.
MailDomainCheck::MailDomainCheck(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_channel(std::make_unique<Channel>()),
      m_timer(new QTimer(this))
{
    initLibrary();
    m_timer->setSingleShot(true);
    // With no socket to serve, c-ares only looks for expired queries, which it then retries or
    // ends.
    connect(m_timer, &QTimer::timeout, this, [this] { process(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });

    ares_options init{};
    init.sock_state_cb = [](void *data, ares_socket_t fd, int readable, int writable) {
        static_cast<MailDomainCheck *>(data)->socketChanged(fd, readable != 0, writable != 0);
    };
    init.sock_state_cb_data = this;
    init.timeout = std::max(1, m_options.timeoutMs);
    init.tries = std::max(1, m_options.tries);
    // c-ares reads just the fields named here; ARES_OPT_TIMEOUTMS makes it take the timeout as
    // milliseconds.
    const int mask = ARES_OPT_SOCK_STATE_CB | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
    int status = ares_init_options(&m_channel->channel, &init, mask);
    if (status == ARES_SUCCESS && !m_options.server.isEmpty())
        status = ares_set_servers_ports_csv(m_channel->channel, m_options.server.constData());
    if (status != ARES_SUCCESS) {
        m_setupError = QString::fromLocal8Bit(ares_strerror(status));
        if (m_channel->channel)
            ares_destroy(m_channel->channel);
        m_channel->channel = nullptr;
    }
}

MailDomainCheck::~MailDomainCheck()
{
    if (m_channel->channel) {
        // The lookups on their way are ended with ARES_EDESTRUCTION and tell no one.
        m_channel->destroying = true;
        ares_destroy(m_channel->channel);
    }
    qDeleteAll(m_readers);
    qDeleteAll(m_writers);
}

bool MailDomainCheck::isReady() const
{
    return m_channel->channel != nullptr;
}

void MailDomainCheck::preload(const QList<DomainAnswer> &answers)
{
    for (const DomainAnswer &known : answers) {
        // An answer already held wins over a preloaded one. A pending one is skipped because check
        // would take the domain as already asked and it would never be settled.
        if (known.answer != MailDomain::Pending && !m_answers.contains(known.domain))
            m_answers.insert(known.domain, known.answer);
    }
}

void MailDomainCheck::check(const QString &domain)
{
    if (domain.isEmpty() || m_answers.contains(domain))
        return;
    // Entered before the lookup starts, so that a second check of the same domain asks nothing.
    m_answers.insert(domain, MailDomain::Pending);
    m_waiting.push_back(domain);
    startWaiting();
}

MailDomain MailDomainCheck::answer(const QString &domain) const
{
    if (domain.isEmpty())
        return MailDomain::Unknown;
    return m_answers.value(domain, MailDomain::Pending);
}

// Fills the free places in flight from the front of the queue. A lookup may end before ask
// returns, which frees its place at once, so the loop tests the count anew each round.
void MailDomainCheck::startWaiting()
{
    while (!m_waiting.empty() && m_inFlight < std::max(1, m_options.maxInFlight)) {
        auto *lookup = new Lookup{this, m_waiting.front(), m_waiting.front().toLatin1()};
        m_waiting.pop_front();
        ++m_inFlight;
        if (!m_channel->channel) {
            finish(lookup, MailDomain::Unknown);
            continue;
        }
        ask(lookup, ns_t_mx);
    }
    rearmTimer();
}

// Sends one question for the lookup. c-ares may call back before ares_query returns, and the
// lookup may then be deleted, so nothing here touches it afterwards.
void MailDomainCheck::ask(Lookup *lookup, int type)
{
    lookup->type = type;
    ++m_questions;
    ares_query(
        m_channel->channel, lookup->name.constData(), ns_c_in, type,
        [](void *arg, int status, int, unsigned char *reply, int length) {
            auto *lookup = static_cast<Lookup *>(arg);
            if (status == ARES_EDESTRUCTION || lookup->owner->m_channel->destroying) {
                delete lookup;
                return;
            }
            lookup->owner->onReply(lookup, lookup->type, status, reply, length);
        },
        lookup);
}

// Settles the lookup or asks the next question with the same Lookup, which keeps its single place
// in flight. The parsers overwrite status, so a reply without usable records reaches the switch
// below as ARES_ENODATA. A domain with only an AAAA record thus takes three questions: MX, A,
// AAAA.
void MailDomainCheck::onReply(Lookup *lookup, int type, int status, const unsigned char *reply,
                              int length)
{
    // A reply that holds only a CNAME counts as no records of the type asked for.
    if (status == ARES_SUCCESS && type == ns_t_mx) {
        ares_mx_reply *records = nullptr;
        status = ares_parse_mx_reply(reply, length, &records);
        if (status == ARES_SUCCESS) {
            // A null MX (RFC 7505): a single record naming the root, which c-ares gives as "".
            bool any = false;
            for (const ares_mx_reply *mx = records; mx; mx = mx->next) {
                if (mx->host && mx->host[0] != '\0' && std::strcmp(mx->host, ".") != 0)
                    any = true;
            }
            ares_free_data(records);
            // One real host among the records is enough for Yes; a null MX ends in No without
            // trying the addresses, as the domain declares that it takes no mail.
            finish(lookup, any ? MailDomain::Yes : MailDomain::No);
            return;
        }
    } else if (status == ARES_SUCCESS && type == ns_t_a) {
        hostent *host = nullptr;
        status = ares_parse_a_reply(reply, length, &host, nullptr, nullptr);
        if (host)
            ares_free_hostent(host);
    } else if (status == ARES_SUCCESS && type == ns_t_aaaa) {
        hostent *host = nullptr;
        status = ares_parse_aaaa_reply(reply, length, &host, nullptr, nullptr);
        if (host)
            ares_free_hostent(host);
    }
    switch (status) {
    case ARES_SUCCESS:
        finish(lookup, MailDomain::Yes);
        return;
    case ARES_ENODATA:
        // No MX: the domain's own address is its mail server (RFC 5321 section 5.1).
        if (type == ns_t_mx)
            ask(lookup, ns_t_a);
        else if (type == ns_t_a)
            ask(lookup, ns_t_aaaa);
        else
            finish(lookup, MailDomain::No);
        return;
    // The name itself does not exist, so asking for other record types would be pointless.
    case ARES_ENOTFOUND: // NXDOMAIN
    case ARES_EBADNAME:
        finish(lookup, MailDomain::No);
        return;
    default: // a timeout, a server failure or refusal, no server to ask
        finish(lookup, MailDomain::Unknown);
        return;
    }
}

void MailDomainCheck::finish(Lookup *lookup, MailDomain answer)
{
    m_answers.insert(lookup->domain, answer);
    // Only the first answer of a batch posts the call; those that come before it runs join the
    // same signal.
    if (m_toTell.isEmpty())
        QMetaObject::invokeMethod(this, &MailDomainCheck::tell, Qt::QueuedConnection);
    m_toTell.append({lookup->domain, answer});
    delete lookup;
    // Called from within c-ares (process() or ask()), whose callers go on with the queue.
    --m_inFlight;
}

void MailDomainCheck::tell()
{
    if (m_toTell.isEmpty())
        return;
    // Emptied before the signal, so that answers arriving while handlers run form a new batch with
    // a call of its own.
    const QList<DomainAnswer> batch = std::exchange(m_toTell, {});
    emit answered(batch);
    if (outstanding() == 0)
        emit idle();
}

void MailDomainCheck::socketChanged(int fd, bool readable, bool writable)
{
    const auto keep = [&](QHash<int, QSocketNotifier *> &notifiers, bool wanted,
                          QSocketNotifier::Type type) {
        QSocketNotifier *notifier = notifiers.value(fd);
        if (!wanted) {
            if (notifier) {
                notifiers.remove(fd);
                // c-ares may report the change while this very notifier is delivering its signal,
                // so it is silenced now and deleted later.
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            return;
        }
        if (notifier)
            return;
        notifier = new QSocketNotifier(fd, type, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd, type] {
            if (type == QSocketNotifier::Read)
                process(fd, ARES_SOCKET_BAD);
            else
                process(ARES_SOCKET_BAD, fd);
        });
        notifiers.insert(fd, notifier);
    };
    if (m_channel->destroying)
        return;
    keep(m_readers, readable, QSocketNotifier::Read);
    keep(m_writers, writable, QSocketNotifier::Write);
}

void MailDomainCheck::process(int readFd, int writeFd)
{
    if (!m_channel->channel)
        return;
    ares_process_fd(m_channel->channel, readFd, writeFd);
    // Places freed by the replies are refilled here, after c-ares has returned, and the timer is
    // set anew.
    startWaiting();
}

void MailDomainCheck::rearmTimer()
{
    if (m_inFlight == 0 || !m_channel->channel) {
        m_timer->stop();
        return;
    }
    timeval buffer{};
    const timeval *left = ares_timeout(m_channel->channel, nullptr, &buffer);
    if (!left) {
        m_timer->stop();
        return;
    }
    // Rounded up so the timer does not fire before the query has expired: 1 s and 500001 µs give
    // 1501 ms. The lower bound of 1 avoids a zero-delay timer; the upper one only means an earlier
    // look.
    const qint64 ms = qint64(left->tv_sec) * 1000 + (left->tv_usec + 999) / 1000;
    m_timer->start(int(std::clamp<qint64>(ms, 1, 60'000)));
}

} // namespace trawl
