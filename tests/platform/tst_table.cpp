/*
 * Exercises Table against an SQLite file in a temporary folder. Each test builds a Things table
 * with a key index named Keyidx on Key, through openFresh or makeTable. It drives the table with
 * insert, edit, post, cancel, remove and positioning calls, and hooks on its event handlers.
 * Results are checked through the Table's own reads, or through direct, which opens the same file
 * as a separate SQLite connection, much as another program would. testFields is the schema unless
 * a test passes its own. cleanup releases m_table after each test, and openFresh deletes the file
 * before creating it again.
 */
#include "harness/TestMain.h"
#include "platform/Table.h"
#include "support/TableWalk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sqlite3.h>

namespace {

// Key is a String of size 8, which the cutting test relies on. Count is the one field marked true
// and defaults to 0; the cancel test reads that default back, and clearing it makes post refuse.
// Note is a memo and Day a date, both without defaults.
QList<FieldDef> testFields()
{
    return {
        {QStringLiteral("Key"), FieldType::String, 8, false, {}},
        {QStringLiteral("Note"), FieldType::Memo, 0, false, {}},
        {QStringLiteral("Count"), FieldType::Integer, 0, true, QVariant(0)},
        {QStringLiteral("Day"), FieldType::Date, 0, false, {}},
    };
}

} // namespace

