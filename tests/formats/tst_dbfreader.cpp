/*
 * Checks the dBase reader against one table saved by an office suite and against tables that
 * dbfTable() builds byte by byte. The cases cover code pages, deleted records, each field type,
 * memo files, row ranges and damaged headers. dbfTable() lays out the header, the field
 * descriptors, a 0x0D terminator, the given records and a closing 0x1A, and it switches to a wider
 * descriptor layout for the level-7 version byte. padded(), le32() and be32() build field
 * contents. Built tables go into the shared m_dir, or into a fresh directory when a memo file must
 * sit beside them. readAll() returns the titles, rows, notes and error that the tests compare.
 */
#include "harness/TestMain.h"

#include "BinaryReaderSupport.h"
#include "DbfReader.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

using namespace BinaryReaderSupport;

namespace {

struct Field
{
    // Copied unchanged into the descriptor, so it must fit before the type byte: 11 bytes in the
    // plain layout, 32 in the level-7 one.
    QByteArray name;
    char type;
    // Width of the field in each record; it is stored in a single descriptor byte, so it must stay
    // below 256.
    int length;
    int decimals = 0;
    // Written only in the 32-byte plain descriptor layout.
    quint8 flags = 0;
};

// A table written byte by byte, for the versions and field types no program on the build
// machines writes. Records are given whole, deletion flag first.
QByteArray dbfTable(quint8 version, quint8 languageDriver, const QList<Field> &fields, const QList<QByteArray> &records)
{
    // Level 7 is chosen when the low three bits of the version are 4. So 0x04 uses it, while 0x03,
    // 0x30, 0x8B and 0xF5 (low bits 3, 0, 3 and 5) do not.
    const bool level7 = (version & 0x07) == 0x04;
    const int fieldsStart = level7 ? 68 : 32;
    const int descriptorSize = level7 ? 48 : 32;
    // For one field in the plain layout this is 32 + 32 + 1 = 65, where the last byte is the
    // terminator.
    const int headerSize = fieldsStart + descriptorSize * int(fields.size()) + 1;
    // Starts at 1 for the deletion flag, so one 4-byte field gives a 5-byte record.
    int recordSize = 1;
    for (const Field &field : fields)
        recordSize += field.length;
    QByteArray header(headerSize, '\0');
    header[0] = char(version);
    header[1] = 124;
    header[2] = 1;
    header[3] = 1;
    // Record count, header size and record size are little-endian. The count always matches the
    // records given, so cases that need a wrong value patch these bytes afterwards.
    qToLittleEndian<quint32>(quint32(records.size()), header.data() + 4);
    qToLittleEndian<quint16>(quint16(headerSize), header.data() + 8);
    qToLittleEndian<quint16>(quint16(recordSize), header.data() + 10);
    // Byte 29 holds the language driver, which chooses the code page unless the reader is given
    // another one.
    header[29] = char(languageDriver);
    for (int i = 0; i < fields.size(); ++i) {
        char *d = header.data() + fieldsStart + i * descriptorSize;
        memcpy(d, fields[i].name.constData(), fields[i].name.size());
        // Type, length and decimals sit at offsets 32 to 34 in a level-7 descriptor, and at 11, 16
        // and 17 in a plain one.
        d[level7 ? 32 : 11] = fields[i].type;
        d[level7 ? 33 : 16] = char(fields[i].length);
        d[level7 ? 34 : 17] = char(fields[i].decimals);
        if (!level7)
            d[18] = char(fields[i].flags);
    }
    header[headerSize - 1] = '\x0D';
    QByteArray file = header;
    for (const QByteArray &record : records) {
        // Every record must be exactly recordSize bytes long, deletion flag included.
        Q_ASSERT(record.size() == recordSize);
        file += record;
    }
    return file + '\x1A';
}

QByteArray padded(const QByteArray &text, int length)
{
    // Pads with blanks to the field width, as character fields are stored.
    return text + QByteArray(length - text.size(), ' ');
}

QByteArray le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    return bytes;
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    // Big-endian, as the FoxPro memo header and the dBase 7 integers in these cases need.
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

} // namespace

// Registers Field so that a QTest data column can hold it.
Q_DECLARE_METATYPE(Field)

class TestDbfReader : public QObject
{
    Q_OBJECT

private slots:
    void readsTableWrittenByAnOfficeSuite();
    void codePages_data();
    void codePages();
    void skipsDeletedRecords();
    void fieldTypes_data();
    void fieldTypes();
    void memoFiles_data();
    void memoFiles();
    void damagedMemoFileReadsMemosAsEmpty_data();
    void damagedMemoFileReadsMemosAsEmpty();
    void firstAndLastRows();
    void refusesDamagedHeaders_data();
    void refusesDamagedHeaders();

private:
    // Shared by the tests that write a fixed file name; each write replaces the file from the
    // previous data row.
    QTemporaryDir m_dir;
};

