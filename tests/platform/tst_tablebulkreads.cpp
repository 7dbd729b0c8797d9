/*
 * Checks Table's bulk reads, fieldValues, lookupValues and readRecords, against what a walk or
 * findKey gives on the same records. It also checks that the reads leave the current record, its
 * state and any pending edit untouched. openFresh rebuilds a three-field Things table from a list
 * of key and count pairs, where a null key leaves Key unset. execElsewhere writes through a
 * separate SQLite connection, so tests can show that a read abandoned part-way does not keep an
 * old view of the file.
 */
#include "harness/TestMain.h"
#include "platform/Table.h"
#include "support/TableWalk.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sqlite3.h>

// The reads of many records at once must agree with the walk and the key search they stand in
// for, and must not disturb the current record.
class TestTableBulkReads : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Table> m_table;

    QString file() const { return m_dir.filePath(QStringLiteral("things.db")); }

    void openFresh(const QList<std::pair<QString, int>> &rows)
    {
        // The old Table is released before its file and the SQLite write-ahead-log side files are
        // deleted, so nothing from an earlier call carries over.
        m_table.reset();
        QFile::remove(file());
        QFile::remove(file() + "-wal");
        QFile::remove(file() + "-shm");
        m_table = std::make_unique<Table>(QStringLiteral("Things"),
            QList<FieldDef>{{QStringLiteral("Key"), FieldType::String, 16, false, {}},
                {QStringLiteral("Count"), FieldType::Integer, 0, true, QVariant(0)},
                {QStringLiteral("Note"), FieldType::Memo, 0, false, {}}},
            KeyIndex{QStringLiteral("Keyidx"), QStringLiteral("Key")});
        m_table->setDatabaseFile(file());
        m_table->connectDatabase();
        m_table->create();
        m_table->open();
        for (const auto &[key, count] : rows) {
            m_table->insert();
            // A null key leaves Key unset. That record is walked first and reads back as an empty
            // string.
            if (!key.isNull())
                m_table->setText(QStringLiteral("Key"), key);
            m_table->setInteger(QStringLiteral("Count"), count);
            m_table->post();
        }
    }

    QStringList walk() { return walkValues(*m_table, QStringLiteral("Key")); }

    void execElsewhere(const char *sql)
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(file().toUtf8().constData(), &db), SQLITE_OK);
        // If the table's connection holds a lock, the write waits up to 3000 ms instead of failing
        // at once.
        sqlite3_busy_timeout(db, 3000);
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        // The error text is taken before close, which frees the handle it belongs to.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }

private slots:
    void fieldValuesFollowTheWalk();
    void fieldValuesOfAnEmptyTable();
    void lookupMatchesAsFindKeyDoes();
    void readsLeaveTheRecordAndItsEditAlone();
    void unknownFieldIsAnError();
    void keySearchEndsAnAbandonedWalk();
    void readRecordsFollowsTheWalk();
    void readRecordsStopsWhenAsked();
    void readRecordsLeavesTheRecordAndItsEditAlone();
};

void TestTableBulkReads::fieldValuesFollowTheWalk()
{
    openFresh({{"gamma", 3}, {"alpha", 1}, {"Beta", 2}, {QString(), 9}, {"_under", 4}, {"Zed", 5}, {"zee", 6}});
    QStringList keys;
    for (const QVariant &value : m_table->fieldValues("Key"))
        keys << value.toString();
    QCOMPARE(keys, walk());
    // The unset key comes first and "_under" precedes the letters. Case is ignored, so Zed,
    // compared as "zed", comes before zee.
    QCOMPARE(keys, (QStringList{"", "_under", "alpha", "Beta", "gamma", "Zed", "zee"}));

    QList<int> counts;
    // "count" matches Count without regard to case. The values follow the same key order: 9 for
    // the unset key, 4 for _under, and so on.
    for (const QVariant &value : m_table->fieldValues("count"))
        counts << value.toInt();
    QCOMPARE(counts, (QList<int>{9, 4, 1, 2, 3, 5, 6}));
}

