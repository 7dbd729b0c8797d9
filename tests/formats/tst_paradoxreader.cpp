/*
 * Tests the Paradox reader on stored sample tables and on damaged copies of them. Two samples, one
 * written with a memo file beside it and one whose long memo was left out, must give the same
 * titles and rows. Memo pointers and memo files are damaged in turn, and each case must leave only
 * that memo empty, with one note naming the file at fault. Header bytes are overwritten or the
 * file is cut short, and each case must refuse the table with the expected error kind and a
 * message that begins with the file's path.
 */
#include "harness/TestMain.h"

#include "BinaryReaderSupport.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

using namespace BinaryReaderSupport;

class TestParadoxReader : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs each slot once per row that its _data slot adds, with QFETCH taking that row's
    // columns.
    void readsTables_data();
    void readsTables();
    void readsWholeNumbersAndDates();
    void damagedMemosAreReadAsEmpty_data();
    void damagedMemosAreReadAsEmpty();
    void refusesDamagedHeaders_data();
    void refusesDamagedHeaders();
};

void TestParadoxReader::readsTables_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QStringList>>("rows");

    const QStringList titles{"Name", "URL", "Added", "Visits", "Notes", "Active"};
    // Written through the Paradox library with a memo file beside the table.
    QTest::newRow("memo file beside") << QStringLiteral("partners-pxlib.db")
                                      << QList<QStringList>{{"Café Müller", "cafe-mueller.example/links.htm",
                                                                "2024-03-07", "12.5", longMemo(), "True"},
                                             {"Über Links", "", "2023-12-31", "7", "short note", "False"},
                                             {"“Quotes” Inc", "quotes.example/partners", "2025-01-15", "", "", ""}};
    // Written by a spreadsheet program, which leaves out memos too long for the record.
    QTest::newRow("spreadsheet program's export")
        << QStringLiteral("partners-gnumeric.db")
        << QList<QStringList>{{"Café Müller", "cafe-mueller.example/links.htm", "2024-03-07", "12.5", "", "True"},
               {"Über Links", "", "2023-12-31", "7", "short note", "False"},
               {"“Quotes” Inc", "quotes.example/partners", "2025-01-15", "", "", ""}};
}

void TestParadoxReader::readsTables()
{
    QFETCH(QString, file);
    QFETCH(QList<QStringList>, rows);

    // Every value comes back as text, so numbers, dates and logicals compare as strings such as
    // "12.5", "2024-03-07" and "True", and an empty field as "".
    const Table table = readAll(TransferFormat::Paradox, dataPath(file));
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.error.kind, FormatError::Kind::None);
    QCOMPARE(table.titles, (QStringList{"Name", "URL", "Added", "Visits", "Notes", "Active"}));
    QCOMPARE(table.rows, rows);
    // Neither sample may give a note, not even the export whose long memo is simply absent.
    QVERIFY2(table.notes.isEmpty(), qPrintable(table.notes.join(QLatin1Char('\n'))));
}

// Long integers, dates and short integers, empty ones among them: an empty field of any of them
// is an empty value, never a number made of the bytes after it.
void TestParadoxReader::readsWholeNumbersAndDates()
{
    const Table table = readAll(TransferFormat::Paradox, dataPath(QStringLiteral("partners-longs.db")));
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.titles, (QStringList{"Name", "Visits", "Since", "Rank"}));
    QCOMPARE(table.rows,
        (QList<QStringList>{{"Empty", "", "", ""}, {"Negative", "-5", "2024-03-07", "-3"},
            {"Large", "2000000000", "1999-12-31", "32767"}}));
}

void TestParadoxReader::damagedMemosAreReadAsEmpty_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QByteArray>("memos"); // null: no memo file
    QTest::addColumn<QString>("noteNames");

    const QByteArray table = fileBytes(dataPath(QStringLiteral("partners-pxlib.db")));
    const QByteArray memos = fileBytes(dataPath(QStringLiteral("partners-pxlib.mb")));
    // The first record's memo field ends 10 bytes of pointer after its 10 leading bytes.
    const qsizetype notes = table.indexOf("Partner si");
    QVERIFY(notes > 0);
    // Copies the table with the first record's memo pointer and length replaced, both
    // little-endian 32-bit words at notes + 10 and notes + 14.
    auto withPointer = [&](quint32 where, quint32 size) {
        QByteArray changed = table;
        qToLittleEndian<quint32>(where, changed.data() + notes + 10);
        qToLittleEndian<quint32>(size, changed.data() + notes + 14);
        return changed;
    };
    // The rows below keep one part of the true pointer and break the other. The low byte serves as
    // an index within a block and the rest as the block's offset, so where & 0xFF keeps the index
    // but points into block 0.
    const quint32 where = qFromLittleEndian<quint32>(table.constData() + notes + 10);
    const quint32 size = qFromLittleEndian<quint32>(table.constData() + notes + 14);

    // A missing memo file is noted under the table's own name; every other damage is noted under
    // partners.mb.
    QTest::newRow("memo file missing") << table << QByteArray() << QStringLiteral("partners.db");
    QTest::newRow("memo file of junk") << table << QByteArray(8192, '\x5A') << QStringLiteral("partners.mb");
    QTest::newRow("memo file cut after its header") << table << memos.left(4096) << QStringLiteral("partners.mb");
    // The header's 4096 bytes stay, but the block the memo lived in is all zeros.
    QTest::newRow("memo blocks emptied") << table << (memos.left(4096) + QByteArray(4096, '\0'))
                                         << QStringLiteral("partners.mb");
    QTest::newRow("pointer past the end")
        << withPointer(0x7FFFFF00u | (where & 0xFF), size) << memos << QStringLiteral("partners.mb");
    QTest::newRow("pointer into the header block")
        << withPointer(where & 0xFF, size) << memos << QStringLiteral("partners.mb");
    QTest::newRow("index past the block's entries")
        << withPointer((where & 0xFFFFFF00u) | 200, size) << memos << QStringLiteral("partners.mb");
    // One byte more than the block records for this memo, or 0x7FFFFFFF bytes, must both still
    // read as empty.
    QTest::newRow("length disagrees with the block")
        << withPointer(where, size + 1) << memos << QStringLiteral("partners.mb");
    QTest::newRow("huge length") << withPointer(where, 0x7FFFFFFFu) << memos << QStringLiteral("partners.mb");
    QTest::newRow("single-blob index on a shared block")
        << withPointer((where & 0xFFFFFF00u) | 0xFF, size) << memos << QStringLiteral("partners.mb");
}