void TestDbfReader::readsTableWrittenByAnOfficeSuite()
{
    const Table table = readAll(TransferFormat::DBase, dataPath(QStringLiteral("partners-libreoffice.dbf")));
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.error.kind, FormatError::Kind::None);
    QCOMPARE(table.titles, (QStringList{"NAME", "URL", "ADDED", "VISITS", "NOTES", "ACTIVE"}));
    QCOMPARE(table.rows.size(), 3);
    // Numbers keep their stored decimals and logicals read as True or False. The long memo comes
    // from the .dbt that sits beside the fixture.
    QCOMPARE(table.rows[0],
        (QStringList{"Café Müller", "cafe-mueller.example/links.htm", "2024-03-07", "12.50", longMemo(), "True"}));
    QCOMPARE(table.rows[1], (QStringList{"Über Links", "", "2023-12-31", "7.00", "short note", "False"}));
    QCOMPARE(
        table.rows[2], (QStringList{"“Quotes” Inc", "quotes.example/partners", "2025-01-15", "0.00", "", "False"}));
    // A table read without trouble leaves no notes.
    QVERIFY(table.notes.isEmpty());
}

void TestDbfReader::codePages_data()
{
    QTest::addColumn<quint8>("driver");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("override");
    QTest::addColumn<QString>("expected");

    // Each row gives a driver byte, the bytes stored in a 12-byte character field, an optional
    // code-page name that overrides the driver, and the text expected back.
    QTest::newRow("Windows-1252 (0x03)") << quint8(0x03) << QByteArray("\xE9t\xE9 \x93x\x94") << QByteArray()
                                         << QStringLiteral("été “x”");
    QTest::newRow("Windows-1252 (0x57)") << quint8(0x57) << QByteArray("\xFC") << QByteArray() << QStringLiteral("ü");
    QTest::newRow("DOS 437 (0x01)") << quint8(0x01) << QByteArray("\x82\x81\x9B") << QByteArray()
                                    << QStringLiteral("éü¢");
    QTest::newRow("DOS 850 (0x02)") << quint8(0x02) << QByteArray("\x82\x81\x9B") << QByteArray()
                                    << QStringLiteral("éüø");
    // With driver 0 the reader inspects the bytes: valid UTF-8 is read as UTF-8, and anything else
    // as Windows-1252.
    QTest::newRow("no driver: Windows-1252")
        << quint8(0x00) << QByteArray("\xE9") << QByteArray() << QStringLiteral("é");
    QTest::newRow("user overrides 437 with 1252")
        << quint8(0x01) << QByteArray("\xE9") << QByteArray("windows-1252") << QStringLiteral("é");
    QTest::newRow("no driver, valid UTF-8: UTF-8")
        << quint8(0x00) << QByteArray("Caf\xC3\xA9 \xE2\x80\x93 1") << QByteArray() << QStringLiteral("Café – 1");
    // Two bytes, nine letters and a lone lead byte fill all 12 bytes. The cut character is
    // dropped, and the rest still counts as UTF-8.
    QTest::newRow("no driver, UTF-8 cut by a full field") << quint8(0x00)
                                                          << QByteArray("\xC3\xBC"
                                                                        "abcdefghi\xC3")
                                                          << QByteArray() << QStringLiteral("üabcdefghi");
    QTest::newRow("no driver, ASCII only")
        << quint8(0x00) << QByteArray("plain") << QByteArray() << QStringLiteral("plain");
    // A single byte that is not valid UTF-8 makes the whole field read as Windows-1252.
    QTest::newRow("no driver, not UTF-8 inside")
        << quint8(0x00) << QByteArray("\xC3\xA9\xE9") << QByteArray() << QStringLiteral("Ã©é");
    // A driver byte that names a code page is used even when the bytes also form valid UTF-8.
    QTest::newRow("a Windows-1252 mark wins over valid UTF-8")
        << quint8(0x03) << QByteArray("Caf\xC3\xA9") << QByteArray() << QStringLiteral("CafÃ©");
    QTest::newRow("user overrides detected UTF-8 with 1252")
        << quint8(0x00) << QByteArray("Caf\xC3\xA9") << QByteArray("windows-1252") << QStringLiteral("CafÃ©");
    QTest::newRow("user overrides 1252 with 850")
        << quint8(0x03) << QByteArray("\x9B") << QByteArray("IBM850") << QStringLiteral("ø");
}

