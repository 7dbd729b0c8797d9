/*
 * Undoes the apostrophe an export puts before formula-like values. After a row is written, it runs
 * the prefix normalisation over the listed fields that the row gave, storing a field back only
 * when its value changed.
 */
#include "core/transfer/ImportValues.h"

#include "core/register/PrefixNormalisation.h"
#include "core/register/SiteSchema.h"
#include "platform/Table.h"

QString ImportValues::withoutFormulaGuard(const QString &value)
{
    // Example: "'=A1" gives "=A1", while "'" and "''=A1" come back unchanged.
    if (value.size() < 2 || value.front() != QLatin1Char('\''))
        return value;
    switch (value.at(1).unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
        return value.mid(1);
    default:
        return value;
    }
}

const QStringList &ImportValues::normalisedFields()
{
    static const QStringList fields{SiteSchema::ShortCheck, SiteSchema::URL};
    return fields;
}

void ImportValues::finishWrittenFields(Table &table, const QStringList &written)
{
    for (const QString &field : normalisedFields()) {
        if (!written.contains(field))
            continue;
        const QString value = table.text(field);
        const QString normalised = normalisePrefix(value);
        if (normalised != value)
            table.setText(field, normalised);
    }
}
