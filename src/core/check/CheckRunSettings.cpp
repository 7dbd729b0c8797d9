/*
 * Reads the check run's user settings from the INI file at filePath(). Each read opens the file
 * afresh, so a changed value counts from the next call on.
 */
#include "core/check/CheckRunSettings.h"

#include "platform/UserConfigFiles.h"

#include <QSettings>

#include <algorithm>

QString CheckRunSettings::filePath()
{
    return userConfigFilePath(QStringLiteral("settings.ini"));
}

namespace {

int wholeNumber(const QString &key, int defaultValue, int most)
{
    const QSettings file(CheckRunSettings::filePath(), QSettings::IniFormat);
    bool isNumber = false;
    // A missing key or a value that is not a whole number gives the default, after spaces are
    // trimmed. A value out of range is clamped: TransfersAtOnce=20 gives 16, and 0 gives 1.
    const int value = file.value(key).toString().trimmed().toInt(&isNumber);
    if (!isNumber)
        return defaultValue;
    return std::clamp(value, 1, most);
}

} // namespace

int CheckRunSettings::transfersAtOnce()
{
    return wholeNumber(QStringLiteral("CheckRun/TransfersAtOnce"), DefaultTransfersAtOnce, MostTransfersAtOnce);
}

int CheckRunSettings::historyEntriesPerSite()
{
    return wholeNumber(
        QStringLiteral("CheckRun/HistoryEntriesPerSite"), DefaultHistoryEntriesPerSite, MostHistoryEntriesPerSite);
}
