/*
 * Wraps one SQLite prepared statement for Table's own files, so that it is prepared once and
 * finalized exactly once. The constructor compiles the SQL or throws PlatformError with the
 * database's message, and the destructor finalizes it. It is used in a fixed order: reset(), then
 * bind() for each parameter, then step() until it returns false. While step() returns true,
 * int64(), anyValue() or column() read the current row. Copying is deleted, so no two objects ever
 * finalize the same handle.
 */
#pragma once

#include "platform/Table.h"

#include <QString>
#include <QVariant>

#include <sqlite3.h>

// Shared by the files that make up Table, and included by them alone.

// A prepared statement kept for the life of the open table; values are always bound, never
// spliced into the SQL.
class Table::Statement
{
public:
    Statement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        // The byte array has to outlive the prepare call. Passing its length lets SQLite take the
        // SQL without looking for a terminator.
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            // A throwing constructor never reaches the destructor, so any half-made handle is
            // finalized here. Finalizing null does nothing, and clearing the pointer leaves no
            // dangling handle behind.
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw PlatformError(message);
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Rewinds the statement so it can run again and drops every earlier binding, so a parameter
    // left unbound reads as NULL instead of keeping the last run's value. It returns the statement
    // so that a bind can follow on the same line.
    Statement &reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return *this;
    }

    // Positions count from 1. Null binds NULL, and Int, LongLong and Bool bind as 64-bit integers,
    // so true gives 1. Anything else, a double included, binds as its text: 2.5 is stored as
    // "2.5". SQLITE_TRANSIENT makes SQLite copy the bytes, because `utf8` dies at the end of the
    // branch.
    void bind(int position, const QVariant &value)
    {
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(m_stmt, position);
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
            || value.typeId() == QMetaType::Bool) {
            rc = sqlite3_bind_int64(m_stmt, position, value.toLongLong());
        } else {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw PlatformError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    // True while a row is available; errors are thrown with the database's message.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Keeps the extended code so a caller can tell what kind of failure it was after catching
        // the exception. Only this path sets it, so a later successful step does not clear it.
        m_lastError = sqlite3_extended_errcode(m_db);
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        // Rewinding before the throw leaves the statement ready for the next reset() and bind().
        sqlite3_reset(m_stmt);
        throw PlatformError(message);
    }

    int lastError() const { return m_lastError; }

    // Columns count from 0, unlike bind positions.
    qint64 int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
    int columnCount() const { return sqlite3_column_count(m_stmt); }

    // A column as its stored type gives it.
    QVariant anyValue(int column) const
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                sqlite3_column_bytes(m_stmt, column)));
        default:
            break;
        }
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
    }

    // Converts the stored value to the field's type. An integer stored in an Integer field is cut
    // to int. An Integer field holding text goes through toInt(), so "12" gives 12 and "abc" or
    // "3.5" gives 0. Every other field type gets a QString, so a stored 7 in a String field reads
    // as "7".
    QVariant column(int column, FieldType type) const
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            if (type == FieldType::Integer)
                return QVariant(int(sqlite3_column_int64(m_stmt, column)));
            break;
        default:
            break;
        }
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        const QString value = QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
        if (type == FieldType::Integer)
            return QVariant(value.toInt());
        return QVariant(value);
    }

private:
    // Not owned here. It is used only to fetch error messages and codes.
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_lastError = SQLITE_OK;
};
