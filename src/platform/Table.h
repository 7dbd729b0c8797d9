#pragma once

#include "platform/Errors.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <map>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

enum class FieldType { String, Memo, Integer, Date };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // longest text a String field keeps, in characters
    bool required = false; // a record without a value is refused at post
    QVariant defaultValue; // given to every new record; null for none
};

// The one index of a table: unique, case-insensitive, on one field. It orders every walk
// through the table and serves every key search.
struct KeyIndex
{
    QString name;
    QString field;
};

// One table of one SQLite file, used like a dataset: a current record, walked in key order,
// edited in place and written back by Post. Changes pass through events that may refuse them.
//
// Every operation runs on the thread that owns the table. Events are plain callbacks so that
// an exception thrown by a handler (a refusal) travels back to whoever asked for the change.
class Table : public QObject
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class ErrorAction { Fail, Abort };

    Table(QString tableName, QList<FieldDef> fields, KeyIndex key, QObject *parent = nullptr);
    ~Table() override;

    // --- database --------------------------------------------------------------------------
    void setDatabaseFile(const QString &path);
    QString databaseFile() const { return m_file; }
    // Opens (creating when absent) the database file. A file that is not a database, or one
    // that cannot be opened, is reported and left untouched.
    void connectDatabase();
    void disconnectDatabase();
    bool isConnected() const { return m_db != nullptr; }

    // --- structure (table closed) ---------------------------------------------------------
    QString tableName() const { return m_tableName; }
    bool exists() const;
    // Creates the table empty, in the layout given to the constructor, with its key index.
    void create();
    // Rewrites the stored table into the layout given to the constructor: fields of the same
    // name keep their values, fields the layout lacks are dropped, new fields take their
    // defaults. All or nothing.
    void restructure();
    // Rebuilds every index and checks the file; a damaged file is reported.
    void repair();
    // Rewrites the file compactly.
    void optimise();
    // Removes every record in one operation; no event runs.
    void emptyTable();
    // While exclusive, structural work is one transaction that no other writer can enter.
    void setExclusive(bool exclusive);
    bool isExclusive() const { return m_exclusive; }

    // --- opening --------------------------------------------------------------------------
    // Opening places the table on its first record in key order.
    void open();
    // Closing drops an edit in progress without posting it.
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // Fields of the stored table (which may be an older layout than the constructor's).
    int fieldCount() const { return m_storedFields.size(); }
    bool hasField(const QString &name) const { return m_storedFields.contains(name, Qt::CaseInsensitive); }
    const QList<FieldDef> &fieldDefs() const { return m_fields; }
    int fieldSize(const QString &name) const { return m_fields.at(fieldIndex(name)).size; }

    // Caption under which other components show a field: its name until one is set, and again
    // once the table has been closed.
    QString displayLabel(const QString &name) const;
    void setDisplayLabel(const QString &name, const QString &label);

    // --- positioning: each first settles an edit in progress (post if modified, else cancel)
    void first();
    void next();
    bool eof() const { return m_eof; }
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    // Finds the record whose key equals `key` ignoring case; when none does, the current
    // record stays where it was.
    bool findKey(const QString &key);
    // Finds the record with this row id, whatever its key holds (a key search cannot find a key
    // stored as bytes that are not text, or as null); when none has it, the current record stays
    // where it was.
    bool findRow(qint64 rowId);
    // The row id of the current record; -1 when there is none (an empty table, a new record).
    qint64 rowId() const { return m_state == State::Insert ? -1 : m_rowid; }
    bool hasCurrentRecord() const { return m_rowid >= 0 || m_state == State::Insert; }

    // --- reading many records at once (the current record does not move, no edit is settled)
    // Every record's value of `field`, in key order: what a walk from first() would visit. With
    // rowIds, the row id of each of those records as well, read in the same pass.
    QList<QVariant> fieldValues(const QString &field, QList<qint64> *rowIds = nullptr) const;
    // For each of `keys`, the value of `field` in the record that findKey would find for it, all
    // in one read of the table instead of one key search per key. Keys that find no record are
    // left out of the result.
    QHash<QString, QVariant> lookupValues(const QStringList &keys, const QString &field) const;
    // The values of `fields` in every record, in key order, handed to `visit` one record at a time
    // through a cursor of the walk's own, so that the table's current record, and an edit in
    // progress on it, stay as they are. The walk ends early when `visit` returns false.
    void readRecords(const QStringList &fields, const std::function<bool(const QList<QVariant> &)> &visit) const;
    // The same walk, handing each record's row id to `visit` beside its values.
    void readRecordsWithRowIds(
        const QStringList &fields, const std::function<bool(qint64, const QList<QVariant> &)> &visit) const;
    // The values of `fields` in the records with these row ids, in the order given, handed to
    // `visit` with each row id as the walk above does; a row id that no record has is passed over.
    // One index seek per record, so that a caller can visit the records in an order of its own.
    void readRecordsByRowIds(const QList<qint64> &rowIds, const QStringList &fields,
        const std::function<bool(qint64, const QList<QVariant> &)> &visit) const;

    // --- fields of the current record -----------------------------------------------------
    QVariant value(const QString &name) const;
    // The field's value as it was when the edit under way began (the stored value); null while
    // a new record is being inserted. Outside an edit, the current value.
    QVariant oldValue(const QString &name) const;
    QString text(const QString &name) const; // empty for null; dates as YYYY-MM-DD
    int integer(const QString &name) const;
    QDate date(const QString &name) const;
    // Setting needs edit or insert state. Strings longer than their field are cut; an empty
    // text stores null.
    void setValue(const QString &name, const QVariant &value);
    void setText(const QString &name, const QString &text);
    void setInteger(const QString &name, int value);
    void setDate(const QString &name, const QDate &date);
    bool isModified() const { return m_modified; }

    // --- transactions ---------------------------------------------------------------------
    // Changes made between begin and commit reach the file together or not at all: after a crash,
    // or after rollback, none of them is there. Transactions do not nest, and end before the table
    // closes. Rollback also drops an edit in progress and reloads the current record as the file
    // holds it.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return m_inTransaction; }

    // --- changes --------------------------------------------------------------------------
    void edit(); // starts a new record instead when the table holds none
    void insert();
    void post();
    void cancel();
    void remove(); // deletes the current record; the next one (or else the previous) follows

    // The message a refused duplicate key is reported with; %1 is the index, %2 the table.
    void setDuplicateKeyMessage(const QString &format) { m_duplicateKeyFormat = format; }

    // --- tables beside this one in the same file --------------------------------------------
    // Runs SQL on the table's own connection, so that its changes join the table's transaction,
    // for tables that live beside this one and are not walked as a dataset. The values are bound
    // to the statement's parameters in order, never spliced into the text. Each statement is
    // prepared once and kept until the database is disconnected. Needs a connected database.
    void execute(const QString &sql, const QList<QVariant> &values = {});
    // Runs a query the same way and hands each result row to `visit` (INTEGER as qlonglong, REAL as
    // double, TEXT as QString, BLOB as QByteArray, NULL as a null QVariant); stops early when
    // `visit` returns false.
    void select(const QString &sql, const QList<QVariant> &values,
        const std::function<bool(const QList<QVariant> &)> &visit) const;

    // --- events -------------------------------------------------------------------------
    std::function<void()> beforeInsert;
    std::function<void()> beforeEdit;
    std::function<void()> beforePost;
    std::function<void()> afterPost;
    std::function<void()> beforeDelete; // the record to be deleted is still the current one
    std::function<void()> afterDelete;
    std::function<void(const PlatformError &error, ErrorAction &action)> onPostError;

