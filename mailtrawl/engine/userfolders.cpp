/*
 * Each lookup builds the current and the earlier path under the platform's generic location and
 * probes the disk on each call, keeping nothing, so a later call can answer differently once the
 * new name appears. No files are moved.
 */
#include "mailtrawl/engine/userfolders.h"

#include "common/buildinfo.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace trawl {

namespace {

const QString EarlierFolderName = QStringLiteral("Trawlmark");

} // namespace

QString userDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString current = base + u'/' + QString::fromLatin1(build::appId);
    const QString earlier = base + u'/' + EarlierFolderName + QStringLiteral("/mailtrawl");
    if (!QFileInfo(current).isDir() && QFileInfo(earlier).isDir())
        return earlier;
    return current;
}

QString userSettingsFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return {};
    const QString name = QStringLiteral("/mailtrawl.ini");
    const QString current = base + u'/' + QString::fromLatin1(build::appId) + name;
    const QString earlier = base + u'/' + EarlierFolderName + name;
    // The file itself is tested, not its folder: an empty folder of the new name leaves the
    // earlier settings in use.
    if (!QFileInfo::exists(current) && QFileInfo::exists(earlier))
        return earlier;
    return current;
}

} // namespace trawl