void TestDbfReader::codePages()
{
    QFETCH(quint8, driver);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, override);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(QStringLiteral("codepage.dbf"));
    // One version 0x03 record: a blank deletion flag, then the stored bytes padded to 12.
    QVERIFY(writeFile(path, dbfTable(0x03, driver, {{"NAME", 'C', 12}}, {' ' + padded(stored, 12)})));
    const Table table = readAll(TransferFormat::DBase, path, override);
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.rows, (QList<QStringList>{{expected}}));
}

void TestDbfReader::skipsDeletedRecords()
{
    const QString path = m_dir.filePath(QStringLiteral("deleted.dbf"));
    // Records flagged * are deleted and skipped, including the last one; a blank flag marks a live
    // record.
    QVERIFY(writeFile(path, dbfTable(0x03, 0x03, {{"NAME", 'C', 4}}, {" kept", "*gone", " also", "*last"})));
    const Table table = readAll(TransferFormat::DBase, path);
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.rows, (QList<QStringList>{{"kept"}, {"also"}}));
}

void TestDbfReader::fieldTypes_data()
{
    QTest::addColumn<quint8>("version");
    QTest::addColumn<Field>("field");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected");

    // Character fields lose their trailing blanks but keep the leading ones.
    QTest::newRow("character, trailing blanks")
        << quint8(0x03) << Field{"C", 'C', 6} << QByteArray(" ab   ") << QStringLiteral(" ab");
    // Numbers lose their leading blanks. A blank number, a blank date or an unknown logical letter
    // reads as a null string.
    QTest::newRow("numeric") << quint8(0x03) << Field{"N", 'N', 8, 2} << QByteArray("  -12.50")
                             << QStringLiteral("-12.50");
    QTest::newRow("numeric, blank") << quint8(0x03) << Field{"N", 'N', 4} << QByteArray("    ") << QString();
    QTest::newRow("float") << quint8(0x8B) << Field{"F", 'F', 6, 1} << QByteArray("  3.25") << QStringLiteral("3.25");
    QTest::newRow("date") << quint8(0x03) << Field{"D", 'D', 8} << QByteArray("20240229")
                          << QStringLiteral("2024-02-29");
    QTest::newRow("date, blank") << quint8(0x03) << Field{"D", 'D', 8} << QByteArray("        ") << QString();
    QTest::newRow("logical T") << quint8(0x03) << Field{"L", 'L', 1} << QByteArray("T") << QStringLiteral("True");
    // A lower-case n still reads as False.
    QTest::newRow("logical n") << quint8(0x03) << Field{"L", 'L', 1} << QByteArray("n") << QStringLiteral("False");
    QTest::newRow("logical unknown") << quint8(0x03) << Field{"L", 'L', 1} << QByteArray("?") << QString();
    // FoxPro integers are four little-endian bytes.
    QTest::newRow("FoxPro integer") << quint8(0x30) << Field{"I", 'I', 4} << le32(-42) << QStringLiteral("-42");
    // Currency is a little-endian 64-bit count of ten-thousandths: 125000 in the low word and 0 in
    // the high word gives 12.5.
    QTest::newRow("FoxPro currency") << quint8(0x30) << Field{"Y", 'Y', 8} << (le32(125000) + le32(0))
                                     << QStringLiteral("12.5");
    // Date-time holds the Julian day, then milliseconds since midnight. For 13:05 that is 3600000
    // * 13 + 60000 * 5 = 47100000.
    QTest::newRow("FoxPro date-time") << quint8(
        0x30) << Field{"T", 'T', 8} << (le32(qint32(QDate(2024, 3, 7).toJulianDay())) + le32(3600000 * 13 + 60000 * 5))
                                      << QStringLiteral("2024-03-07 13:05:00");
    QTest::newRow("FoxPro double") << quint8(0x30) << Field{"B", 'B', 8}
                                   << QByteArray("\x00\x00\x00\x00\x00\x00\x04\x40", 8) << QStringLiteral("2.5");
    // dBase 7 integers are big-endian with the top bit flipped, so 0x80000000 + 7 reads as 7 and
    // 0x80000000 - 3 as -3. The 14-letter name fits only in a level-7 descriptor.
    QTest::newRow("dBase 7 long") << quint8(0x04) << Field{"LONGNAMEDFIELD", 'I', 4} << be32(0x80000000u + 7)
                                  << QStringLiteral("7");
    QTest::newRow("dBase 7 negative long")
        << quint8(0x04) << Field{"I", 'I', 4} << be32(0x80000000u - 3) << QStringLiteral("-3");
    QTest::newRow("dBase 7 double") << quint8(0x04) << Field{"O", 'O', 8}
                                    << QByteArray("\xC0\x04\x00\x00\x00\x00\x00\x00", 8) << QStringLiteral("2.5");
}

