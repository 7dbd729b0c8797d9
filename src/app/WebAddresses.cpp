/*
 * Reads each configured web address from the Web group of the settings file anew at every call,
 * and gives an empty string for any value it cannot use.
 */
#include "app/WebAddresses.h"

#include "core/check/CheckRunSettings.h"

#include <QSettings>
#include <QUrl>

namespace {

QString webAddress(const QString &key)
{
    const QSettings file(CheckRunSettings::filePath(), QSettings::IniFormat);
    const QString value = file.value(QStringLiteral("Web/") + key).toString().trimmed();
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return value;
}

} // namespace

QString WebAddresses::logo()
{
    return webAddress(QStringLiteral("LogoAddress"));
}

QString WebAddresses::demoPage()
{
    return webAddress(QStringLiteral("DemoPage"));
}

QString WebAddresses::homePage()
{
    return webAddress(QStringLiteral("HomePage"));
}
