/*
 * Tries two paths fixed at build time in turn and returns the first that names an existing file,
 * made absolute, or an empty string.
 */
#include "mailtrawl/ui/installpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace trawl::ui {

namespace {

QString existingFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

QString helpManualPath()
{
    // applicationDirPath() needs the application object; without one only the second path is
    // tried.
    if (QCoreApplication::instance()) {
        const QString installed = existingFile(
            QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral(TRAWL_HELP_MANUAL_RELATIVE))));
        if (!installed.isEmpty())
            return installed;
    }
    return existingFile(QStringLiteral(TRAWL_HELP_MANUAL_SOURCE));
}

} // namespace trawl::ui