void TestDbfReader::fieldTypes()
{
    QFETCH(quint8, version);
    QFETCH(Field, field);
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(QStringLiteral("types.dbf"));
    // One field and one record, with a blank deletion flag first.
    QVERIFY(writeFile(path, dbfTable(version, 0x03, {field}, {' ' + stored})));
    const Table table = readAll(TransferFormat::DBase, path);
    QVERIFY2(table.opened, qPrintable(table.error.message));
    // The title must equal the stored name, including the long level-7 name.
    QCOMPARE(table.titles, (QStringList{QString::fromLatin1(field.name)}));
    QCOMPARE(table.rows, (QList<QStringList>{{expected}}));
}

void TestDbfReader::memoFiles_data()
{
    QTest::addColumn<quint8>("version");
    QTest::addColumn<QString>("memoName");
    QTest::addColumn<int>("fieldLength");
    QTest::addColumn<QByteArray>("memoFile");
    QTest::addColumn<QByteArray>("pointer");

    // dBase IV: block length in the header, each memo led by FF FF 08 00 and its length + 8.
    QByteArray dBase4(512, '\0');
    // A block length of 512 puts block 1 at byte 512, right after this header, which is where the
    // memo follows.
    qToLittleEndian<quint16>(512, dBase4.data() + 20);
    // The stored length 8 + 9 = 17 counts the 8-byte lead plus the 9 memo bytes.
    dBase4 += QByteArray("\xFF\xFF\x08\x00", 4) + le32(8 + 9) + QByteArray("caf\xE9 memo");
    // The dBase IV pointer is block 1, written as right-aligned digits in a 10-byte field.
    QTest::newRow("dBase IV .dbt") << quint8(0x8B) << QStringLiteral("memo.dbt") << 10 << dBase4
                                   << QByteArray("         1");

    // FoxPro: block size big-endian at 6, each memo led by its type and length (big-endian).
    QByteArray foxPro(64, '\0');
    // With 64-byte blocks, block 1 starts right after the 64-byte header.
    qToBigEndian<quint16>(64, foxPro.data() + 6);
    // Type 1 and length 9 come before the memo bytes.
    foxPro += be32(1) + be32(9) + QByteArray("caf\xE9 memo");
    QTest::newRow("FoxPro .fpt, binary pointer")
        << quint8(0x30) << QStringLiteral("memo.FPT") << 4 << foxPro << le32(1);
    // Version 0xF5 reads the same memo file through a 10-digit text pointer.
    QTest::newRow("FoxPro 2 .fpt, text pointer")
        << quint8(0xF5) << QStringLiteral("memo.fpt") << 10 << foxPro << QByteArray("         1");
}

void TestDbfReader::memoFiles()
{
    QFETCH(quint8, version);
    QFETCH(QString, memoName);
    QFETCH(int, fieldLength);
    QFETCH(QByteArray, memoFile);
    QFETCH(QByteArray, pointer);

    // A fresh directory per row keeps the memo file as the only companion of memo.dbf.
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("memo.dbf")),
        dbfTable(version, 0x03, {{"NOTES", 'M', fieldLength}}, {' ' + pointer})));
    QVERIFY(writeFile(dir.filePath(memoName), memoFile));
    const Table table = readAll(TransferFormat::DBase, dir.filePath(QStringLiteral("memo.dbf")));
    QVERIFY2(table.opened, qPrintable(table.error.message));
    // The memo text is decoded with the table's code page, the same as character fields.
    QCOMPARE(table.rows, (QList<QStringList>{{QStringLiteral("café memo")}}));
    QVERIFY(table.notes.isEmpty());
}

void TestDbfReader::damagedMemoFileReadsMemosAsEmpty_data()
{
    QTest::addColumn<QByteArray>("memoFile"); // null: no memo file at all
    // The file name that the single note must mention.
    QTest::addColumn<QString>("noteNames");

    // The fixture's own memo file, of which one case keeps only the first 512 bytes.
    const QByteArray original = fileBytes(dataPath(QStringLiteral("partners-libreoffice.dbt")));
    // With no memo file the note names the table; with a damaged one it names the .dbt.
    QTest::newRow("missing") << QByteArray() << QStringLiteral("partners.dbf");
    QTest::newRow("cut after its header") << original.left(512) << QStringLiteral("partners.dbt");
    QTest::newRow("too short for a header") << QByteArray("\x03\x00", 2) << QStringLiteral("partners.dbt");
}

