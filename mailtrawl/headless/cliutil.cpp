#include "mailtrawl/headless/cliutil.h"

#include "mailtrawl/engine/failuretext.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace trawl::cli {

void applyFilters(const QCommandLineParser &parser, Settings &settings)
{
    for (const FilterOption &option : filterOptions)
        settings.setFilterText(option.box, parser.value(QString::fromLatin1(option.name)));
}

void installTranslation()
{
    if (QLocale().language() == QLocale::Chinese)
        return;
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
    if (file.exists() ? ::access(QFile::encodeName(path).constData(), W_OK) != 0
                      : ::access(folderName.constData(), W_OK | X_OK) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

QString fallbackPath(const QString &what)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = folder + u'/' + what + u'-' + stamp + QStringLiteral(".txt");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + u'/' + what + u'-' + stamp + u'-' + QString::number(n) +
               QStringLiteral(".txt");
    return path;
}

QString elapsedText(qint64 seconds)
{
    return Cli::tr("%1 秒").arg(seconds);
}

bool exportFormatOption(const QCommandLineParser &parser, std::optional<ExportFormat> &format)
{
    format.reset();
    if (!parser.isSet(QStringLiteral("format")))
        return true;
    format = parseExportFormat(parser.value(QStringLiteral("format")));
    if (!format)
        printError(Cli::tr("--format 只能是 text、csv 或 jsonl"));
    return format.has_value();
}

void AddressOutput::add(const QString &row, const Provenance *source)
{
    m_writer.append(m_pending, row, source);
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