signals:
    // Editors hand their pending text to the record when this is emitted (before every post).
    void updateRecordRequested();
    void stateChanged();
    // The current record was replaced, reloaded or restored: every field may have changed.
    void recordChanged();
    // One field of the current record was set.
    void fieldChanged(const QString &name);

private:
    class Statement;

    int fieldIndex(const QString &name) const;
    void requireConnected() const;
    void requireClosed(const char *operation) const;
    void requireActive() const;
    void exec(const QString &sql);
    Statement &besideStatement(const QString &sql, const QList<QVariant> &values) const;
    // The statement in `slot`, prepared from the text `sql` makes when the slot is still empty:
    // the text is made once, not on every use.
    Statement &statement(std::unique_ptr<Statement> &slot, const std::function<QString()> &sql);
    Statement &findRowStatement();
    std::array<std::unique_ptr<Statement> *, 9> statementSlots();
    void resetStatements();
    void finalizeStatements();
    [[noreturn]] void fail(const QString &what) const;

    void readStoredFields();
    QString quoted(const QString &identifier) const;
    QString columnList() const;
    QStringList selectedColumns(const QStringList &fields, QList<int> &indexes) const;
    QString createSql(const QString &tableName) const;
    QString indexSql() const;

    void settle();
    bool loadFrom(Statement &statement);
    bool moveToFound(Statement &find);
    void clearRecord();
    void startWalk();
    void seekAfterCurrent();
    void writeRecord();
    void setState(State state);

    QString m_file;
    QString m_heldFile; // the file as connected, absolute, while SQLite holds it
    QString m_tableName;
    QList<FieldDef> m_fields;
    KeyIndex m_key;
    int m_keyField = 0;
    QHash<QString, QString> m_labels;
    QString m_duplicateKeyFormat = QStringLiteral("Duplicate key found in the index '%1' of the table '%2'");

    sqlite3 *m_db = nullptr;
    bool m_exclusive = false;
    bool m_inTransaction = false;
    QStringList m_storedFields;
    QList<bool> m_fieldStored; // per field of m_fields: present in the stored table

    State m_state = State::Inactive;
    QList<QVariant> m_values;
    QList<QVariant> m_saved; // the record as it was before edit or insert, for cancel
    QList<bool> m_changed; // per field: set since the edit began, so written by the next post
    qint64 m_rowid = -1;
    qint64 m_savedRowid = -1;
    bool m_eof = true;
    bool m_modified = false;
    bool m_walking = false; // m_walk sits on the current record and may be stepped by next()

    std::unique_ptr<Statement> m_walk;
    mutable std::map<QString, std::unique_ptr<Statement>> m_besideStatements; // by their SQL
    std::unique_ptr<Statement> m_seekNext;
    std::unique_ptr<Statement> m_seekNextFromNull;
    std::unique_ptr<Statement> m_seekPrevious;
    std::unique_ptr<Statement> m_find;
    std::unique_ptr<Statement> m_findRow;
    std::unique_ptr<Statement> m_insert;
    // One UPDATE per set of changed fields (by their indexes), prepared when first needed.
    std::map<QList<int>, std::unique_ptr<Statement>> m_updates;
    std::unique_ptr<Statement> m_delete;
    std::unique_ptr<Statement> m_count;
};
