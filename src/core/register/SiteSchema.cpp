/*
 * Defines the layout of the register's table, the captions its fields go under in the import and
 * the export, how the table is built, and how a table in the earlier layout is recognised and
 * brought up to date. fields() gives the field definitions in file order; makeTable() builds a
 * Table from them with a unique index on Name and the duplicate-key text. isPreviousLayout() tests
 * for the missing ImageIndex field. upgradePreviousLayout() first checks that every shared field
 * is present, then restructures the table while holding it exclusively.
 */
#include "core/register/SiteSchema.h"

// The order of this list is the order of the fields in the file. Date, Memo and Integer fields
// carry a size of 0. ImageIndex is the only field given a default, QVariant(0).
QList<FieldDef> SiteSchema::fields()
{
    return {
        {Name, FieldType::String, 32, false, {}},
        {URL, FieldType::String, 200, false, {}},
        {Added, FieldType::Date, 0, false, {}},
        {LastFound, FieldType::Date, 0, false, {}},
        {ContactName, FieldType::String, 32, false, {}},
        {Contactemail, FieldType::String, 64, false, {}},
        {ContactCompany, FieldType::String, 32, false, {}},
        {ShortCheck, FieldType::String, 64, false, {}},
        {LongCheck, FieldType::Memo, 0, false, {}},
        {ImageIndex, FieldType::Integer, 0, true, QVariant(0)},
        {Notes, FieldType::Memo, 0, false, {}},
    };
}

// The captions are built once and searched in order, ignoring letter case. For example,
// caption("url") gives "Your Link Found At...", while "Phone" matches nothing and comes back
// unchanged.
QString SiteSchema::caption(const QString &field)
{
    static const QList<std::pair<QString, QString>> captions{
        {Name, QStringLiteral("Name")},
        {URL, QStringLiteral("Your Link Found At...")},
        {Added, QStringLiteral("Last Updated")},
        {LastFound, QStringLiteral("Last Found")},
        {ContactName, QStringLiteral("Contact Name")},
        {Contactemail, QStringLiteral("Contact Email")},
        {ContactCompany, QStringLiteral("Company")},
        {ShortCheck, QStringLiteral("Required String")},
        {LongCheck, QStringLiteral("Preferred HTML Code")},
        {ImageIndex, QStringLiteral("Result")},
        {Notes, QStringLiteral("Notes")},
    };
    for (const auto &[name, text] : captions) {
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return text;
    }
    return field;
}

Table *SiteSchema::makeTable(QObject *parent)
{
    // The table's key index is IndexName over the Name field.
    auto *table = new Table(TableName, fields(), KeyIndex{IndexName, Name}, parent);
    table->setDuplicateKeyMessage(DuplicateKeyFormat);
    return table;
}

bool SiteSchema::isPreviousLayout(const Table &table)
{
    // The test is only whether ImageIndex is absent; the other fields are checked in
    // upgradePreviousLayout.
    return !table.hasField(ImageIndex);
}

void SiteSchema::upgradePreviousLayout(Table &table)
{
    // Every field the two layouts share must be there: a table that merely lacks ImageIndex
    // but is otherwise foreign would lose data if rewritten.
    for (const FieldDef &field : fields()) {
        // ImageIndex and Notes are left out of the check because the earlier layout had neither.
        // Any other missing field throws before the table is touched.
        if (field.name != ImageIndex && field.name != Notes && !table.hasField(field.name))
            throw PlatformError(QStringLiteral("The table '%1' has an unknown layout: it has no field '%2'.")
                                    .arg(TableName, field.name));
    }
    // Exclusive access is cleared on both paths. On failure the flag is released first and then
    // the restructure's own exception is rethrown unchanged.
    table.setExclusive(true);
    try {
        table.restructure();
    } catch (...) {
        table.setExclusive(false);
        throw;
    }
    table.setExclusive(false);
}
