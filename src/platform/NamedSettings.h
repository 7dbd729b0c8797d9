#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Sets of settings that the user keeps under names of his own choosing (a wizard's choices, say),
// in one settings file of the user's configuration folder. Each kind of set (`kind`, e.g.
// "Import") has its own names; a name may hold any characters and is matched exactly.
//
// Values are whatever QSettings keeps: text, numbers, booleans, lists of them. Nothing here
// decides what belongs in a set: a caller that handles a secret leaves it out.
class NamedSettings
{
public:
    explicit NamedSettings(QString kind);

    // The settings file: "<configuration folder>/<application name>/wizard-settings.ini", the
    // folder as the desktop names it (XDG_CONFIG_HOME on Linux) at the time of each call.
    static QString filePath();

    // The names of the saved sets, sorted ignoring case.
    QStringList names() const;
    bool contains(const QString &name) const;
    // Replaces a set of the same name. False (with nothing written) when the file cannot be
    // written or the name is empty.
    bool save(const QString &name, const QVariantMap &values);
    std::optional<QVariantMap> load(const QString &name) const;
    bool remove(const QString &name);

private:
    QString groupOf(const QString &name) const;

    QString m_kind;
};