void TestTableBulkReads::fieldValuesOfAnEmptyTable()
{
    openFresh({});
    QCOMPARE(m_table->fieldValues("Key"), QList<QVariant>());
    // An empty table gives an empty list, and an empty map for any keys asked for.
    QCOMPARE(m_table->lookupValues({"a", "b"}, "Count"), (QHash<QString, QVariant>()));
}

void TestTableBulkReads::lookupMatchesAsFindKeyDoes()
{
    const QString upperE = QString::fromUtf8("\xC3\x89t\xC3\xA9"); // Été
    const QString lowerE = QString::fromUtf8("\xC3\xA9t\xC3\xA9"); // été
    openFresh({{"alpha", 1}, {"Beta", 2}, {upperE, 3}, {lowerE, 4}, {QString(), 5}});
    // The list mixes existing keys, keys in another case, a missing key and an empty one. Each is
    // checked against findKey, starting from the first record.
    const QStringList keys{"ALPHA", "beta", "Beta", upperE, lowerE, QString::fromUtf8("\xC3\x89T\xC3\x89"), "gone", ""};
    const QHash<QString, QVariant> found = m_table->lookupValues(keys, "Count");

    // Each key finds what findKey finds, and what findKey does not find is left out.
    for (const QString &key : keys) {
        m_table->first();
        const bool exists = m_table->findKey(key);
        QCOMPARE(found.contains(key), exists);
        if (exists)
            QCOMPARE(found.value(key).toInt(), m_table->integer("Count"));
    }
    // Results are keyed by the string asked for, so "beta" and "Beta" each get an entry for the
    // same record.
    QCOMPARE(found.value("ALPHA").toInt(), 1);
    QCOMPARE(found.value("beta").toInt(), 2);
    QCOMPARE(found.value(upperE).toInt(), 3);
    QCOMPARE(found.value(lowerE).toInt(), 4);
    QCOMPARE(found.size(), 5);
}

void TestTableBulkReads::readsLeaveTheRecordAndItsEditAlone()
{
    openFresh({{"alpha", 1}, {"Beta", 2}, {"gamma", 3}});
    QVERIFY(m_table->findKey("Beta"));
    m_table->edit();
    m_table->setInteger("Count", 20);
    int changes = 0;
    // Counts recordChanged signals, to show that the bulk reads move nothing.
    connect(m_table.get(), &Table::recordChanged, this, [&] { ++changes; });

    // Index 1 is Beta in walk order. The read returns the stored 2, not the pending 20.
    QCOMPARE(m_table->fieldValues("Count").at(1).toInt(), 2);
    QCOMPARE(m_table->lookupValues({"beta"}, "Count").value("beta").toInt(), 2);

    QCOMPARE(changes, 0);
    QCOMPARE(m_table->state(), Table::State::Edit);
    QVERIFY(m_table->isModified());
    QCOMPARE(m_table->text("Key"), QString("Beta"));
    QCOMPARE(m_table->integer("Count"), 20);
    m_table->post();
    // Once posted, the bulk read sees 20.
    QCOMPARE(m_table->fieldValues("Count").at(1).toInt(), 20);
}

void TestTableBulkReads::unknownFieldIsAnError()
{
    openFresh({{"alpha", 1}});
    QVERIFY_THROWS_EXCEPTION(PlatformError, m_table->fieldValues("Nope"));
    QVERIFY_THROWS_EXCEPTION(PlatformError, m_table->lookupValues({"alpha"}, "Nope"));
    m_table->close();
    // After close, a read throws even for a field that exists.
    QVERIFY_THROWS_EXCEPTION(PlatformError, m_table->fieldValues("Key"));
}

// A walk left half-way by a key search must not keep the table reading an old state of the
// file: what another program writes afterwards is seen.
void TestTableBulkReads::keySearchEndsAnAbandonedWalk()
{
    openFresh({{"alpha", 1}, {"Beta", 2}, {"gamma", 3}});
    m_table->first();
    m_table->next();
    // findKey after a partial walk must end that walk's read, so the write made elsewhere
    // afterwards is seen by both the lookup and findKey.
    QVERIFY(m_table->findKey("alpha"));
    execElsewhere("UPDATE Things SET Count = 30 WHERE Key = 'gamma'");

    QCOMPARE(m_table->lookupValues({"gamma"}, "Count").value("gamma").toInt(), 30);
    QVERIFY(m_table->findKey("gamma"));
    QCOMPARE(m_table->integer("Count"), 30);
}