void TestParadoxReader::damagedMemosAreReadAsEmpty()
{
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, memos);
    QFETCH(QString, noteNames);

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("partners.db")), table));
    // Only a null memos column leaves the .mb file out; every other row writes one.
    if (!memos.isNull())
        QVERIFY(writeFile(dir.filePath(QStringLiteral("partners.mb")), memos));
    const Table read = readAll(TransferFormat::Paradox, dir.filePath(QStringLiteral("partners.db")));
    QVERIFY2(read.opened, qPrintable(read.error.message));
    QCOMPARE(read.error.kind, FormatError::Kind::None);
    // The damage touches only the first record's long memo, so all three rows read and that
    // record's other fields stay intact.
    QCOMPARE(read.rows.size(), 3);
    QCOMPARE(read.rows[0][0], QStringLiteral("Café Müller"));
    QCOMPARE(read.rows[0][4], QString());
    // The short memo lives in its record and still reads.
    QCOMPARE(read.rows[1][4], QStringLiteral("short note"));
    // Exactly one note, and it must name the file at fault.
    QCOMPARE(read.notes.size(), 1);
    QVERIFY2(read.notes[0].contains(noteNames), qPrintable(read.notes[0]));
}

void TestParadoxReader::refusesDamagedHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FormatError::Kind>("kind");

    const QByteArray good = fileBytes(dataPath(QStringLiteral("partners-gnumeric.db")));
    // Overwrites bytes at a header offset in a copy of the good table; the two-byte values are
    // little-endian, so "\x40\x00" is 64.
    auto changed = [&](int at, const QByteArray &bytes) {
        QByteArray copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    QTest::newRow("index file type") << changed(0x04, QByteArray(1, '\x01')) << FormatError::Kind::Malformed;
    // Both a record size of zero and one of 0x98 that does not match the field lengths count as
    // Malformed.
    QTest::newRow("zero record size") << changed(0x00, QByteArray(2, '\0')) << FormatError::Kind::Malformed;
    QTest::newRow("record size differs from the fields")
        << changed(0x00, QByteArray("\x98\x00", 2)) << FormatError::Kind::Malformed;
    // A header size of 0xF000 reaches past the file's end, so the table is Truncated rather than
    // Malformed.
    QTest::newRow("header size past the end")
        << changed(0x02, QByteArray("\x00\xF0", 2)) << FormatError::Kind::Truncated;
    QTest::newRow("more blocks than the file holds")
        << changed(0x0C, QByteArray("\x40\x00", 2)) << FormatError::Kind::Truncated;
    // Too many records for the blocks is Malformed, while too many blocks for the file is
    // Truncated.
    QTest::newRow("more records than the blocks hold")
        << changed(0x06, QByteArray("\x40\x00", 2)) << FormatError::Kind::Malformed;
    QTest::newRow("first block past the last")
        << changed(0x0E, QByteArray("\x09\x00", 2)) << FormatError::Kind::Malformed;
    QTest::newRow("unknown version") << changed(0x39, QByteArray(1, '\x20')) << FormatError::Kind::Malformed;
    // An unknown field type and a nonzero password word are both Unsupported.
    QTest::newRow("unknown field type") << changed(0x78, QByteArray(1, '\x40')) << FormatError::Kind::Unsupported;
    QTest::newRow("no field count") << changed(0x21, QByteArray(2, '\0')) << FormatError::Kind::Malformed;
    QTest::newRow("password") << changed(0x25, QByteArray("\x12\x34\x56\x78", 4)) << FormatError::Kind::Unsupported;
    // Cutting at 0x40 ends inside the header, while dropping the last 100 bytes cuts into the
    // data.
    QTest::newRow("cut inside the header") << good.left(0x40) << FormatError::Kind::Truncated;
    QTest::newRow("cut inside the data") << good.left(good.size() - 100) << FormatError::Kind::Truncated;
}

void TestParadoxReader::refusesDamagedHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FormatError::Kind, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.db"));
    QVERIFY(writeFile(path, bytes));
    const Table table = readAll(TransferFormat::Paradox, path);
    QVERIFY(!table.opened);
    QCOMPARE(table.error.kind, kind);
    // The message must begin with the path in native separators followed by ": ".
    QVERIFY2(table.error.message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
        qPrintable(table.error.message));
}

PELLWICK_TEST_GUILESS_MAIN(TestParadoxReader)
#include "tst_paradoxreader.moc"