void TestDbfReader::damagedMemoFileReadsMemosAsEmpty()
{
    QFETCH(QByteArray, memoFile);
    QFETCH(QString, noteNames);

    QTemporaryDir dir;
    QVERIFY(QFile::copy(
        dataPath(QStringLiteral("partners-libreoffice.dbf")), dir.filePath(QStringLiteral("partners.dbf"))));
    // A null memoFile leaves partners.dbt absent.
    if (!memoFile.isNull())
        QVERIFY(writeFile(dir.filePath(QStringLiteral("partners.dbt")), memoFile));
    const Table table = readAll(TransferFormat::DBase, dir.filePath(QStringLiteral("partners.dbf")));
    QVERIFY2(table.opened, qPrintable(table.error.message));
    // The table still opens with all three rows and its other fields. Only the memo values come
    // out empty, and one note reports the trouble.
    QCOMPARE(table.rows.size(), 3);
    QCOMPARE(table.rows[0][0], QStringLiteral("Café Müller"));
    QCOMPARE(table.rows[0][4], QString());
    QCOMPARE(table.rows[1][4], QString());
    QCOMPARE(table.notes.size(), 1);
    QVERIFY2(table.notes[0].contains(noteNames), qPrintable(table.notes[0]));
}

void TestDbfReader::firstAndLastRows()
{
    SourceOptions options;
    options.fileName = dataPath(QStringLiteral("partners-libreoffice.dbf"));
    // Row numbers count from 1 and both bounds are included, so 2 to 2 picks only the second
    // record.
    options.firstRow = 2;
    options.lastRow = 2;
    DbfReader reader;
    const Table table = readAll(reader, options);
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.rows.size(), 1);
    QCOMPARE(table.rows[0][0], QStringLiteral("Über Links"));
}

void TestDbfReader::refusesDamagedHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FormatError::Kind>("kind");

    // One 4-byte character field and two records: a 65-byte header, two 5-byte records and the end
    // byte make 76 bytes. Each case below damages one part of this table.
    const QByteArray good = dbfTable(0x03, 0x03, {{"NAME", 'C', 4}}, {" abcd", " efgh"});
    QByteArray unknownType = good;
    // Offset 32 + 11 is the type byte of the first descriptor.
    unknownType[32 + 11] = 'Z';
    QByteArray wrongRecordSize = good;
    // A record size of 9, while the fields take 1 + 4 = 5 bytes.
    wrongRecordSize[10] = 9;
    QByteArray moreRecordsThanBytes = good;
    // A record count of 100, though only two records follow.
    moreRecordsThanBytes[4] = 100;
    QByteArray headerPastEnd = good;
    // A header size of 4000 points beyond the 76-byte file.
    qToLittleEndian<quint16>(4000, headerPastEnd.data() + 8);
    QByteArray damagedFlag = good;
    // The deletion flag of the second record is the byte just before its data.
    damagedFlag[good.indexOf("efgh") - 1] = 'x';
    // A date field must be 8 bytes wide; this one is 9.
    QByteArray dateTooLong = dbfTable(0x03, 0x03, {{"D", 'D', 9}}, {" 202401011"});

    QTest::newRow("unknown version byte") << QByteArray("\x77") + good.mid(1) << FormatError::Kind::Malformed;
    QTest::newRow("cut inside the first 32 bytes") << good.left(20) << FormatError::Kind::Truncated;
    QTest::newRow("unknown field type") << unknownType << FormatError::Kind::Unsupported;
    QTest::newRow("fields do not fill the record") << wrongRecordSize << FormatError::Kind::Malformed;
    QTest::newRow("more records announced than present") << moreRecordsThanBytes << FormatError::Kind::Truncated;
    QTest::newRow("header size past the end") << headerPastEnd << FormatError::Kind::Truncated;
    QTest::newRow("record neither live nor deleted") << damagedFlag << FormatError::Kind::Malformed;
    QTest::newRow("date field of the wrong length") << dateTooLong << FormatError::Kind::Malformed;
}

void TestDbfReader::refusesDamagedHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FormatError::Kind, kind);

    const QString path = m_dir.filePath(QStringLiteral("damaged.dbf"));
    QVERIFY(writeFile(path, bytes));
    const Table table = readAll(TransferFormat::DBase, path);
    QCOMPARE(table.error.kind, kind);
    // Every error message begins with the file's native path and a colon.
    QVERIFY2(table.error.message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
        qPrintable(table.error.message));
}

PELLWICK_TEST_GUILESS_MAIN(TestDbfReader)
#include "tst_dbfreader.moc"
