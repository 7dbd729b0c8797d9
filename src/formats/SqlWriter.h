#pragma once

#include "StreamTargetWriter.h"

#include <QString>
#include <QStringList>

// A script of standard SQL that creates the table and fills it, one INSERT per record, inside
// one transaction: it loads unchanged into SQLite and PostgreSQL. Identifiers are the column
// titles in double quotes, strings are in single quotes, each quote inside doubled, so no value
// can end a literal or a statement. NUL and the other control characters except tab and line
// breaks are left out (PostgreSQL cannot store NUL, and a command-line client may stop at it).
// Dates are 'YYYY-MM-DD' literals that a DATE column takes in both databases.
class SqlWriter : public StreamTargetWriter
{
public:
    explicit SqlWriter(QIODevice *device = nullptr);

    static QString identifier(const QString &name);
    static QString stringLiteral(const QString &text);

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;
    bool writeEnd() override;

private:
    QString m_insertStart; // INSERT INTO "t" ("a", "b") VALUES (
};
