#include "mailtrawl/headless/headless.h"

#include "mailtrawl/buildinfo.h"
#include "mailtrawl/engine/searchstate.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace trawl {

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitBadInput = 2;

struct FilterOption
{
    const char *name;
    int box;
    const char *help;
};

constexpr FilterOption filterOptions[] = {
    {"only-domains", AddressFilter::OnlyDomains, "Keep only addresses ending in one of these."},
    {"exclude-domains", AddressFilter::ExcludeDomains, "Drop addresses ending in one of these."},
    {"only-names", AddressFilter::OnlyNames, "Keep only names containing one of these."},
    {"exclude-names", AddressFilter::ExcludeNames, "Drop names containing one of these."},
};

void printError(const QString &message)
{
    std::fprintf(stderr, "mailtrawl: %s\n", qPrintable(message));
}

// Reads a whole file, or standard input for "-", into buffer.
bool readWhole(const QString &path, QByteArray &buffer, QString &error)
{
    const bool isStdin = path == u"-";
    const int fd = isStdin ? STDIN_FILENO : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = QStringLiteral("is a folder");
        ::close(fd);
        return false;
    }
    qsizetype size = 0;
    qsizetype capacity = (S_ISREG(st.st_mode) && st.st_size > 0) ? qsizetype(st.st_size) + 1 : 65536;
    buffer.resize(capacity);
    while (true) {
        if (size == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + size, size_t(buffer.size() - size));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = QString::fromLocal8Bit(std::strerror(errno));
            if (!isStdin)
                ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        size += got;
    }
    if (!isStdin)
        ::close(fd);
    buffer.resize(size);
    return true;
}

// Replaces a regular file in one step, so a failed write keeps the old one; anything else
// (a pipe, a device such as /dev/null) is written in place, never replaced.
bool writeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            error = file.errorString();
            return false;
        }
        return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

// Writes addresses one per line: streamed to standard output, or at the end to a file.
class AddressOutput
{
public:
    explicit AddressOutput(const QString &path) : m_path(path) {}

    void add(const QString &row)
    {
        m_pending += row.toUtf8();
        m_pending += '\n';
        if (m_path.isEmpty() && m_pending.size() >= 64 * 1024)
            flushStdout();
    }

    void flushStdout()
    {
        std::fwrite(m_pending.constData(), 1, size_t(m_pending.size()), stdout);
        std::fflush(stdout);
        m_pending.clear();
    }

    bool finish(QString &error)
    {
        if (m_path.isEmpty()) {
            flushStdout();
            return true;
        }
        return writeFile(m_path, m_pending, error);
    }

private:
    QString m_path;
    QByteArray m_pending;
};

int runScan(const QCommandLineParser &parser)
{
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        printError(QStringLiteral("--scan needs at least one file (- for standard input)"));
        return ExitBadInput;
    }

    SearchState state;
    for (const FilterOption &option : filterOptions)
        state.settings().setFilterText(option.box, parser.value(QString::fromLatin1(option.name)));
    for (int i = SearchState::AllUrls; i <= SearchState::Rejected; ++i)
        state.setCounterNumber(i, 0);

    AddressOutput output(parser.value(QStringLiteral("output")));
    qsizetype written = 0;
    int status = ExitOk;
    QByteArray page;
    for (const QString &file : files) {
        QString error;
        if (!readWhole(file, page, error)) {
            printError(QStringLiteral("cannot read %1: %2").arg(file, error));
            status = ExitBadInput;
            continue;
        }
        state.sea_Mail(page);
        const RowList &found = state.addresses();
        for (; written < found.size(); ++written)
            output.add(found.at(written));
    }

    QString error;
    if (!output.finish(error)) {
        printError(QStringLiteral("cannot write %1: %2").arg(parser.value(QStringLiteral("output")), error));
        return ExitFailure;
    }
    std::fprintf(stderr, "addresses %s, duplicates %s, rejected %s\n",
                 qPrintable(state.counter(SearchState::Addresses)),
                 qPrintable(state.counter(SearchState::Duplicates)),
                 qPrintable(state.counter(SearchState::Rejected)));
    return status;
}

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Trawlmark finds e-mail addresses on the web.\n"
        "Without options it opens its window. Work without the window:\n"
        "  mailtrawl --scan FILE...   scan local pages (- for standard input)"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("scan"), QStringLiteral("Scan the given files for addresses.")});
    parser.addOption({QStringLiteral("output"),
                      QStringLiteral("Write the addresses to FILE (default: standard output)."),
                      QStringLiteral("FILE")});
    for (const FilterOption &option : filterOptions)
        parser.addOption({QString::fromLatin1(option.name), QString::fromLatin1(option.help),
                          QStringLiteral("TEXT")});
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Pages to scan."),
                                 QStringLiteral("[FILE...]"));
}

} // namespace

bool wantsHeadless(const QStringList &arguments)
{
    return arguments.size() > 1;
}

int runHeadless(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return ExitBadInput;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return ExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n%s\n", build::product, build::version, build::homepage);
        return ExitOk;
    }
    if (parser.isSet(QStringLiteral("scan")))
        return runScan(parser);
    printError(QStringLiteral("nothing to do; see mailtrawl --help"));
    return ExitBadInput;
}

} // namespace trawl
