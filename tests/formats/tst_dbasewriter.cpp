/*
 * Writes tables through the dBase writer and checks them in two ways: with dbfread, a python
 * reader run as a child process, and by reading header bytes and failure results directly.
 * python() looks for an interpreter that can import dbfread. readWithDbfread() runs a short script
 * with that interpreter, and the script prints the field names, types, lengths, encoding and
 * stringified rows as JSON. Each test compares that JSON with the rows it wrote. Tests that need
 * dbfread skip when no interpreter passes the probe; the byte-level and failure tests run without
 * it. Every test writes into its own temporary directory, so a file listing shows exactly what the
 * writer left behind.
 */
#include "harness/TestMain.h"

#include "WriterCases.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

using namespace WriterCases;

// The dBase writer's tables, read back by python's dbfread, an independent reader of the format.
class TestDBaseWriter : public QObject
{
    Q_OBJECT

private:
    // The fields and records dbfread finds, as JSON; null when dbfread is missing or fails.
    static QJsonObject readWithDbfread(const QString &fileName)
    {
        // The script decodes with char_decode_errors='strict', so a byte that is invalid in the
        // table's code page raises in python and no JSON is printed. Values become strings, while
        // None stays a JSON null.
        const QString script
            = QStringLiteral("import dbfread, json, sys\n"
                             "t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')\n"
                             "rows = [[None if v is None else str(v) for v in r.values()] for r in t]\n"
                             "print(json.dumps({'fields': t.field_names, 'types': [f.type for f in t.fields],"
                             " 'lengths': [f.length for f in t.fields], 'encoding': t.encoding, 'rows': rows}))\n");
        const QByteArray out = run(python(), {QStringLiteral("-c"), script, fileName});
        // Output that does not parse as a JSON object gives an empty object, and callers treat an
        // empty object as failure.
        return QJsonDocument::fromJson(out).object();
    }

    // The system's python, where Debian's python3-dbfread installs; another python3 on the path
    // may not see it.
    static QString python()
    {
        // The system path is tried before whatever python3 the PATH finds. A candidate counts only
        // if it exits normally with code 0 within 30 seconds, which means the import succeeded.
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess probe;
            probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbfread")});
            if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return candidate;
        }
        // An empty name means no interpreter could import dbfread.
        return {};
    }

    // Each call probes again and starts new processes; nothing is cached.
    static bool haveDbfread() { return !python().isEmpty(); }

