/*
 * Reads Lotus 1-2-3 worksheets from two releases and a Quattro Pro worksheet from test data into
 * titles and rows of strings, and refuses damaged or foreign files. For the sample files, readAll
 * gets the format, the path and the code page used to decode text. The refusal cases are made from
 * a good .wk1 by cutting it or by changing one record's length. Each must fail with its own error
 * kind and a message starting with the file's native path.
 */
#include "harness/TestMain.h"

#include "BinaryReaderSupport.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

using namespace BinaryReaderSupport;

class TestWorksheetReader : public QObject
{
    Q_OBJECT

private slots:
    void readsLotusWorksheets_data();
    void readsLotusWorksheets();
    void readsQuattroNumbersAndDates();
    void refusesOtherFiles_data();
    void refusesOtherFiles();
};

void TestWorksheetReader::readsLotusWorksheets_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("1-2-3 release 2 (.wk1)") << QStringLiteral("partners-lotus.wk1");
    QTest::newRow("1-2-3 release 1 (.wks)") << QStringLiteral("partners-lotus.wks");
}

// Both releases hold the same table, so one expectation serves both data rows.
void TestWorksheetReader::readsLotusWorksheets()
{
    QFETCH(QString, file);

    // DOS worksheets do not name their character set; these were written in Windows-1252.
    const Table table = readAll(TransferFormat::WKS, dataPath(file), "windows-1252");
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.error.kind, FormatError::Kind::None);
    QCOMPARE(table.titles, (QStringList{"Name", "URL", "Added", "Visits", "Notes"}));
    // Dates read back in ISO form, numbers in their shortest form and empty cells as empty
    // strings; the first row's Notes is the long memo from the support code.
    QCOMPARE(table.rows,
        (QList<QStringList>{{"Café Müller", "cafe-mueller.example/links.htm", "2024-03-07", "12.5", longMemo()},
            {"Über Links", "", "2023-12-31", "7", "short note"},
            {"“Quotes” Inc", "quotes.example/partners", "2025-01-15", "", ""}}));
}

void TestWorksheetReader::readsQuattroNumbersAndDates()
{
    const Table table
        = readAll(TransferFormat::Quattro, dataPath(QStringLiteral("partners-quattro.wq1")), "windows-1252");
    QVERIFY2(table.opened, qPrintable(table.error.message));
    // Only the date and number columns are compared here.
    QCOMPARE(table.rows.size(), 3);
    QStringList dates, numbers;
    for (const QStringList &row : table.rows) {
        dates.append(row.value(2));
        numbers.append(row.value(3));
    }
    QCOMPARE(dates, (QStringList{"2024-03-07", "2023-12-31", "2025-01-15"}));
    QCOMPARE(numbers, (QStringList{"12.5", "7", ""}));
}

void TestWorksheetReader::refusesOtherFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FormatError::Kind>("kind");

    const QByteArray good = fileBytes(dataPath(QStringLiteral("partners-lotus.wk1")));
    // The record before the end record, made to claim more bytes than follow it.
    int lastCell = 0;
    // Walks the records, each a little-endian 16-bit type and a 16-bit body length followed by
    // that body, until the type 1 record; lastCell is left at the start of the record before it.
    for (int at = 0; at + 4 <= good.size() && qFromLittleEndian<quint16>(good.constData() + at) != 1;
         at += 4 + qFromLittleEndian<quint16>(good.constData() + at + 2))
        lastCell = at;
    QByteArray recordPastEnd = good;
    // Its two length bytes are overwritten with a large little-endian length that reaches far past
    // the end of the file.
    recordPastEnd[lastCell + 2] = '\xFF';
    recordPastEnd[lastCell + 3] = '\x7F';
    // Plain text is not a worksheet at all and counts as malformed, not truncated.
    QTest::newRow("text") << QByteArray("Name\tURL\r\n") << FormatError::Kind::Malformed;
    // Ten bytes the reader must reject as an unknown version, which also counts as malformed.
    QTest::newRow("unknown version") << QByteArray("\x00\x00\x02\x00\x99\x99\x01\x00\x00\x00", 10)
                                     << FormatError::Kind::Malformed;
    // Four bytes hold only the first record's type and length, so its body is missing.
    QTest::newRow("cut inside the first record") << good.left(4) << FormatError::Kind::Truncated;
    QTest::newRow("cut in the middle") << good.left(good.size() / 2) << FormatError::Kind::Truncated;
    // Dropping the last four bytes removes the end record, so the reader runs out of data before
    // it finds one.
    QTest::newRow("no end record") << good.left(good.size() - 4) << FormatError::Kind::Truncated;
    QTest::newRow("record longer than the file") << recordPastEnd << FormatError::Kind::Truncated;
}

void TestWorksheetReader::refusesOtherFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FormatError::Kind, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.wk1"));
    QVERIFY(writeFile(path, bytes));
    const Table table = readAll(TransferFormat::WKS, path);
    QVERIFY(!table.opened);
    QCOMPARE(table.error.kind, kind);
    // The message starts with the path in the platform's separators followed by ": ", so the user
    // sees which file was refused.
    QVERIFY2(table.error.message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
        qPrintable(table.error.message));
}

PELLWICK_TEST_GUILESS_MAIN(TestWorksheetReader)
#include "tst_worksheetreader.moc"
