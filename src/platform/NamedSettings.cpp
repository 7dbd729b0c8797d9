#include "NamedSettings.h"

#include "platform/UserConfigFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace {

// A set's name becomes a group of the file. QSettings gives '/' and '\' a meaning of their own,
// and some platforms ignore letter case in keys, while names are matched exactly: so a name is
// stored as the hexadecimal digits of its UTF-8 bytes, behind a letter.
QString encodedName(const QString &name)
{
    return QLatin1Char('n') + QString::fromLatin1(name.toUtf8().toHex());
}

QString decodedName(const QString &key)
{
    return QString::fromUtf8(QByteArray::fromHex(key.mid(1).toLatin1()));
}

// The keys inside a set are the caller's own identifiers; only the separators need escaping.
QString encodedKey(const QString &key)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(key));
}

QString decodedKey(const QString &key)
{
    return QUrl::fromPercentEncoding(key.toLatin1());
}

} // namespace

NamedSettings::NamedSettings(QString kind) : m_kind(std::move(kind))
{ }

QString NamedSettings::filePath()
{
    return userConfigFilePath(QStringLiteral("wizard-settings.ini"));
}

QString NamedSettings::groupOf(const QString &name) const
{
    return encodedKey(m_kind) + QLatin1Char('/') + encodedName(name);
}

QStringList NamedSettings::names() const
{
    QSettings file(filePath(), QSettings::IniFormat);
    file.beginGroup(encodedKey(m_kind));
    QStringList result;
    for (const QString &key : file.childGroups())
        result << decodedName(key);
    std::sort(result.begin(), result.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return result;
}

bool NamedSettings::contains(const QString &name) const
{
    return names().contains(name);
}

bool NamedSettings::save(const QString &name, const QVariantMap &values)
{
    if (name.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    QSettings file(filePath(), QSettings::IniFormat);
    file.remove(groupOf(name));
    file.beginGroup(groupOf(name));
    // A marker key, so that a set with no values is still listed.
    file.setValue(QStringLiteral(".saved"), true);
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        file.setValue(encodedKey(value.key()), value.value());
    file.endGroup();
    file.sync();
    return file.status() == QSettings::NoError;
}

std::optional<QVariantMap> NamedSettings::load(const QString &name) const
{
    if (!contains(name))
        return std::nullopt;
    QSettings file(filePath(), QSettings::IniFormat);
    file.beginGroup(groupOf(name));
    QVariantMap values;
    for (const QString &key : file.childKeys()) {
        if (key == QLatin1String(".saved"))
            continue;
        values.insert(decodedKey(key), file.value(key));
    }
    return values;
}

bool NamedSettings::remove(const QString &name)
{
    if (!contains(name))
        return false;
    QSettings file(filePath(), QSettings::IniFormat);
    file.remove(groupOf(name));
    file.sync();
    return file.status() == QSettings::NoError;
}
