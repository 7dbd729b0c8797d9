#include "harness/TestMain.h"
#include "platform/Table.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sqlite3.h>

// Finding a record by its row id, whatever its key holds, and writing several changes as one.
class TestTableRows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Table> m_table;

    QString file() const { return m_dir.filePath(QStringLiteral("things.db")); }

    std::unique_ptr<Table> makeTable() const
    {
        auto table = std::make_unique<Table>(QStringLiteral("Things"),
            QList<FieldDef>{{QStringLiteral("Key"), FieldType::String, 16, false, {}},
                {QStringLiteral("Count"), FieldType::Integer, 0, true, QVariant(0)},
                {QStringLiteral("Day"), FieldType::Date, 0, false, {}}},
            KeyIndex{QStringLiteral("Keyidx"), QStringLiteral("Key")});
        table->setDatabaseFile(file());
        return table;
    }

    // A table whose rows were written by another program, straight through SQLite: `inserts` is
    // SQL run on the empty table before the table opens it.
    void openWith(const QByteArray &inserts)
    {
        m_table.reset();
        for (const QString &name : {file(), file() + "-wal", file() + "-shm"})
            QFile::remove(name);
        m_table = makeTable();
        m_table->connectDatabase();
        m_table->create();
        execElsewhere(inserts);
        m_table->open();
    }

    void execElsewhere(const QByteArray &sql)
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(file().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 3000);
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }

    // The stored Count of the row, read through a connection of its own, as another program
    // would see it; -1 when the row is not there.
    int countElsewhere(qint64 rowId) const
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(file().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return -2;
        }
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT Count FROM Things WHERE rowid = ?1", -1, &statement, nullptr);
        sqlite3_bind_int64(statement, 1, rowId);
        const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }

    // Keys that a key search cannot find: bytes that are not UTF-8 (as text and as a blob), a
    // blob of valid text, a null key, and two keys that read alike once the bad bytes are replaced.
    static QByteArray oddKeys()
    {
        return "INSERT INTO Things (rowid, Key, Count) VALUES "
               "(11, 'plain', 1), (12, CAST(x'6361ff66e9' AS TEXT), 2), (13, x'6361ff66e9', 3), "
               "(14, x'626c6f62', 4), (15, NULL, 5), (16, CAST(x'6361fe66e9' AS TEXT), 6)";
    }

private slots:
    void findRowFindsEveryRecordWhateverItsKey();
    void findRowOfAMissingRowStays();
    void findRowSettlesAPendingEdit();
    void fieldValuesGiveTheRowIdsOfTheWalk();
    void committedTransactionKeepsEveryChange();
    void rolledBackTransactionKeepsNone();
    void transactionsDoNotNest();
    void closingAbandonsAnOpenTransaction();
    void transactionBeginsAfterAnotherProgramWroteMidWalk();
    void transactionUndoneByTheStoreIsNotCommitted();
};

void TestTableRows::findRowFindsEveryRecordWhateverItsKey()
{
    openWith(oddKeys());
    QSignalSpy changed(m_table.get(), &Table::recordChanged);
    for (const int rowId : {11, 12, 13, 14, 15, 16}) {
        QVERIFY(m_table->findRow(rowId));
        QCOMPARE(m_table->rowId(), qint64(rowId));
        QCOMPARE(m_table->integer(QStringLiteral("Count")), rowId - 10);
    }
    QCOMPARE(changed.size(), 6);
    // The key search by the key's text, as it is read, misses the records whose key is not text.
    for (const int rowId : {12, 13, 16}) {
        QVERIFY(m_table->findRow(rowId));
        const QString shown = m_table->text(QStringLiteral("Key"));
        QVERIFY2(shown.contains(QChar(QChar::ReplacementCharacter)), qPrintable(shown));
        m_table->findRow(11);
        QVERIFY(!m_table->findKey(shown));
    }
}

void TestTableRows::findRowOfAMissingRowStays()
{
    openWith(oddKeys());
    QVERIFY(m_table->findRow(14));
    QSignalSpy changed(m_table.get(), &Table::recordChanged);
    QVERIFY(!m_table->findRow(99));
    QVERIFY(!m_table->findRow(-1));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(m_table->rowId(), qint64(14));
    QCOMPARE(m_table->integer(QStringLiteral("Count")), 4);
}

void TestTableRows::findRowSettlesAPendingEdit()
{
    openWith(oddKeys());
    QVERIFY(m_table->findRow(11));
    m_table->edit();
    m_table->setInteger(QStringLiteral("Count"), 40);
    QVERIFY(m_table->findRow(15));
    QCOMPARE(m_table->state(), Table::State::Browse);
    QCOMPARE(countElsewhere(11), 40);
    QCOMPARE(m_table->integer(QStringLiteral("Count")), 5);
}

void TestTableRows::fieldValuesGiveTheRowIdsOfTheWalk()
{
    openWith(oddKeys());
    QList<qint64> rowIds;
    const QList<QVariant> keys = m_table->fieldValues(QStringLiteral("Key"), &rowIds);
    QCOMPARE(rowIds.size(), keys.size());
    QList<qint64> walked;
    m_table->first();
    while (!m_table->eof()) {
        walked << m_table->rowId();
        m_table->next();
    }
    QCOMPARE(rowIds, walked);
    QCOMPARE(rowIds.size(), 6);
}

