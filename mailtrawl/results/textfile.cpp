#include "mailtrawl/results/textfile.h"
#include "mailtrawl/engine/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawl {

namespace {

volatile std::sig_atomic_t s_writesInterrupted = 0;

// Writes all of piece into a pipe or a device: a signal that interrupts the wait for the
// reader ends the write when writes were interrupted. Empty, or why it failed.
std::optional<QString> writeInto(int fd, QByteArrayView piece)
{
    const char *data = piece.data();
    qsizetype left = piece.size();
    while (left > 0) {
        if (s_writesInterrupted)
            return Messages::tr("写入被中断");
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written > 0) {
            data += written;
            left -= written;
        } else if (written < 0 && errno != EINTR) {
            return qt_error_string(errno);
        }
    }
    return std::nullopt;
}

// Qt's text for a failed write or commit can be "Unknown error" (a full disk seen at close);
// the errno the system call left says what it was.
QString failureReason(const QFileDevice &file, int systemError)
{
    return systemError != 0 ? qt_error_string(systemError) : file.errorString();
}

// The mode and owner of the file a replacement takes the place of.
struct Kept
{
    bool exists = false;
    struct stat status
    {
    };
};

Kept keptOf(const QString &path)
{
    Kept kept;
    kept.exists = ::stat(QFile::encodeName(path).constData(), &kept.status) == 0;
    return kept;
}

} // namespace

bool replaceFile(const QString &path, QByteArrayView content, FileAccess access, QString *error)
{
    return replaceFileWith(
        path, [content](const PieceWriter &write) { write(content); }, access, error);
}

bool replaceFileWith(const QString &path, const std::function<void(const PieceWriter &)> &produce,
                     FileAccess access, QString *error)
{
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = writeFailureText(path, reason);
        return false;
    };
    if (path.isEmpty())
        return fail(Messages::tr("没有文件名"));
    // A pipe or a device (/dev/null, /dev/stdout) is written into, never replaced.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // Opened without waiting: a FIFO nobody reads would hold the open, and the program,
        // forever. Writes wait as usual once it is open.
        errno = 0;
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int systemError = errno;
            return fail(systemError == ENXIO ? Messages::tr("没有程序在读取它")
                                             : qt_error_string(systemError));
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::optional<QString> failed;
        produce([&](QByteArrayView piece) {
            failed = writeInto(fd, piece);
            return !failed;
        });
        ::close(fd);
        return failed ? fail(*failed) : true;
    }
    const Kept kept = keptOf(path);
    QSaveFile file(path);
    errno = 0;
    // Unbuffered: a buffered write reports success and the flush at commit can cut the file
    // short past a size limit or on a full disk without a word.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(failureReason(file, errno));
    // QSaveFile gives the new file the old one's permissions; owner-only files are made so
    // before a byte is written.
    if (access == FileAccess::OwnerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    std::optional<QString> failed;
    produce([&](QByteArrayView piece) {
        errno = 0;
        if (file.write(piece.data(), piece.size()) == piece.size())
            return true;
        failed = failureReason(file, errno);
        return false;
    });
    if (failed) {
        file.cancelWriting();
        return fail(*failed);
    }
    errno = 0;
    if (!file.commit())
        return fail(failureReason(file, errno));
    // The replacement keeps the mode of the file it replaces (QSaveFile makes a read-only
    // one writable) and, where this process may set it, its owner.
    if (kept.exists && access == FileAccess::Default) {
        const QByteArray name = QFile::encodeName(path);
        ::chmod(name.constData(), kept.status.st_mode & 07777);
        [[maybe_unused]] const int owned =
            ::chown(name.constData(), kept.status.st_uid, kept.status.st_gid);
    }
    return true;
}

void interruptWrites()
{
    s_writesInterrupted = 1;
}

bool writesInterrupted()
{
    return s_writesInterrupted != 0;
}

bool readWholeFile(const QString &path, QByteArray &content, QString *error)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    if (file.isOpen() && file.error() == QFileDevice::NoError)
        return true;
    if (error)
        *error = readFailureText(path, file.errorString());
    return false;
}

TextLines::TextLines(QByteArrayView bytes)
{
    // The file's byte order mark, and a second one right behind it: files were always read as
    // one text, and decoding it dropped that one too.
    for (int marks = 0; marks < 2 && bytes.startsWith("\xEF\xBB\xBF"); ++marks)
        bytes = bytes.sliced(3);
    m_text = bytes;
}

QByteArrayView TextLines::nextBytes()
{
    if (atEnd())
        return {};
    qsizetype end = m_text.indexOf('\n', m_pos);
    const qsizetype following = end < 0 ? m_text.size() : end + 1;
    if (end < 0)
        end = m_text.size();
    if (end > m_pos && m_text.at(end - 1) == '\r')
        --end;
    const QByteArrayView line = m_text.sliced(m_pos, end - m_pos);
    m_pos = following;
    return line;
}

QString asOneLine(const QString &value)
{
    if (!value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString line = value;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return line;
}

QString writeFailureText(const QString &path, const QString &reason)
{
    return Messages::tr("无法写入文件：%1（%2）").arg(QDir::toNativeSeparators(path), reason);
}

QString readFailureText(const QString &path, const QString &reason)
{
    return Messages::tr("无法读取文件：%1（%2）").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace trawl
