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

QString chineseManualPath()
{
    if (QCoreApplication::instance()) {
        const QString installed = existingFile(
            QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral(TRAWL_HELP_MANUAL_RELATIVE))));
        if (!installed.isEmpty())
            return installed;
    }
    return existingFile(QStringLiteral(TRAWL_HELP_MANUAL_SOURCE));
}

} // namespace

QString helpManualPath(bool english)
{
    const QString manual = chineseManualPath();
    if (!english || manual.isEmpty())
        return manual;
    // The English manual lies beside the Chinese one, installed or in the source tree.
    const QString translated =
        existingFile(QFileInfo(manual).dir().filePath(QStringLiteral("index.en.html")));
    return translated.isEmpty() ? manual : translated;
}

} // namespace trawl::ui
