#pragma once

#include "RowWindow.h"
#include "SourceReader.h"

#include <QHash>
#include <QSqlQuery>

#include <optional>

// A table, or the result of a SELECT statement, of a database reached through one of Qt's SQL
// drivers (SQLite, PostgreSQL, MySQL/MariaDB, ODBC, whichever are installed). Each reader has a
// connection of its own, removed when the reader goes. The password is handed to the driver and
// nowhere else: no message, log or setting carries it. A SQLite file is opened read-only and
// never created; other servers are asked for a read-only session. Table names are quoted here,
// whole, for the driver's SQL (Qt's own quoting leaves some names as SQL); a statement is
// accepted only when it is one SELECT.
class DatabaseReader : public SourceReader
{
public:
    DatabaseReader();
    ~DatabaseReader() override;
    DatabaseReader(const DatabaseReader &) = delete;
    DatabaseReader &operator=(const DatabaseReader &) = delete;

    bool open(const SourceOptions &options) override;
    QStringList tableNames() const override { return m_tableNames; }
    QStringList columnTitles() const override { return m_titles; }
    bool readRow(QStringList &values) override;

    // Empty when `statement` is one SELECT statement; otherwise why it is refused.
    static QString refusalOfStatement(const QString &statement);
    // How the connection is named in messages: driver, user, host and database, no password.
    static QString describe(const DatabaseConnection &connection);
    // `name` as one identifier between `open` and `close`, each `close` inside it doubled, so
    // that nothing in it (quotes, brackets, dots, comments) is read as SQL.
    static QString quoteIdentifier(const QString &name, QChar open, QChar close);

private:
    // Where each name of m_tableNames is read from, quoted for the driver.
    QHash<QString, QString> m_tableReferences;
    QString m_connectionName;
    QString m_label;
    QStringList m_tableNames;
    QStringList m_titles;
    std::optional<QSqlQuery> m_query;
    RowWindow m_window;
};