class TestTable : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so things.db carries over between test functions until
    // openFresh removes it.
    QTemporaryDir m_dir;
    std::unique_ptr<Table> m_table;

    QString file() const { return m_dir.filePath(QStringLiteral("things.db")); }

    // Builds a Table on file() without connecting it. The restructure test passes an older field
    // list so the file is first made in another shape.
    std::unique_ptr<Table> makeTable(const QList<FieldDef> &fields = testFields())
    {
        auto table = std::make_unique<Table>(
            QStringLiteral("Things"), fields, KeyIndex{QStringLiteral("Keyidx"), QStringLiteral("Key")});
        table->setDatabaseFile(file());
        return table;
    }

    // Removing the file first means create starts from nothing. The table is then connected,
    // created and opened, in that order, leaving it ready in Browse.
    void openFresh()
    {
        QFile::remove(file());
        m_table = makeTable();
        m_table->connectDatabase();
        m_table->create();
        m_table->open();
    }

    // Inserts one record, sets Key and Count, and posts it. The new record is left as the current
    // one, which later steps such as remove or rowId act on.
    void add(const QString &key, int count = 0)
    {
        m_table->insert();
        m_table->setText(QStringLiteral("Key"), key);
        m_table->setInteger(QStringLiteral("Count"), count);
        m_table->post();
    }

    // The Key of each record, in the order walkValues visits them.
    QStringList walk() { return walkValues(*m_table, QStringLiteral("Key")); }

    // Runs `sql` on the file directly, as another program would; the first column of the first
    // row comes back as text.
    QString direct(const QString &sql)
    {
        sqlite3 *db = nullptr;
        // The file is opened read-write without the create flag, so a missing file gives the
        // marker text instead of a new empty database. The handle is closed even on failure,
        // because the open call can allocate one anyway.
        if (sqlite3_open_v2(file().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return QStringLiteral("<cannot open>");
        }
        sqlite3_stmt *statement = nullptr;
        QString result;
        // A statement that fails to prepare returns its error text. One that runs but yields no
        // row returns an empty string.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            result = QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        else if (sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        // finalize also accepts the null statement left when prepare fails.
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
        return result;
    }

private slots:
    // Runs after every test. The previous Table is destroyed before the next test's openFresh
    // removes the file.
    void cleanup() { m_table.reset(); }

    // A post writes only what changed: the other fields keep their stored bytes and their type,
    // whatever another program put there.
    void unchangedFieldsKeepTheirStoredBytes_data()
    {
        QTest::addColumn<QString>("field");
        // literal is spliced as SQL into an UPDATE, so it can be any expression. Each one stores a
        // value that Table would not write itself.
        QTest::addColumn<QString>("literal");

        QTest::newRow("memo, not valid UTF-8") << "Note"
                                               << "CAST(X'6361FE66E9' AS TEXT)";
        QTest::newRow("memo, a BLOB") << "Note"
                                      << "X'00FF10'";
        QTest::newRow("memo, lone LF") << "Note"
                                       << "'a' || char(10) || 'b'";
        QTest::newRow("key, not valid UTF-8") << "Key"
                                              << "CAST(X'6BFF' AS TEXT)";
        QTest::newRow("key, a BLOB") << "Key"
                                     << "X'6B31'";
        QTest::newRow("key, longer than its size") << "Key"
                                                   << "'a key of twenty chars'";
        QTest::newRow("date, not a date") << "Day"
                                          << "'someday'";
        QTest::newRow("date, a number") << "Day"
                                        << "20240315";
    }

    void unchangedFieldsKeepTheirStoredBytes()
    {
        QFETCH(QString, field);
        QFETCH(QString, literal);

        // The table is closed while the direct connection changes the row, then opened again. The
        // post therefore works on a record that already holds the outside value.
        openFresh();
        add(QStringLiteral("k1"), 3);
        m_table->close();
        QCOMPARE(
            direct(QStringLiteral("UPDATE Things SET %1 = %2 RETURNING 1").arg(field, literal)), QStringLiteral("1"));
        // typeof together with hex records both the storage class and the exact bytes; the BLOB
        // row, for example, gives "blob:00FF10". A rewrite that kept the text but changed the type
        // would still differ.
        const QString before = direct(QStringLiteral("SELECT typeof(%1) || ':' || hex(%1) FROM Things").arg(field));

        m_table->open();
        m_table->edit();
        // Only Count changes, so the post may write Count alone and must leave the field under
        // test as it was.
        m_table->setInteger(QStringLiteral("Count"), 9);
        m_table->post();
        m_table->close();

        QCOMPARE(direct(QStringLiteral("SELECT typeof(%1) || ':' || hex(%1) FROM Things").arg(field)), before);
        QCOMPARE(direct(QStringLiteral("SELECT Count FROM Things")), QStringLiteral("9"));
    }

    // A post that changes nothing writes nothing; one that changes one field writes that field.
    void postWritesOnlyWhatChanged()
    {
        openFresh();
        add(QStringLiteral("k1"), 3);
        m_table->close();
        // Each trigger fires when an UPDATE names its column in the SET list, even if the value is
        // unchanged. Writes therefore logs which columns each post wrote.
        direct(QStringLiteral("CREATE TABLE Writes (what TEXT)"));
        direct(QStringLiteral(
            "CREATE TRIGGER count_key AFTER UPDATE OF Key ON Things BEGIN INSERT INTO Writes VALUES ('Key'); END"));
        direct(QStringLiteral(
            "CREATE TRIGGER count_note AFTER UPDATE OF Note ON Things BEGIN INSERT INTO Writes VALUES ('Note'); END"));
        direct(QStringLiteral("CREATE TRIGGER count_count AFTER UPDATE OF Count ON Things BEGIN INSERT INTO Writes "
                              "VALUES ('Count'); END"));
        m_table->open();

        m_table->edit();
        // Setting Key to the value it already holds counts as no change, so the post issues no
        // UPDATE naming any logged column.
        m_table->setText(QStringLiteral("Key"), QStringLiteral("k1")); // the value it has
        m_table->post();
        QCOMPARE(direct(QStringLiteral("SELECT count(*) FROM Writes")), QStringLiteral("0"));

        m_table->edit();
        m_table->setText(QStringLiteral("Note"), QStringLiteral("new"));
        m_table->post();
        QCOMPARE(direct(QStringLiteral("SELECT group_concat(what) FROM Writes")), QStringLiteral("Note"));

        // What an earlier post wrote is not written again by the next one.
        m_table->edit();
        m_table->setInteger(QStringLiteral("Count"), 4);
        m_table->post();
        // The log grows by Count only. Note, written by the previous post, is not named again, and
        // both values read back.
        QCOMPARE(direct(QStringLiteral("SELECT group_concat(what) FROM Writes")), QStringLiteral("Note,Count"));
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("new"));
        QCOMPARE(m_table->integer(QStringLiteral("Count")), 4);
    }

    void walksInKeyOrderIgnoringCase()
    {
        openFresh();
        for (const char *key : {"gamma", "alpha", "Beta"})
            add(QString::fromLatin1(key));
        // Keys are ordered without regard to case: alpha, Beta, gamma. Plain byte order would put
        // Beta first.
        QCOMPARE(walk(), (QStringList{"alpha", "Beta", "gamma"}));
        // Once the walk passes the end, eof is true, but the current record stays on the last one.
        QVERIFY(m_table->eof());
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("gamma")); // stays on the last record
        QCOMPARE(m_table->recordCount(), 3);
    }

    // Records read by row id come in the order asked for, a row id without a record passed over,
    // and the table's current record and an edit on it stay as they are.
    void recordsReadByRowIdsInTheOrderGiven()
    {
        openFresh();
        QList<qint64> rowIds;
        for (const char *key : {"a", "b", "c"}) {
            // Count is 1, 2 and 3 for a, b and c: the record's position in rowIds plus one.
            add(QString::fromLatin1(key), int(rowIds.size()) + 1);
            rowIds << m_table->rowId();
        }
        m_table->edit();
        m_table->setText(QStringLiteral("Note"), QStringLiteral("pending"));
        QStringList visited;
        // The ids are asked for as c, 999, a, b, and 999 stands for an id with no record. Only Key
        // and Count are read, in that order.
        m_table->readRecordsByRowIds({rowIds.at(2), 999, rowIds.at(0), rowIds.at(1)},
            {QStringLiteral("Key"), QStringLiteral("Count")}, [&](qint64 rowId, const QList<QVariant> &values) {
                // Each entry is written as index-in-rowIds:Key:Count, so "2:c:3" means the third
                // row id, key c, count 3.
                visited << QStringLiteral("%1:%2:%3").arg(rowIds.indexOf(rowId)).arg(values.at(0).toString()).arg(
                    values.at(1).toInt());
                // The call for c returns true and the call for a returns false, so b is never
                // visited. The missing 999 causes no call at all.
                return visited.size() < 2; // stops after the second
            });
        QCOMPARE(visited, (QStringList{"2:c:3", "0:a:1"}));
        QCOMPARE(m_table->state(), Table::State::Edit);
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("pending"));
        // The current record is still c, the last one added, and its pending Note edit is intact.
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("c"));
    }

    // The record to be deleted is still the current one when beforeDelete runs; a refusal there
    // deletes nothing.
    void beforeDeleteSeesTheRecordAndMayRefuse()
    {
        openFresh();
        add(QStringLiteral("a"));
        add(QStringLiteral("b"));
        QStringList seen;
        bool refuse = true;
        // The handler reads the current Key, so seen shows which record remove was about to
        // delete.
        m_table->beforeDelete = [&] {
            seen << m_table->text(QStringLiteral("Key"));
            if (refuse)
                throw SilentAbort();
        };
        // b is current after the adds. Throwing SilentAbort from the handler ends remove with both
        // records still stored.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, m_table->remove());
        QCOMPARE(m_table->recordCount(), 2);
        refuse = false;
        m_table->remove();
        // b is seen twice: once by the refused remove and once by the one that deletes it.
        QCOMPARE(seen, (QStringList{"b", "b"}));
        QCOMPARE(walk(), QStringList{"a"});
    }

    void walkSurvivesWritesAndSearches()
    {
        openFresh();
        for (const char *key : {"a", "b", "c", "d"})
            add(QString::fromLatin1(key));
        m_table->first();
        m_table->next(); // b
        m_table->edit();
        m_table->setInteger(QStringLiteral("Count"), 5);
        m_table->post();
        // Posting the edit to b keeps the position, so next goes on to c.
        m_table->next();
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("c"));
        // findKey matches "A" to "a" without regard to case and moves there. next then continues
        // from a, reaching b with its posted Count.
        QVERIFY(m_table->findKey(QStringLiteral("A")));
        m_table->next();
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("b"));
        QCOMPARE(m_table->integer(QStringLiteral("Count")), 5);
    }

    void displayLabelsLastUntilTheTableIsClosed()
    {
        openFresh();
        QCOMPARE(m_table->displayLabel(QStringLiteral("Key")), QStringLiteral("Key"));
        // The field name is matched without regard to case, so "key" sets the label for Key.
        // Fields without a label report their own name.
        m_table->setDisplayLabel(QStringLiteral("key"), QStringLiteral("Your Key"));
        QCOMPARE(m_table->displayLabel(QStringLiteral("Key")), QStringLiteral("Your Key"));
        QCOMPARE(m_table->displayLabel(QStringLiteral("Note")), QStringLiteral("Note"));
        m_table->first(); // moving keeps them
        QCOMPARE(m_table->displayLabel(QStringLiteral("Key")), QStringLiteral("Your Key"));
        // close drops the labels set with setDisplayLabel, so after open Key reports its field
        // name again.
        m_table->close();
        m_table->open();
        QCOMPARE(m_table->displayLabel(QStringLiteral("Key")), QStringLiteral("Key"));
    }

    void findKeyIgnoresCaseAndStaysWhenMissing()
    {
        openFresh();
        add(QStringLiteral("alpha"));
        add(QStringLiteral("Beta"));
        QVERIFY(m_table->findKey(QStringLiteral("BETA")));
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("Beta"));
        // A search that finds nothing leaves the current record where it was.
        QVERIFY(!m_table->findKey(QStringLiteral("zeta")));
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("Beta"));
    }

    void duplicateKeyIsRefusedWithTheConfiguredMessage()
    {
        openFresh();
        // %1 receives the index name and %2 the table name, as the expected message shows.
        m_table->setDuplicateKeyMessage(QStringLiteral("Duplicate in '%1' of '%2'"));
        add(QStringLiteral("alpha"));
        QString seen;
        // The handler receives the same error that post then throws, and it leaves the action as
        // it is.
        m_table->onPostError = [&](const PlatformError &error, Table::ErrorAction &) { seen = error.message(); };
        m_table->insert();
        // "ALPHA" clashes with "alpha" because the key index ignores case.
        m_table->setText(QStringLiteral("Key"), QStringLiteral("ALPHA"));
        m_table->setText(QStringLiteral("Note"), QStringLiteral("typed"));
        try {
            m_table->post();
            QFAIL("a duplicate key was stored");
        } catch (const PlatformError &error) {
            QCOMPARE(error.message(), QStringLiteral("Duplicate in 'Keyidx' of 'Things'"));
        }
        QCOMPARE(seen, QStringLiteral("Duplicate in 'Keyidx' of 'Things'"));
        // The failed post leaves the insert open with what was typed, and the table still holds
        // just one record.
        QCOMPARE(m_table->state(), Table::State::Insert);
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("typed"));
        QCOMPARE(m_table->recordCount(), 1);
    }

    void postErrorMayTurnIntoSilentAbort()
    {
        openFresh();
        add(QStringLiteral("alpha"));
        m_table->onPostError
            = [](const PlatformError &, Table::ErrorAction &action) { action = Table::ErrorAction::Abort; };
        m_table->insert();
        m_table->setText(QStringLiteral("Key"), QStringLiteral("Alpha"));
        QVERIFY_THROWS_EXCEPTION(SilentAbort, m_table->post());
        QCOMPARE(m_table->state(), Table::State::Insert);
    }

    void longTextsAreCutToTheFieldSize()
    {
        openFresh();
        // Twelve characters go into a field of size 8, and the stored Key keeps the first eight.
        add(QStringLiteral("abcdefghijkl"));
        m_table->first();
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("abcdefgh"));
    }

    void valuesAreBoundNeverSpliced_data()
    {
        QTest::addColumn<QString>("key");
        // Each key holds quotes, SQL fragments or non-ASCII letters. If a key were pasted into SQL
        // text, the insert or the search would fail or match the wrong row, and the count would
        // not be 2.
        QTest::newRow("quote") << QStringLiteral("O'Brien");
        QTest::newRow("sql") << QStringLiteral("x');DROP");
        QTest::newRow("double quote") << QStringLiteral("\"a\"--");
        QTest::newRow("unicode") << QStringLiteral("Zoë ünï");
    }
    void valuesAreBoundNeverSpliced()
    {
        QFETCH(QString, key);
        openFresh();
        add(key);
        add(QStringLiteral("other"));
        QVERIFY(m_table->findKey(key));
        QCOMPARE(m_table->text(QStringLiteral("Key")), key);
        QCOMPARE(m_table->recordCount(), 2);
    }

    void eventsRunInOrderAndMayRefuse()
    {
        openFresh();
        QStringList log;
        m_table->beforeInsert = [&] { log << QStringLiteral("beforeInsert"); };
        m_table->beforeEdit = [&] { log << QStringLiteral("beforeEdit"); };
        // An empty Key is refused, so the first post aborts with the insert still open. The log
        // then holds beforePost twice before the first afterPost.
        m_table->beforePost = [&] {
            log << QStringLiteral("beforePost");
            if (m_table->text(QStringLiteral("Key")).isEmpty())
                throw SilentAbort();
        };
        m_table->afterPost = [&] { log << QStringLiteral("afterPost"); };
        m_table->afterDelete = [&] { log << QStringLiteral("afterDelete"); };

        m_table->insert();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, m_table->post());
        QCOMPARE(m_table->state(), Table::State::Insert);
        m_table->setText(QStringLiteral("Key"), QStringLiteral("k"));
        m_table->post();
        m_table->edit();
        m_table->edit(); // already editing: no second event
        m_table->setText(QStringLiteral("Note"), QStringLiteral("n"));
        m_table->post();
        // No beforeDelete handler is set here, so remove adds only afterDelete to the log, and the
        // table ends empty.
        m_table->remove();
        QCOMPARE(log,
            (QStringList{"beforeInsert", "beforePost", "beforePost", "afterPost", "beforeEdit", "beforePost",
                "afterPost", "afterDelete"}));
        QVERIFY(m_table->isEmpty());
    }

    void positioningSettlesAPendingEdit()
    {
        openFresh();
        add(QStringLiteral("a"), 1);
        add(QStringLiteral("b"), 2);
        m_table->findKey(QStringLiteral("a"));
        m_table->edit();
        m_table->setInteger(QStringLiteral("Count"), 10);
        // next finds unposted changes and posts them first, leaving the table in Browse with Count
        // 10 stored.
        m_table->next(); // modified: posted
        QCOMPARE(m_table->state(), Table::State::Browse);
        m_table->findKey(QStringLiteral("a"));
        QCOMPARE(m_table->integer(QStringLiteral("Count")), 10);

        // beforePost counts posts, showing that settling an unmodified edit writes nothing.
        int posts = 0;
        m_table->beforePost = [&] { ++posts; };
        m_table->edit();
        m_table->first(); // unmodified: cancelled, nothing written
        QCOMPARE(posts, 0);
        QCOMPARE(m_table->state(), Table::State::Browse);
    }

    void refusedSettleKeepsThePosition()
    {
        openFresh();
        add(QStringLiteral("a"));
        add(QStringLiteral("b"));
        m_table->beforePost = [] { throw SilentAbort(); };
        m_table->findKey(QStringLiteral("a"));
        m_table->edit();
        m_table->setText(QStringLiteral("Note"), QStringLiteral("pending"));
        // findKey must settle the edit before it moves. beforePost refuses, so the move is
        // abandoned, and the record, the Edit state and the pending Note all stay.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, m_table->findKey(QStringLiteral("b")));
        QCOMPARE(m_table->state(), Table::State::Edit);
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("a"));
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("pending"));
    }

    void cancelRestoresTheRecord()
    {
        openFresh();
        add(QStringLiteral("a"), 1);
        m_table->edit();
        m_table->setInteger(QStringLiteral("Count"), 99);
        // cancel brings back the stored Count of 1.
        m_table->cancel();
        QCOMPARE(m_table->integer(QStringLiteral("Count")), 1);
        // insert starts a blank record filled with defaults. Cancelling it returns to the record
        // that was current before.
        m_table->insert();
        QVERIFY(m_table->text(QStringLiteral("Key")).isEmpty());
        QCOMPARE(m_table->integer(QStringLiteral("Count")), 0); // the default
        m_table->cancel();
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("a"));
    }

    void editOnAnEmptyTableStartsANewRecord()
    {
        openFresh();
        // With no record to edit, edit starts an insert instead.
        m_table->edit();
        QCOMPARE(m_table->state(), Table::State::Insert);
    }

    void writingNeedsEditState()
    {
        openFresh();
        add(QStringLiteral("a"));
        // After add the table is in Browse, so setText throws. Reading a field that does not exist
        // also throws.
        QVERIFY_THROWS_EXCEPTION(PlatformError, m_table->setText(QStringLiteral("Note"), QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(PlatformError, m_table->text(QStringLiteral("NoSuchField")));
    }

    void requiredFieldsMustHaveAValue()
    {
        openFresh();
        m_table->insert();
        m_table->setText(QStringLiteral("Key"), QStringLiteral("a"));
        // A null QVariant replaces Count's default, so post must refuse the required field.
        m_table->setValue(QStringLiteral("Count"), QVariant());
        QVERIFY_THROWS_EXCEPTION(PlatformError, m_table->post());
    }

    void datesAndIntegersRoundTrip()
    {
        openFresh();
        m_table->insert();
        m_table->setText(QStringLiteral("Key"), QStringLiteral("a"));
        m_table->setDate(QStringLiteral("Day"), QDate(2026, 2, 28));
        // Count accepts text and converts it. Reading back after close and open shows that the
        // values came from the file, with the date's text in year-month-day form.
        m_table->setText(QStringLiteral("Count"), QStringLiteral("42"));
        m_table->post();
        m_table->close();
        m_table->open();
        QCOMPARE(m_table->date(QStringLiteral("Day")), QDate(2026, 2, 28));
        QCOMPARE(m_table->text(QStringLiteral("Day")), QStringLiteral("2026-02-28"));
        QCOMPARE(m_table->integer(QStringLiteral("Count")), 42);
    }

    void removeMovesToTheNextOrElseThePrevious()
    {
        openFresh();
        for (const char *key : {"a", "b", "c"})
            add(QString::fromLatin1(key));
        m_table->findKey(QStringLiteral("b"));
        // With a, b and c, deleting b moves to c, the next record. Deleting c, now the last, moves
        // back to a. Deleting a leaves the table empty and at eof.
        m_table->remove();
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("c"));
        m_table->remove();
        QCOMPARE(m_table->text(QStringLiteral("Key")), QStringLiteral("a"));
        m_table->remove();
        QVERIFY(m_table->isEmpty());
        QVERIFY(m_table->eof());
    }

    void emptyTableRemovesEverythingAtOnce()
    {
        openFresh();
        int deletes = 0;
        m_table->afterDelete = [&] { ++deletes; };
        add(QStringLiteral("a"));
        add(QStringLiteral("b"));
        m_table->edit();
        m_table->setText(QStringLiteral("Note"), QStringLiteral("dropped"));
        m_table->close(); // the edit is dropped, not posted
        // emptyTable runs on the closed table with exclusive set. It removes every record without
        // calling afterDelete.
        m_table->setExclusive(true);
        m_table->emptyTable();
        m_table->setExclusive(false);
        m_table->open();
        QVERIFY(m_table->isEmpty());
        QCOMPARE(deletes, 0);
    }

    void restructureKeepsRecordsAndDropsLostFields()
    {
        QFile::remove(file());
        // Trace: the full list is Key, Note, Count, Day. Removing index 3 drops Day; inserting Old
        // at 1 gives Key, Old, Note, Count; removing index 3 again drops Count, leaving Key, Old,
        // Note.
        QList<FieldDef> older = testFields();
        older.removeAt(3); // no Day
        older.insert(1, FieldDef{QStringLiteral("Old"), FieldType::String, 10, false, {}});
        older.removeAt(3); // no Count
        {
            auto table = makeTable(older);
            table->connectDatabase();
            table->create();
            table->open();
            for (const char *key : {"b", "a"}) {
                table->insert();
                table->setText(QStringLiteral("Key"), QString::fromLatin1(key));
                table->setText(QStringLiteral("Old"), QStringLiteral("gone"));
                table->setText(QStringLiteral("Note"), QStringLiteral("kept ") + QString::fromLatin1(key));
                table->post();
            }
        }
        m_table = makeTable();
        m_table->connectDatabase();
        // Opened without restructure, the table reports the three fields in the file, not the four
        // it declares.
        m_table->open();
        QVERIFY(!m_table->hasField(QStringLiteral("Count")));
        QCOMPARE(m_table->fieldCount(), 3);
        m_table->close();
        // Runs on the closed table and rewrites the file to the declared fields.
        m_table->restructure();
        m_table->open();
        QCOMPARE(m_table->fieldCount(), 4);
        QVERIFY(!m_table->hasField(QStringLiteral("Old")));
        // Both records survive in key order, and Note keeps its text. Count, a new field, reads as
        // its default of 0.
        QCOMPARE(walk(), (QStringList{"a", "b"}));
        m_table->first();
        QCOMPARE(m_table->text(QStringLiteral("Note")), QStringLiteral("kept a"));
        QCOMPARE(m_table->integer(QStringLiteral("Count")), 0);
        m_table->insert(); // the key index came back
        m_table->setText(QStringLiteral("Key"), QStringLiteral("A"));
        // "A" duplicates "a" under the index, which ignores case, so post throws.
        QVERIFY_THROWS_EXCEPTION(PlatformError, m_table->post());
    }

    void repairAndOptimiseKeepRecords()
    {
        openFresh();
        add(QStringLiteral("a"));
        add(QStringLiteral("b"));
        m_table->close();
        // Both run on the closed table, and the walk afterwards must find the records unchanged.
        m_table->repair();
        m_table->optimise();
        m_table->open();
        QCOMPARE(walk(), (QStringList{"a", "b"}));
    }

    void aFileThatIsNotADatabaseIsReportedAndKept()
    {
        const QByteArray junk("This is not a database, just some text that happens to be here.\n");
        QFile out(file());
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(junk);
        out.close();
        m_table = makeTable();
        // connectDatabase must throw with the file name in its message, leave the table
        // unconnected, and leave the bytes exactly as written.
        try {
            m_table->connectDatabase();
            QFAIL("a text file was accepted as a database");
        } catch (const PlatformError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("things.db")), qPrintable(error.message()));
        }
        QVERIFY(!m_table->isConnected());
        QFile in(file());
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), junk);
    }

    void committedChangesSurviveAnotherConnection()
    {
        openFresh();
        add(QStringLiteral("a"), 7);
        // A second Table on the same file sees the posted Count of 7, so the post is committed and
        // not held in an open transaction.
        auto reader = makeTable();
        reader->connectDatabase();
        reader->open();
        QCOMPARE(reader->integer(QStringLiteral("Count")), 7);
    }

    // A table beside this one, on the same connection: values are bound, never spliced; its
    // writes join the table's transaction and go with its rollback; optimising keeps the row ids
    // that such a table refers to.
    void tablesBesideShareTheConnection()
    {
        openFresh();
        add(QStringLiteral("a"));
        add(QStringLiteral("b"));
        add(QStringLiteral("c"));
        QVERIFY(m_table->findKey(QStringLiteral("b")));
        // Deleting b leaves a gap in the row ids between a and c. Optimising must not close that
        // gap, because Notes refers to c's row id.
        m_table->remove();
        QVERIFY(m_table->findKey(QStringLiteral("c")));
        const qint64 rowOfC = m_table->rowId();

        m_table->execute(QStringLiteral("CREATE TABLE Notes (Row INTEGER, Text TEXT)"));
        const QString hostile = QStringLiteral("'); DROP TABLE Things; --");
        // The hostile text is bound as a parameter. It must come back unchanged, and Things must
        // still be there.
        m_table->execute(QStringLiteral("INSERT INTO Notes VALUES (?, ?)"), {rowOfC, hostile});
        // This insert runs inside a transaction that is rolled back, so only the first note
        // remains.
        m_table->beginTransaction();
        m_table->execute(QStringLiteral("INSERT INTO Notes (Row, Text) VALUES (?, ?)"), {rowOfC, QStringLiteral("gone")});
        m_table->rollbackTransaction();

        QList<QList<QVariant>> rows;
        // The extra columns check how select converts types: 1.5 as a double, a blob as a
        // QByteArray, and NULL as a null QVariant.
        m_table->select(QStringLiteral("SELECT Row, Text, 1.5, X'0001', NULL FROM Notes WHERE Row = ?"), {rowOfC},
            [&rows](const QList<QVariant> &row) {
                rows << row;
                return true;
            });
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).toLongLong(), rowOfC);
        QCOMPARE(rows.at(0).at(1).toString(), hostile);
        QCOMPARE(rows.at(0).at(2).toDouble(), 1.5);
        QCOMPARE(rows.at(0).at(3), QVariant(QByteArray("\x00\x01", 2)));
        QVERIFY(rows.at(0).at(4).isNull());
        QCOMPARE(walk(), (QStringList{"a", "c"}));

        m_table->close();
        // Optimise runs with the table closed. Afterwards c must keep the same row id, and Notes
        // its one row.
        m_table->optimise();
        m_table->open();
        QVERIFY(m_table->findKey(QStringLiteral("c")));
        QCOMPARE(m_table->rowId(), rowOfC);
        int count = 0;
        // Returning false stops after the first row. A count of 1 shows the rolled-back row stayed
        // gone.
        m_table->select(QStringLiteral("SELECT COUNT(*) FROM Notes"), {}, [&count](const QList<QVariant> &row) {
            count = row.at(0).toInt();
            return false;
        });
        QCOMPARE(count, 1);
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestTable)
#include "tst_table.moc"