void TestTableRows::committedTransactionKeepsEveryChange()
{
    openWith(oddKeys());
    m_table->beginTransaction();
    QVERIFY(m_table->inTransaction());
    for (const int rowId : {11, 13}) {
        QVERIFY(m_table->findRow(rowId));
        m_table->edit();
        m_table->setInteger(QStringLiteral("Count"), rowId * 10);
        m_table->post();
    }
    // Nothing is seen from outside before the commit...
    QCOMPARE(countElsewhere(11), 1);
    m_table->commitTransaction();
    QVERIFY(!m_table->inTransaction());
    // ... and everything after it.
    QCOMPARE(countElsewhere(11), 110);
    QCOMPARE(countElsewhere(13), 130);
}

void TestTableRows::rolledBackTransactionKeepsNone()
{
    openWith(oddKeys());
    QVERIFY(m_table->findRow(12));
    m_table->beginTransaction();
    m_table->edit();
    m_table->setDate(QStringLiteral("Day"), QDate(2024, 3, 15));
    m_table->post();
    m_table->edit();
    m_table->setInteger(QStringLiteral("Count"), 77);
    // Rolled back with a change still being edited: that one goes too.
    m_table->rollbackTransaction();
    QVERIFY(!m_table->inTransaction());
    QCOMPARE(m_table->state(), Table::State::Browse);
    // The record shows what the file holds again.
    QCOMPARE(m_table->rowId(), qint64(12));
    QCOMPARE(m_table->integer(QStringLiteral("Count")), 2);
    QVERIFY(m_table->value(QStringLiteral("Day")).isNull());
    QCOMPARE(countElsewhere(12), 2);
}

void TestTableRows::transactionsDoNotNest()
{
    openWith(oddKeys());
    m_table->beginTransaction();
    QVERIFY_THROWS_EXCEPTION(PlatformError, m_table->beginTransaction());
    m_table->commitTransaction();
    // Ending one that is not open does nothing.
    m_table->commitTransaction();
    m_table->rollbackTransaction();
    QVERIFY(!m_table->inTransaction());
}

void TestTableRows::closingAbandonsAnOpenTransaction()
{
    openWith(oddKeys());
    QVERIFY(m_table->findRow(16));
    m_table->beginTransaction();
    m_table->edit();
    m_table->setInteger(QStringLiteral("Count"), 66);
    m_table->post();
    m_table->close();
    QVERIFY(!m_table->inTransaction());
    QCOMPARE(countElsewhere(16), 6);
    // The table opens and writes again as usual.
    m_table->open();
    QVERIFY(m_table->findRow(16));
    m_table->edit();
    m_table->setInteger(QStringLiteral("Count"), 67);
    m_table->post();
    QCOMPARE(countElsewhere(16), 67);
}

// A walk in progress reads the file as it was when it began; another program writing meanwhile
// must not keep the table from writing, and the walk goes on from where it was.
void TestTableRows::transactionBeginsAfterAnotherProgramWroteMidWalk()
{
    openWith("INSERT INTO Things (Key, Count) VALUES ('a', 1), ('b', 2), ('c', 3)");
    QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("a"));
    execElsewhere("INSERT INTO Things (Key, Count) VALUES ('bb', 4)");
    m_table->beginTransaction();
    m_table->edit();
    m_table->setInteger(QStringLiteral("Count"), 10);
    m_table->post();
    m_table->commitTransaction();
    QCOMPARE(countElsewhere(m_table->rowId()), 10);
    QStringList keys;
    for (m_table->next(); !m_table->eof(); m_table->next())
        keys << m_table->text(QStringLiteral("Key"));
    QCOMPARE(keys, (QStringList{"b", "bb", "c"}));
}

// Some failures make SQLite undo the whole transaction at once (here a trigger that says so):
// the commit that follows says the changes were lost instead of pretending to keep them.
void TestTableRows::transactionUndoneByTheStoreIsNotCommitted()
{
    openWith("CREATE TRIGGER no_seven BEFORE UPDATE ON Things WHEN NEW.Count = 7 "
             "BEGIN SELECT RAISE(ROLLBACK, 'no sevens'); END;"
             "INSERT INTO Things (rowid, Key, Count) VALUES (1, 'a', 1), (2, 'b', 2)");
    m_table->beginTransaction();
    QVERIFY(m_table->findRow(1));
    m_table->edit();
    m_table->setInteger(QStringLiteral("Count"), 5);
    m_table->post();
    QVERIFY(m_table->findRow(2));
    m_table->edit();
    m_table->setInteger(QStringLiteral("Count"), 7);
    QVERIFY_THROWS_EXCEPTION(PlatformError, m_table->post());
    m_table->cancel();
    try {
        m_table->commitTransaction();
        QFAIL("a transaction the store undid was committed");
    } catch (const PlatformError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("undone")), qPrintable(error.message()));
    }
    QVERIFY(!m_table->inTransaction());
    QCOMPARE(countElsewhere(1), 1);
    QCOMPARE(m_table->integer(QStringLiteral("Count")), 2);
    // The table writes again as usual.
    m_table->beginTransaction();
    m_table->edit();
    m_table->setInteger(QStringLiteral("Count"), 8);
    m_table->post();
    m_table->commitTransaction();
    QCOMPARE(countElsewhere(2), 8);
}

PELLWICK_TEST_GUILESS_MAIN(TestTableRows)
#include "tst_tablerows.moc"
