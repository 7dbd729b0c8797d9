#include "core/check/CheckRunSettings.h"

#include "platform/UserConfigFiles.h"

#include <QSettings>

#include <algorithm>

QString CheckRunSettings::filePath()
{
    return userConfigFilePath(QStringLiteral("settings.ini"));
}

int CheckRunSettings::transfersAtOnce()
{
    const QSettings file(filePath(), QSettings::IniFormat);
    bool isNumber = false;
    const int value = file.value(QStringLiteral("CheckRun/TransfersAtOnce")).toString().trimmed().toInt(&isNumber);
    if (!isNumber)
        return DefaultTransfersAtOnce;
    return std::clamp(value, 1, MostTransfersAtOnce);
}
