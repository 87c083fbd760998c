#pragma once

#include <QByteArray>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <pwd.h>
#include <unistd.h>

namespace trawl::test {

// A UDP port on 127.0.0.1 that reads what comes and never answers: a DNS server that is down
// without saying so.
class SilentDnsServer
{
public:
    SilentDnsServer()
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] {
            while (m_socket.hasPendingDatagrams())
                m_socket.receiveDatagram();
        });
    }
    quint16 port() const { return m_socket.localPort(); }

private:
    QUdpSocket m_socket;
};

// A free port on 127.0.0.1 for both UDP and TCP, as far as one can tell before it is used.
inline quint16 freeDnsPort()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QUdpSocket udp;
        if (!udp.bind(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = udp.localPort();
        QTcpServer tcp;
        if (tcp.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

/// dnsmasq from Debian on 127.0.0.1 with the records given, run as the current user in the
/// foreground, every question logged to a file; stopped with the object. The zone "example.net" is
/// its own: a name it holds no record of is told to be missing (NXDOMAIN).
class LocalDnsServer
{
public:
    // records: dnsmasq options (--mx-host=..., --host-record=..., --dns-rr=..., --server=...).
    // Without logQueries, questions() counts nothing (a benchmark's dnsmasq writes no log).
    explicit LocalDnsServer(const QStringList &records, bool logQueries = true)
    {
        m_port = freeDnsPort();
        const QString program = QStandardPaths::findExecutable(
            QStringLiteral("dnsmasq"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (m_port == 0 || program.isEmpty() || !m_dir.isValid())
            return;
        m_log = m_dir.filePath(QStringLiteral("queries.log"));
        const passwd *user = ::getpwuid(::getuid());
        QStringList arguments = {
            QStringLiteral("--no-daemon"),
            QStringLiteral("--port=%1").arg(m_port),
            QStringLiteral("--listen-address=127.0.0.1"),
            QStringLiteral("--bind-interfaces"),
            QStringLiteral("--no-resolv"),
            QStringLiteral("--no-hosts"),
            QStringLiteral("--conf-file=/dev/null"),
            QStringLiteral("--pid-file="),
            QStringLiteral("--local=/example.net/"),
        };
        if (logQueries)
            arguments << QStringLiteral("--log-queries")
                      << QStringLiteral("--log-facility=%1").arg(m_log);
        if (user)
            arguments << QStringLiteral("--user=%1").arg(QString::fromLocal8Bit(user->pw_name));
        arguments << records;
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        // Ready once it answers on its port: a question over TCP, at most 5 s.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(100)) {
                m_running = true;
                return;
            }
            if (m_process.state() != QProcess::Running)
                return;
            QThread::msleep(50);
        }
    }

    ~LocalDnsServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool running() const { return m_running; }
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // What dnsmasq said when it would not start.
    QByteArray output() { return m_process.readAll(); }

    // How many questions of a type ("MX", "A", "AAAA") for a name it was asked.
    int questions(const QString &type, const QString &name) const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray needle = "query[" + type.toLatin1() + "] " + name.toLatin1() + " from";
        return int(file.readAll().count(needle));
    }

private:
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_running = false;
};

// The records the tests ask about: a domain with an MX, one with an A record only, one with an
// AAAA record only, one with a null MX, and names that do not exist.
inline QStringList mailTestRecords()
{
    return {
        QStringLiteral("--mx-host=mx.example.net,mail.mx.example.net,10"),
        QStringLiteral("--host-record=mail.mx.example.net,127.0.0.2"),
        QStringLiteral("--host-record=aonly.example.net,127.0.0.3"),
        QStringLiteral("--host-record=v6only.example.net,::2"),
        // A null MX: preference 0, the root name.
        QStringLiteral("--dns-rr=nullmx.example.net,15,00:00:00"),
        QStringLiteral("--host-record=nullmx.example.net,127.0.0.4"),
    };
}

} // namespace trawl::test
