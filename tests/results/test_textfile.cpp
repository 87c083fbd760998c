// Replacing a file: the replacement keeps the mode of the file it replaces, and a failed write
// names the system's reason.
#include "mailtrawl/results/textfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using trawl::FileAccess;

mode_t modeOf(const QString &path)
{
    struct stat status
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(ReplaceFile, KeepsTheModeOfTheFileItReplaces)
{
    struct Case
    {
        mode_t before;
        FileAccess access;
        mode_t after;
    };
    const Case cases[] = {
        {0644, FileAccess::Default, 0644},   {0640, FileAccess::Default, 0640},
        {0600, FileAccess::Default, 0600},   {0664, FileAccess::Default, 0664},
        {0644, FileAccess::OwnerOnly, 0600}, {0640, FileAccess::OwnerOnly, 0600},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        QFile::remove(path);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\n");
        old.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
        QString error;
        ASSERT_TRUE(trawl::replaceFile(path, "new\n", c.access, &error)) << error.toStdString();
        EXPECT_EQ(modeOf(path), c.after) << std::oct << c.before;
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "new\n");
    }
}

// A read-only file is replaced only where the process may (root may); when it is, it stays
// read-only.
TEST(ReplaceFile, AReadOnlyFileStaysReadOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    QString error;
    if (trawl::replaceFile(path, "new\n", FileAccess::Default, &error))
        EXPECT_EQ(modeOf(path), mode_t(0444));
    else
        EXPECT_FALSE(error.isEmpty());
}

// Past the file size limit a write fails with EFBIG: the message says so, not "Unknown error".
TEST(ReplaceFile, AFailedWriteNamesTheSystemsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    struct rlimit saved
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written =
        trawl::replaceFile(path, QByteArray(1024 * 1024, 'x'), FileAccess::Default, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Unknown error"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path)); // nothing half written is left
}

} // namespace
