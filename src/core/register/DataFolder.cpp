/*
 * Works out the per-user data folder from XDG_DATA_HOME or the home folder and, when the desktop
 * option is given, creates it and makes it the working folder.
 */
#include "core/register/DataFolder.h"

#include <QDir>
#include <QStringList>

namespace DataFolder {

QString desktopDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The base directory specification ignores a relative value.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("pellwick"));
}

QString enterWhenAsked(const QStringList &arguments)
{
    if (!arguments.contains(DesktopOption))
        return {};
    const QString folder = desktopDataFolder();
    // mkpath also succeeds when the folder already exists; on a failure here or below, the working
    // folder is left as it was.
    if (!QDir().mkpath(folder))
        return QStringLiteral("The data folder %1 could not be created.").arg(QDir::toNativeSeparators(folder));
    if (!QDir::setCurrent(folder))
        return QStringLiteral("The data folder %1 could not be opened.").arg(QDir::toNativeSeparators(folder));
    return {};
}

} // namespace DataFolder
