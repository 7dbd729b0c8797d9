#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// A site record as tests write it straight into a register file, bypassing the record rules.
struct SiteRow
{
    QString name;
    QString url;
    QString shortCheck;
    QString longCheck;
    int imageIndex = 0;
    QDate added;
    QDate lastFound;
    QString notes;
};

namespace RegisterFiles {
// Writes the rows into "LinkCheck.db" in `dir` (current layout, created when missing), in one
// transaction.
void write(const QString &dir, const QList<SiteRow> &rows);
// Reads every row back in name order.
QList<SiteRow> read(const QString &dir);
// Writes a register of the layout earlier versions kept (ten fields, with ContactPhone).
void writePreviousLayout(
    const QString &dir, const QList<SiteRow> &rows, const QString &phone = QStringLiteral("555-0100"));
// Names of the stored columns of LinkCheck, in order.
QStringList columns(const QString &dir);
// Runs SQL on the register file in `dir` through a connection of its own, as another program
// would; a failure fails the test with SQLite's message.
void exec(const QString &dir, const QByteArray &sql);
} // namespace RegisterFiles
