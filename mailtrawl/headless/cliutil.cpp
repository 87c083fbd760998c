/*
 * Carries a command-line run from parsed options to written addresses: options go into settings
 * and the session, output paths are tested, the mail check is waited for and rows are collected
 * for a file or standard output. Bad option values are printed here and give false, while
 * checkWritable() and AddressOutput::finish() hand their reason back to the caller. Marks are read
 * from the session as rows are written, so waitForMailCheck() belongs before writeAddresses(), and
 * finish() comes last because it writes what is still pending.
 */
#include "mailtrawl/headless/cliutil.h"

#include "mailtrawl/commands/session.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/userfolders.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace trawl::cli {

void applyFilters(const QCommandLineParser &parser, Settings &settings)
{
    // An option that was not given yields its default or empty text, and that is set too,
    // replacing what the settings held for the box.
    for (const FilterOption &option : filterOptions)
        settings.setFilterText(option.box, parser.value(QString::fromLatin1(option.name)));
}

void installTranslation()
{
    // The source texts are Chinese already, so that language needs no translator.
    if (QLocale().language() == QLocale::Chinese)
        return;
    // Static because installTranslator() takes no ownership: the translator has to outlive this
    // call.
    static QTranslator english;
    if (english.load(QStringLiteral(":/i18n/mailtrawl_en.qm")))
        QCoreApplication::installTranslator(&english);
}

void printError(const QString &message)
{
    // Whatever outside text a message holds, the terminal takes no control sequence from it.
    std::fprintf(stderr, "mailtrawl: %s\n",
                 escapeControls(message, u"\n").toLocal8Bit().constData());
}

bool checkWritable(const QString &path, QString &why)
{
    if (path == u"-")
        return true;
    const QFileInfo file(path);
    // A path such as "out/" has an empty file name although the path itself is not empty.
    if (path.isEmpty() || file.fileName().isEmpty()) {
        why = Cli::tr("没有文件名");
        return false;
    }
    if (file.isDir()) {
        why = Cli::tr("这是一个文件夹");
        return false;
    }
    const QString folder = file.absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    if (!QFileInfo(folder).isDir()) {
        why = Cli::tr("文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // An existing file needs write permission itself; a new one needs write and search permission
    // on its folder. The errno read next is from whichever access() call ran, so no other call may
    // come between.
    if (file.exists() ? ::access(QFile::encodeName(path).constData(), W_OK) != 0
                      : ::access(folderName.constData(), W_OK | X_OK) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

QString fallbackPath(const QString &what)
{
    const QString folder = userDataFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = folder + u'/' + what + u'-' + stamp + QStringLiteral(".txt");
    // A taken name gets a counter from 2 up: what-stamp.txt, then what-stamp-2.txt. The file is
    // not created here.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + u'/' + what + u'-' + stamp + u'-' + QString::number(n) +
               QStringLiteral(".txt");
    return path;
}

QString elapsedText(qint64 seconds)
{
    return Cli::tr("%1 秒").arg(seconds);
}

bool configureMailCheck(const QCommandLineParser &parser, Session &session)
{
    MailCheckConfig config;
    config.verify = parser.isSet(QStringLiteral("verify"));
    config.onlyMailDomains = parser.isSet(QStringLiteral("only-mail-domains"));
    config.noRoleAccounts = parser.isSet(QStringLiteral("no-role-accounts"));
    if (config.onlyMailDomains && !config.verify) {
        printError(Cli::tr("--only-mail-domains 需要 --verify"));
        return false;
    }
    if (parser.isSet(QStringLiteral("dns-server"))) {
        config.dnsServer = parser.value(QStringLiteral("dns-server"));
        // Parsed just to validate it; the configuration keeps the text as typed.
        if (!dnsServerSpec(config.dnsServer)) {
            printError(Cli::tr("--dns-server 需要 IP 地址，可以带端口，例如 127.0.0.1:5353 或 "
                               "[::1]:53"));
            return false;
        }
    }
    // Reached after all checks have passed, so a refused option leaves the session's configuration
    // untouched.
    session.setMailCheck(config);
    return true;
}

namespace {
// The type a signal handler may portably write to.
volatile std::sig_atomic_t s_waitStopped = 0;
}

bool waitForMailCheck(Session &session)
{
    if (!session.mailCheckBusy())
        return true;
    QEventLoop loop;
    QObject::connect(&session, &Session::mailCheckIdle, &loop, &QEventLoop::quit);
    // A signal ends the wait; the loop looks for it between answers.
    s_waitStopped = 0;
    struct sigaction action
    {
    };
    struct sigaction previous[3];
    action.sa_handler = [](int) {
        s_waitStopped = 1;
    };
    sigemptyset(&action.sa_mask);
    const int watched[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i)
        ::sigaction(watched[i], &action, &previous[i]);
    // The handler can only set a flag, which does not wake the event loop, so a timer looks at it
    // about ten times a second.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (s_waitStopped)
            loop.quit();
    });
    poll.start(100);
    // Asked again because a quit() that comes before exec() is lost, and the loop would then wait
    // for a signal already sent.
    if (session.mailCheckBusy())
        loop.exec();
    // Later signals act again as they did before the wait.
    for (int i = 0; i < 3; ++i)
        ::sigaction(watched[i], &previous[i], nullptr);
    return s_waitStopped == 0;
}

void writeAddresses(AddressOutput &output, const Session &session, const QStringList &addresses,
                    const std::function<const Provenance *(qsizetype)> &source)
{
    const bool marks = session.mailCheck().verify;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QString &address = addresses.at(i);
        if (!session.addressShown(address))
            continue;
        // The index passed to source() counts hidden addresses too, which keeps each row matched
        // to its own provenance.
        const AddressMarks mark = session.addressMarks(address);
        output.add(address, source(i), marks ? &mark : nullptr);
    }
}

bool exportFormatOption(const QCommandLineParser &parser, std::optional<ExportFormat> &format)
{
    // Left empty both when the option is absent and when its value is unknown; the return value
    // tells the two apart.
    format.reset();
    if (!parser.isSet(QStringLiteral("format")))
        return true;
    format = parseExportFormat(parser.value(QStringLiteral("format")));
    if (!format)
        printError(Cli::tr("--format 只能是 text、csv 或 jsonl"));
    return format.has_value();
}

void AddressOutput::add(const QString &row, const Provenance *source, const AddressMarks *marks)
{
    m_writer.append(m_pending, row, source, marks);
    // Standard output is written in pieces of about 64 KiB, while rows for a file stay in memory
    // until finish() replaces it in one go.
    if (m_path.isEmpty() && m_pending.size() >= 64 * 1024)
        flushStdout();
}

void AddressOutput::flushStdout()
{
    // Stopped while a reader took its time: the rest waits for no one.
    if (writesInterrupted()) {
        m_pending.clear();
        return;
    }
    std::fwrite(m_pending.constData(), 1, size_t(m_pending.size()), stdout);
    std::fflush(stdout);
    m_pending.clear();
}

bool AddressOutput::finish(QString &error)
{
    if (m_path.isEmpty()) {
        flushStdout();
        return true;
    }
    return replaceFile(m_path, m_pending, FileAccess::Default, &error);
}

} // namespace trawl::cli
