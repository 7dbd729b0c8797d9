#pragma once

#include "platform/Table.h"

#include <QObject>
#include <QString>

// The register of partner sites: one table "LinkCheck" in the file "LinkCheck.db", one record per
// site, its Names unique whatever their letter case. Other programs may read this file, so the
// field names, their order and sizes stay as they are.
namespace SiteSchema {

inline const QString FileName = QStringLiteral("LinkCheck.db");
inline const QString TableName = QStringLiteral("LinkCheck");
inline const QString IndexName = QStringLiteral("Nameidx");

inline const QString Name = QStringLiteral("Name");
inline const QString URL = QStringLiteral("URL");
inline const QString Added = QStringLiteral("Added");
inline const QString LastFound = QStringLiteral("LastFound");
inline const QString ContactName = QStringLiteral("ContactName");
inline const QString Contactemail = QStringLiteral("Contactemail");
inline const QString ContactCompany = QStringLiteral("ContactCompany");
inline const QString ShortCheck = QStringLiteral("ShortCheck");
inline const QString LongCheck = QStringLiteral("LongCheck");
inline const QString ImageIndex = QStringLiteral("ImageIndex");
inline const QString Notes = QStringLiteral("Notes");

// How the store words a second record with a Name already taken. The record rules recognise a
// duplicate by this exact text, and scripts written against earlier versions look for it too.
inline const QString DuplicateKeyFormat
    = QStringLiteral("DBISAM Engine Error # 9729 Duplicate key found in the index '%1' of the table '%2'");
inline const QString DuplicateKeyMessage = DuplicateKeyFormat.arg(IndexName, TableName);

// The eleven fields of the current layout, in order.
QList<FieldDef> fields();

// The caption a field goes under in the import and the export: the title of its column in an
// export, and a second name the import knows its column by. Six are the import's own; the others
// are what the window calls them. A field of another layout keeps its name.
QString caption(const QString &field);

// The register's table, not yet pointed at a file.
Table *makeTable(QObject *parent);

// Earlier versions kept a phone number and had neither a result image nor notes; such a table
// is recognised by the missing ImageIndex and rewritten into the current layout, every record
// and value of the kept fields included.
bool isPreviousLayout(const Table &table);
void upgradePreviousLayout(Table &table);

} // namespace SiteSchema
