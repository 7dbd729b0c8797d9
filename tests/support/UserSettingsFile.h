#pragma once

#include "core/check/CheckRunSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// The user's settings file ("settings.ini") holding `text`, in a configuration folder of its own
// (XDG_CONFIG_HOME) for as long as the object lives. Make it before the window (WindowFixture),
// which otherwise gives itself an empty configuration folder.
class UserSettingsFile
{
public:
    explicit UserSettingsFile(const QByteArray &text)
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        const QString file = CheckRunSettings::filePath();
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile settings(file);
        if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            settings.write(text);
    }
    ~UserSettingsFile() { qunsetenv("XDG_CONFIG_HOME"); }
    UserSettingsFile(const UserSettingsFile &) = delete;
    UserSettingsFile &operator=(const UserSettingsFile &) = delete;

private:
    QTemporaryDir m_config;
};