private slots:
    void dbfreadReadsEveryValue_data() { addCases(); }
    void dbfreadReadsEveryValue()
    {
        QFETCH(Rows, rows);
        if (!haveDbfread())
            QSKIP("python3 with dbfread is not installed (Debian: python3-dbfread)");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.dbf"));
        bool ok = false;
        // ok reports whether the write succeeded, and the writer's error message is printed if it
        // did not.
        const auto writer = write(TransferFormat::DBase, file, rows, {}, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));

        const QJsonObject table = readWithDbfread(file);
        QVERIFY(!table.isEmpty());
        // The writer's language-driver byte must lead dbfread to choose cp1252.
        QCOMPARE(table.value(QStringLiteral("encoding")).toString(), QStringLiteral("cp1252"));
        const QJsonArray read = table.value(QStringLiteral("rows")).toArray();
        QCOMPARE(read.size(), rows.size());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QJsonArray values = read.at(r).toArray();
            QCOMPARE(values.size(), rows.at(r).size());
            // Each cell is compared as text: isoText turns the written value into the text dbfread
            // is expected to report for it.
            for (qsizetype c = 0; c < values.size(); ++c) {
                // dbfread gives an empty character field as "", an empty date or number as None.
                QCOMPARE(values.at(c).toString(), isoText(rows.at(r).at(c)));
            }
        }
        // All 11 fixture columns must come out as fields.
        QCOMPARE(table.value(QStringLiteral("fields")).toArray().size(), 11);
        // Only the table and its .dbt memo file may be present; no temporary or extra file may
        // remain.
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("sites.dbf"), QStringLiteral("sites.dbt")}));
    }

    void fieldsFollowTheRegister()
    {
        if (!haveDbfread())
            QSKIP("python3 with dbfread is not installed (Debian: python3-dbfread)");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.dbf"));
        Rows rows = plainRows();
        // A text longer than a character field holds goes to the memo file whole.
        rows[0][7] = QString(300, QLatin1Char('x'));
        QList<ExportColumn> cols = columns(rows);
        cols[5].title = QStringLiteral("Contact Name 2"); // cut to the same ten letters as "Contact Name"
        QVERIFY(write(TransferFormat::DBase, file, rows, cols)->error().kind == FormatError::Kind::None);

        const QJsonObject table = readWithDbfread(file);
        // Titles become field names of at most ten characters, with spaces turned into
        // underscores. "Contact Name 2" would clash with "Contact_Na", so its last two characters
        // give way to _2, which gives Contact__2.
        QCOMPARE(table.value(QStringLiteral("fields")).toArray().toVariantList(),
            QVariantList({QStringLiteral("Name"), QStringLiteral("Your_Link_"), QStringLiteral("Added"),
                QStringLiteral("LastFound"), QStringLiteral("Contact_Na"), QStringLiteral("Contact__2"),
                QStringLiteral("Company"), QStringLiteral("Required_S"), QStringLiteral("LongCheck"),
                QStringLiteral("ImageIndex"), QStringLiteral("Notes")}));
        // Dates map to D and the image index to N. Long text columns map to M, including column 7
        // with its 300-character value.
        QCOMPARE(table.value(QStringLiteral("types")).toArray().toVariantList(),
            QVariantList({QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("D"),
                QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("M"), QStringLiteral("M"),
                QStringLiteral("N"), QStringLiteral("M")}));
        // Character field widths follow each column's size.
        const QJsonArray lengths = table.value(QStringLiteral("lengths")).toArray();
        QCOMPARE(lengths.at(0).toInt(), cols.at(0).size);
        QCOMPARE(lengths.at(1).toInt(), cols.at(1).size);
        // The 300-character value comes back whole from the memo file.
        QCOMPARE(table.value(QStringLiteral("rows")).toArray().at(0).toArray().at(7).toString(),
            QString(300, QLatin1Char('x')));
    }

    void headerNamesWindows1252AndCountsRecords()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.dbf"));
        QVERIFY(write(TransferFormat::DBase, file, nonAsciiRows())->error().kind == FormatError::Kind::None);
        QFile table(file);
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QByteArray bytes = table.readAll();
        QCOMPARE(quint8(bytes.at(0)), quint8(0x83)); // dBase III+ with memos
        QCOMPARE(quint8(bytes.at(29)), quint8(0x03)); // Windows-1252
        // The record count at offset 4 is little-endian, and nonAsciiRows supplies one record.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(1));
        // The non-ASCII text appears in the record area as single-byte code-page bytes.
        QVERIFY(bytes.contains(QByteArray("Caf\xE9 Z\xFCrich")));
        // The table ends with the 0x1A end-of-file byte.
        QCOMPARE(bytes.back(), '\x1A');
    }

    void valueOutsideTheCodePageIsNamedAndNothingIsLeft()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.dbf"));
        Rows rows = plainRows();
        // This value holds letters that have no Windows-1252 byte.
        rows[1][4] = QStringLiteral("Ωmega Ιωάννης");
        bool ok = true;
        const auto writer = write(TransferFormat::DBase, file, rows, {}, &ok);
        QVERIFY(!ok);
        QCOMPARE(writer->error().kind, FormatError::Kind::WriteFailed);
        QVERIFY2(
            writer->error().message.contains(QStringLiteral("Ωmega Ιωάννης")), qPrintable(writer->error().message));
        QVERIFY(writer->error().message.contains(QStringLiteral("sites.dbf")));
        QVERIFY(writer->error().message.contains(QStringLiteral("Windows-1252")));
        // The failed write leaves no partial .dbf or .dbt behind.
        QVERIFY(filesIn(dir.path()).isEmpty());
    }

    void readOnlyFolderIsNamedAndNothingIsLeft()
    {
        // Both shared checks come from WriterCases and need only the format and the output file
        // name.
        checkReadOnlyFolderRefused(TransferFormat::DBase, QStringLiteral("sites.dbf"));
    }

    void abandonedExportLeavesNothing()
    {
        checkAbandonedTableLeavesNothing(TransferFormat::DBase, QStringLiteral("sites.dbf"));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestDBaseWriter)
#include "tst_dbasewriter.moc"
