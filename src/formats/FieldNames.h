#pragma once

#include "TransferFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
// The name one title becomes under `rules`, before it is made unique among the others.
QString name(const QString &title, const Rules &rules);

// How the dBase and Paradox writers name their fields.
Rules dBase();
Rules paradox();
// The rules by which the fields of a table of `format` were most likely named (by Pellwick or
// another program), as its descriptor gives them (dBase, Paradox); nothing for formats whose
// titles are free text.
std::optional<Rules> forFormat(TransferFormat format);

} // namespace FieldNames
