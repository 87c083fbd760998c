#include "mailtrawl/headless/cliutil.h"

#include "mailtrawl/engine/settings.h"
#include "mailtrawl/results/textfile.h"

#include <QCommandLineParser>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawl::cli {

void applyFilters(const QCommandLineParser &parser, Settings &settings)
{
    for (const FilterOption &option : filterOptions)
        settings.setFilterText(option.box, parser.value(QString::fromLatin1(option.name)));
}

void printError(const QString &message)
{
    std::fprintf(stderr, "mailtrawl: %s\n", qPrintable(message));
}

bool readWhole(const QString &path, QByteArray &buffer, QString &error)
{
    const bool isStdin = path == u"-";
    const int fd =
        isStdin ? STDIN_FILENO : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = QStringLiteral("is a folder");
        ::close(fd);
        return false;
    }
    qsizetype size = 0;
    const qsizetype capacity =
        (S_ISREG(st.st_mode) && st.st_size > 0) ? qsizetype(st.st_size) + 1 : 65536;
    buffer.resize(capacity);
    bool ok = true;
    while (true) {
        if (size == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + size, size_t(buffer.size() - size));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = QString::fromLocal8Bit(std::strerror(errno));
            ok = false;
            break;
        }
        if (got == 0)
            break;
        size += got;
    }
    if (!isStdin)
        ::close(fd);
    buffer.resize(size);
    return ok;
}

void AddressOutput::add(const QString &row)
{
    m_pending += row.toUtf8();
    m_pending += '\n';
    if (m_path.isEmpty() && m_pending.size() >= 64 * 1024)
        flushStdout();
}

void AddressOutput::flushStdout()
{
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
