#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Field names for table formats whose names are short and limited to some characters: each title
// is turned into a name the format accepts, cut to its length, and made unique (letter case
// ignored) by replacing its end with a number.
namespace FieldNames {

struct Rules
{
    int maxLength = 10;
    // A character the format accepts in a name; others become '_'.
    std::function<bool(QChar)> allowed;
    // A name must start with a letter; otherwise the prefix is put in front.
    bool letterFirst = false;
    QString prefix = QStringLiteral("F");
    // Names the format reserves (compared without regard to case); they get a '_' appended.
    QStringList reserved;
    // Used for a title that leaves nothing.
    QString fallback = QStringLiteral("FIELD");
};

QStringList make(const QStringList &titles, const Rules &rules);

} // namespace FieldNames