void TestTableBulkReads::readRecordsFollowsTheWalk()
{
    openFresh({{"gamma", 3}, {"alpha", 1}, {"Beta", 2}, {QString(), 9}, {"Zed", 5}});
    m_table->first();
    m_table->next();
    m_table->edit();
    m_table->setText("Note", "a note");
    m_table->post();
    QStringList keys;
    QList<QList<QVariant>> records;
    // Fields can be named in any order and case. Each record's values come back in the order asked
    // for, so Key sits at index 2.
    m_table->readRecords({"Note", "Count", "key"}, [&](const QList<QVariant> &values) {
        records << values;
        return true;
    });
    for (const QList<QVariant> &record : records)
        keys << record.at(2).toString();
    QCOMPARE(keys, walk());
    QCOMPARE(records.size(), 5);
    // alpha is second in walk order, after the unset key, and carries the note posted after first
    // and next.
    QCOMPARE(records.at(1), (QList<QVariant>{QString("a note"), 1, QString("alpha")}));
    // Count comes back as an int, and a Note never set comes back null.
    QCOMPARE(records.at(4).at(1).typeId(), QMetaType::Int);
    QCOMPARE(records.at(4).at(1).toInt(), 5);
    QVERIFY(records.at(4).at(0).isNull());

    int none = 0;
    openFresh({});
    // On an empty table the callback is never called. An unknown field still throws.
    m_table->readRecords({"Key"}, [&none](const QList<QVariant> &) { return ++none > 0; });
    QCOMPARE(none, 0);
    QVERIFY_THROWS_EXCEPTION(
        PlatformError, m_table->readRecords({"Nope"}, [](const QList<QVariant> &) { return true; }));
}

void TestTableBulkReads::readRecordsStopsWhenAsked()
{
    openFresh({{"alpha", 1}, {"Beta", 2}, {"gamma", 3}});
    QStringList seen;
    m_table->readRecords({"Key"}, [&seen](const QList<QVariant> &values) {
        seen << values.at(0).toString();
        // The second call returns false, so gamma is never read.
        return seen.size() < 2;
    });
    QCOMPARE(seen, (QStringList{"alpha", "Beta"}));
    // A read left early holds nothing back: another program's change is seen by the next one.
    execElsewhere("UPDATE Things SET Count = 30 WHERE Key = 'gamma'");
    // Index 2 is gamma. The outside update must be visible although the earlier read stopped
    // early.
    QCOMPARE(m_table->fieldValues("Count").at(2).toInt(), 30);
}

void TestTableBulkReads::readRecordsLeavesTheRecordAndItsEditAlone()
{
    openFresh({{"alpha", 1}, {"Beta", 2}, {"gamma", 3}});
    QVERIFY(m_table->findKey("Beta"));
    m_table->edit();
    m_table->setInteger("Count", 20);
    int changes = 0;
    connect(m_table.get(), &Table::recordChanged, this, [&] { ++changes; });

    QList<int> counts;
    m_table->readRecords({"Count"}, [&counts](const QList<QVariant> &values) {
        counts << values.at(0).toInt();
        return true;
    });
    // These are the stored values, so Beta's pending 20 is not among them.
    QCOMPARE(counts, (QList<int>{1, 2, 3}));
    QCOMPARE(changes, 0);
    QCOMPARE(m_table->state(), Table::State::Edit);
    QCOMPARE(m_table->integer("Count"), 20);
    m_table->post();
    // The edit still belonged to Beta. Posting it and stepping on reaches gamma, so the read left
    // the position alone.
    m_table->next();
    QCOMPARE(m_table->text("Key"), QString("gamma"));
}

PELLWICK_TEST_GUILESS_MAIN(TestTableBulkReads)
#include "tst_tablebulkreads.moc"
