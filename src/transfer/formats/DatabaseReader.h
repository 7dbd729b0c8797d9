#pragma once

#include "RowWindow.h"
#include "SourceReader.h"

#include <QSqlQuery>

#include <optional>

// A table, or the result of a SELECT statement, of a database reached through one of Qt's SQL
// drivers (SQLite, PostgreSQL, MySQL/MariaDB, ODBC, whichever are installed). Each reader has a
// connection of its own, removed when the reader goes. The password is handed to the driver and
// nowhere else: no message, log or setting carries it. A SQLite file is opened read-only and
// never created. Table names are quoted by the driver; a statement is accepted only when it is
// one SELECT.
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

private:
    QString m_connectionName;
    QString m_label;
    QStringList m_tableNames;
    QStringList m_titles;
    std::optional<QSqlQuery> m_query;
    RowWindow m_window;
};
