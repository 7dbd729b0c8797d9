/*
 * Builds the path of a user settings file: the generic configuration folder, then a subfolder
 * named after the application, then the given name.
 */
#include "platform/UserConfigFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString userConfigFilePath(const QString &fileName)
{
    // Without the fallback, an empty name would give "/" + fileName, an absolute path that
    // QDir::filePath returns unchanged.
    const QString application = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("application")
                                                                              : QCoreApplication::applicationName();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(application + QLatin1Char('/') + fileName);
}
