#include "formats/ParadoxLayout.h"
#include "harness/TestMain.h"

#include "BinaryReaderSupport.h"
#include "WriterCases.h"

#include <QDateTime>
#include <QtEndian>

#include <cstdlib>
#include <cstring>

using namespace WriterCases;

// The Paradox writer's tables: read back through the import's reader, checked field by field in
// their header, compared byte for byte between two exports of the same rows, and opened by
// Gnumeric, which reads Paradox tables through its own build of the Paradox library.
class TestParadoxWriter : public QObject
{
    Q_OBJECT

private:
    static constexpr int MemoLeader = 50; // the memo bytes a record keeps; longer memos go to the .mb
    static constexpr int UpdateTimeAt = 0x60;

    static QStringList expectedTexts(const QVariantList &row)
    {
        QStringList texts;
        for (const QVariant &value : row)
            texts.append(isoText(value));
        return texts;
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static quint32 u32(const QByteArray &bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }

    // Leaves freed memory full of a pattern, so that whatever the library allocates next and does
    // not set would show in the file.
    static void dirtyTheHeap()
    {
        QList<void *> blocks;
        for (size_t size = 16; size <= 64 * 1024; size *= 2) {
            for (int i = 0; i < 8; ++i) {
                void *block = std::malloc(size);
                std::memset(block, 0xA5, size);
                blocks.append(block);
            }
        }
        for (void *block : blocks)
            std::free(block);
    }

    // A memo of `size` bytes whose every position depends on its row, so that a memo read from
    // another memo's place cannot pass for it.
    static QString patternedMemo(int row, int size)
    {
        QString text;
        text.reserve(size);
        for (int i = 0; i < size; ++i)
            text.append(QChar(u'a' + (row * 7 + i / 13) % 26));
        return text;
    }

    // Whether Gnumeric shows every value as it should, comparing the cells it shows (after its
    // title row of field specifications) with the rows written. Dates come as M/D/YY. Gnumeric reads
    // no memo file, and hands a memo's bytes on as they are, without a closing NUL and without
    // converting them from the code page: a memo the record holds whole shows with whatever
    // follows it in Gnumeric's memory, one in ASCII is compared as far as it goes, a longer one
    // shows empty.
    static QString gnumericMismatch(const Rows &rows, const QList<QStringList> &shown)
    {
        if (shown.size() != rows.size() + 1)
            return QStringLiteral("%1 rows shown for %2").arg(shown.size()).arg(rows.size() + 1);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            for (qsizetype c = 0; c < rows.at(r).size(); ++c) {
                const QVariant &value = rows.at(r).at(c);
                const QString cell = shown.at(r + 1).value(c);
                const bool memo = c == 8 || c == 10;
                const QString text = value.typeId() == QMetaType::QDate
                    ? (value.toDate().isValid() ? value.toDate().toString(QStringLiteral("M/d/yy")) : QString())
                    : value.toString();
                bool ascii = true;
                for (const QChar ch : text)
                    ascii = ascii && ch.unicode() < 128;
                bool matches = cell == text;
                if (memo && text.size() > MemoLeader)
                    matches = cell.isEmpty();
                else if (memo && !text.isEmpty())
                    matches = !ascii || cell.startsWith(text);
                if (!matches)
                    return QStringLiteral("row %1, column %2: \"%3\" shown for \"%4\"")
                        .arg(r + 1)
                        .arg(c + 1)
                        .arg(cell, text);
            }
        }
        return {};
    }

private slots:
    void everyValueReadsBack_data() { addCases(); }
    void everyValueReadsBack()
    {
        QFETCH(Rows, rows);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.db"));
        bool ok = false;
        const auto writer = write(TransferFormat::Paradox, file, rows, {}, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("sites.db"), QStringLiteral("sites.mb")}));

        const BinaryReaderSupport::Table table = BinaryReaderSupport::readAll(TransferFormat::Paradox, file);
        QVERIFY2(table.opened, qPrintable(table.error.message));
        QCOMPARE(table.error.kind, FormatError::Kind::None);
        QVERIFY2(table.notes.isEmpty(), qPrintable(table.notes.join(QLatin1Char('\n'))));
        QCOMPARE(table.titles.size(), 11);
        QCOMPARE(table.rows.size(), rows.size());
        for (qsizetype r = 0; r < rows.size(); ++r)
            QCOMPARE(table.rows.at(r), expectedTexts(rows.at(r)));
    }

    void fieldsFollowTheRegister()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.db"));
        Rows rows = plainRows();
        // A text longer than an alpha field holds becomes a memo, kept whole.
        rows[0][7] = QString(300, QLatin1Char('x'));
        QList<ExportColumn> cols = columns(rows);
        cols[5].title = QStringLiteral("Contact Name"); // the same name as the column before
        cols[6].title = QStringLiteral("Company of the partner site"); // longer than 25
        bool ok = false;
        const auto writer = write(TransferFormat::Paradox, file, rows, cols, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));

        ParadoxLayout::Table layout;
        FormatError error;
        QVERIFY2(ParadoxLayout::checkTable(file, layout, error), qPrintable(error.message));
        QCOMPARE(layout.codePage, 1252);
        QCOMPARE(layout.recordCount, quint32(2));
        QStringList names;
        QList<int> types;
        QList<int> lengths;
        for (const ParadoxLayout::Field &field : layout.fields) {
            names.append(QString::fromLatin1(field.name));
            types.append(field.type);
            lengths.append(field.length);
        }
        QCOMPARE(names,
            (QStringList{"Name", "Your Link Found At", "Added", "LastFound", "Contact Name", "Contact Name_2",
                "Company of the partner si", "Required String", "LongCheck", "ImageIndex", "Notes"}));
        constexpr int Alpha = 0x01, Date = 0x02, Short = 0x03, Memo = 0x0C;
        QCOMPARE(types, (QList<int>{Alpha, Alpha, Date, Date, Alpha, Alpha, Alpha, Memo, Memo, Short, Memo}));
        QCOMPARE(lengths,
            (QList<int>{cols[0].size, cols[1].size, 4, 4, cols[4].size, cols[5].size, cols[6].size, 60, 60, 2, 60}));

        const BinaryReaderSupport::Table table = BinaryReaderSupport::readAll(TransferFormat::Paradox, file);
        QVERIFY2(table.opened, qPrintable(table.error.message));
        QCOMPARE(table.rows.value(0).value(7), QString(300, QLatin1Char('x')));
    }

    // The register's own field sizes: a column none of whose values is long still gets its size.
    void alphaFieldsTakeTheRegisterSizes()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.db"));
        QList<ExportColumn> cols = columns(plainRows());
        const QList<int> sizes = {32, 200, 0, 0, 32, 64, 32, 64};
        for (qsizetype i = 0; i < sizes.size(); ++i)
            cols[i].size = sizes.at(i);
        QVERIFY(write(TransferFormat::Paradox, file, plainRows(), cols)->error().kind == FormatError::Kind::None);
        ParadoxLayout::Table layout;
        FormatError error;
        QVERIFY2(ParadoxLayout::checkTable(file, layout, error), qPrintable(error.message));
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            if (sizes.at(i) > 0)
                QCOMPARE(layout.fields.at(i).length, sizes.at(i));
        }
        QCOMPARE(layout.recordSize, 32 + 200 + 4 + 4 + 32 + 64 + 32 + 64 + 60 + 2 + 60);
    }

    void memosOfEverySizeReadBack()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.db"));
        // Around the record's share, a shared block's room and the 4 KB blocks of the memo file,
        // then enough short ones to fill several shared blocks.
        QList<int> sizes
            = {0, 1, MemoLeader, MemoLeader + 1, 64, 2047, 2048, 2049, 4087, 4088, 4089, 4090, 4091, 4096, 12000};
        for (int i = 0; i < 200; ++i)
            sizes.append(MemoLeader + 1 + (i * 37) % 400);
        Rows rows;
        for (int i = 0; i < sizes.size(); ++i) {
            QVariantList row = plainRows().at(0);
            row[0] = QStringLiteral("Site %1").arg(i);
            row[8] = patternedMemo(i + 1000, sizes.at(sizes.size() - 1 - i));
            row[10] = patternedMemo(i, sizes.at(i));
            rows.append(row);
        }
        bool ok = false;
        const auto writer = write(TransferFormat::Paradox, file, rows, {}, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("sites.mb"))).size() % 4096, 0);

        const BinaryReaderSupport::Table table = BinaryReaderSupport::readAll(TransferFormat::Paradox, file);
        QVERIFY2(table.opened, qPrintable(table.error.message));
        QVERIFY2(table.notes.isEmpty(), qPrintable(table.notes.join(QLatin1Char('\n'))));
        QCOMPARE(table.rows.size(), rows.size());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            QCOMPARE(table.rows.at(r).at(8), rows.at(r).at(8).toString());
            QCOMPARE(table.rows.at(r).at(10), rows.at(r).at(10).toString());
        }
    }

    // Two exports of the same rows give the same bytes, but for the time the table was last
    // written, which the header keeps (seconds since 1970 at 0x60). The library's allocations
    // are zeroed, and the pointers it fills with addresses of its own stack become offsets.
    void sameRowsWriteTheSameBytes()
    {
        Rows rows = nonAsciiRows() + longMemoRows() + emptyValueRows();
        rows[0][10] = patternedMemo(1, 3000);
        QTemporaryDir first;
        QTemporaryDir second;
        const QString fileName = QStringLiteral("sites.db");
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(
            write(TransferFormat::Paradox, first.filePath(fileName), rows)->error().kind == FormatError::Kind::None);
        dirtyTheHeap();
        QVERIFY(
            write(TransferFormat::Paradox, second.filePath(fileName), rows)->error().kind == FormatError::Kind::None);
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        QByteArray a = fileBytes(first.filePath(fileName));
        QByteArray b = fileBytes(second.filePath(fileName));
        QVERIFY(a.size() > UpdateTimeAt + 4);
        for (const QByteArray &table : {a, b}) {
            QVERIFY(u32(table, UpdateTimeAt) >= quint32(before));
            QVERIFY(u32(table, UpdateTimeAt) <= quint32(after));
        }
        a.replace(UpdateTimeAt, 4, QByteArray(4, '\0'));
        b.replace(UpdateTimeAt, 4, QByteArray(4, '\0'));
        QCOMPARE(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.at(i) != b.at(i))
                QFAIL(qPrintable(QStringLiteral("the tables differ at byte 0x%1").arg(i, 0, 16)));
        }
        QCOMPARE(fileBytes(first.filePath(QStringLiteral("sites.mb"))),
            fileBytes(second.filePath(QStringLiteral("sites.mb"))));

        // The pointers, as offsets from the header's start: the field types at 0x78, then the
        // table name's pointer and the field names' pointers.
        constexpr int Fields = 11;
        QCOMPARE(u32(a, 0x34), quint32(0x78));
        QCOMPARE(u32(a, 0x30), quint32(0x78 + 2 * Fields));
        const quint32 tableName = 0x78 + 6 * Fields + 4;
        QCOMPARE(u32(a, 0x78 + 2 * Fields), tableName);
        QCOMPARE(a.mid(int(tableName), 9), QByteArray("sites.db\0", 9));
        QCOMPARE(a.mid(int(u32(a, 0x78 + 2 * Fields + 4)), 5), QByteArray("Name\0", 5));
        QCOMPARE(a.at(0x55), '\0'); // referential integrity: none
    }

    void refusedValuesAreNamedAndNothingIsLeft_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("nameSize"); // the Name column's size; 0: as the rows need
        QTest::addColumn<QString>("expected");
        QTest::newRow("Greek in a text field")
            << 4 << QVariant(QStringLiteral("Ωmega Ιωάννης")) << 0
            << QStringLiteral("\"Ωmega Ιωάννης\" of field Contact Name holds the character \"Ω\"");
        QTest::newRow("Greek in a memo")
            << 10 << QVariant(QStringLiteral("Notes: Ωmega")) << 0
            << QStringLiteral(
                   "of field Notes holds the character \"Ω\", which a Paradox table in Windows-1252 cannot hold");
        QTest::newRow("emoji in a long memo")
            << 8 << QVariant(QString(80, QLatin1Char('a')) + QStringLiteral(" \U0001F600")) << 0
            << QStringLiteral("of field LongCheck holds the character \"\U0001F600\"");
        QTest::newRow("NUL in a text field")
            << 0 << QVariant(QStringLiteral("before") + QChar(0) + QStringLiteral("after")) << 0
            << QStringLiteral("\"beforeafter\" of field Name holds a NUL character");
        QTest::newRow("text longer than its field")
            << 0 << QVariant(QStringLiteral("Alpha Books")) << 5
            << QStringLiteral("\"Alpha Books\" is longer than field Name (5 characters)");
        QTest::newRow("number beyond a long integer")
            << 9 << QVariant(qint64(1) << 40) << 0
            << QStringLiteral("the number 1099511627776 does not fit field ImageIndex");
    }
    void refusedValuesAreNamedAndNothingIsLeft()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(int, nameSize);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.db"));
        Rows rows = plainRows();
        rows[1][column] = value;
        QList<ExportColumn> cols = columns(rows);
        if (nameSize > 0)
            cols[0].size = nameSize;
        bool ok = true;
        const auto writer = write(TransferFormat::Paradox, file, rows, cols, &ok);
        QVERIFY(!ok);
        QCOMPARE(writer->error().kind, FormatError::Kind::WriteFailed);
        QVERIFY2(writer->error().message.startsWith(QDir::toNativeSeparators(file) + QStringLiteral(": ")),
            qPrintable(writer->error().message));
        QVERIFY2(writer->error().message.contains(expected), qPrintable(writer->error().message));
        QCOMPARE(filesIn(dir.path()), QStringList());
        // Nothing more is taken once the export failed.
        QVERIFY(!writer->writeRow(plainRows().at(0)));
        QVERIFY(!writer->finish());
    }

    void readOnlyFolderIsNamedAndNothingIsLeft()
    {
        checkReadOnlyFolderRefused(TransferFormat::Paradox, QStringLiteral("sites.db"));
    }

    void abandonedExportLeavesNothing()
    {
        checkAbandonedTableLeavesNothing(TransferFormat::Paradox, QStringLiteral("sites.db"));
    }

    void finishedExportReplacesBothFiles()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("SITES.DB"));
        for (const QString &name : {QStringLiteral("SITES.DB"), QStringLiteral("SITES.MB")}) {
            QFile old(dir.filePath(name));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the previous export\n");
        }
        QVERIFY(write(TransferFormat::Paradox, file, longMemoRows())->error().kind == FormatError::Kind::None);
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("SITES.DB"), QStringLiteral("SITES.MB")}));
        const BinaryReaderSupport::Table table = BinaryReaderSupport::readAll(TransferFormat::Paradox, file);
        QVERIFY2(table.opened, qPrintable(table.error.message));
        QCOMPARE(table.rows.value(0).value(10), longMemo());
    }

    // Gnumeric's ssconvert reads Paradox tables through its build of the Paradox library, whose
    // read function hands back the address of the buffer it filled cast to an int: whenever that
    // address has bit 31 set the read counts as failed, so any table, one Gnumeric wrote itself
    // among them, is refused at random in about half the runs. A table is taken as read when one
    // of several runs shows every value; a table Gnumeric cannot read never does.
    void gnumericReadsEveryValue_data() { addCases(); }
    void gnumericReadsEveryValue()
    {
        QFETCH(Rows, rows);
        if (!haveSsconvert())
            QSKIP("Gnumeric's ssconvert is not installed (Debian: gnumeric); the Paradox library's own pxview "
                  "(pxtools) is not packaged for this system either");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.db"));
        QList<ExportColumn> cols = columns(rows);
        // The register's sizes, as an export from the program has them.
        const QList<int> sizes = {32, 200, 0, 0, 32, 64, 32, 64};
        for (qsizetype i = 0; i < sizes.size(); ++i)
            cols[i].size = sizes.at(i);
        bool ok = false;
        const auto writer = write(TransferFormat::Paradox, file, rows, cols, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));

        QString mismatch = QStringLiteral("ssconvert refused the table in every run");
        int runs = 0;
        while (!mismatch.isEmpty() && runs < 24) {
            ++runs;
            const QList<QStringList> shown = ssconvertRows(file, 11, QStringLiteral("Gnumeric_paradox:paradox"));
            if (shown.isEmpty())
                continue;
            QVERIFY2(
                shown.at(0).value(0) == QStringLiteral("Name,A,32"), qPrintable(shown.at(0).join(QLatin1Char('|'))));
            QCOMPARE(shown.at(0).value(9), QStringLiteral("ImageIndex,S,2"));
            mismatch = gnumericMismatch(rows, shown);
        }
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        qInfo("read in run %d", runs);
    }

    // Our table beside one Gnumeric writes itself: the header fields the Paradox library checks
    // are the same, and Gnumeric refuses either only now and then, never always. The counts of
    // 40 opens and every header byte that differs are logged.
    void gnumericRefusesOnlyAtRandom()
    {
        if (!haveSsconvert())
            QSKIP("Gnumeric's ssconvert is not installed (Debian: gnumeric)");
        QTemporaryDir dir;
        const QString ours = dir.filePath(QStringLiteral("ours.db"));
        Rows rows = plainRows();
        QList<ExportColumn> cols = columns(rows);
        bool ok = false;
        const auto writer = write(TransferFormat::Paradox, ours, rows, cols, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        // Gnumeric writes a table from a sheet whose first row gives each field as name, type, size.
        const QString sheet = dir.filePath(QStringLiteral("theirs.csv"));
        QVERIFY(BinaryReaderSupport::writeFile(sheet,
            "\"Name,A,32\",\"URL,A,200\",\"ImageIndex,S,2\",\"Notes,M,60\"\n"
            "Alpha Books,alpha.example/links.html,2,Swapped in March.\n"));
        const QString theirs = dir.filePath(QStringLiteral("theirs.db"));
        bool written = false;
        for (int attempt = 0; attempt < 5 && !written; ++attempt)
            written = !run(QStringLiteral("ssconvert"),
                          {QStringLiteral("-T"), QStringLiteral("Gnumeric_paradox:paradox"), sheet, theirs})
                           .isNull()
                && QFileInfo(theirs).size() > 0x78;
        QVERIFY(written);
        const QByteArray ourHead = BinaryReaderSupport::fileBytes(ours).left(0x78);
        const QByteArray theirHead = BinaryReaderSupport::fileBytes(theirs).left(0x78);
        QCOMPARE(ourHead.size(), 0x78);
        QCOMPARE(theirHead.size(), 0x78);
        // Header size, file type, block size, version, the version words of the data header,
        // sort order, write protection and code page.
        for (const auto &[at, length] : QList<std::pair<int, int>>{
                 {0x02, 2}, {0x04, 1}, {0x05, 1}, {0x29, 1}, {0x38, 1}, {0x39, 1}, {0x58, 2}, {0x5A, 2}, {0x6A, 2}})
            QVERIFY2(ourHead.mid(at, length) == theirHead.mid(at, length),
                qPrintable(QStringLiteral("offset 0x%1: %2 against %3")
                               .arg(at, 2, 16, QLatin1Char('0'))
                               .arg(QString::fromLatin1(ourHead.mid(at, length).toHex()),
                                   QString::fromLatin1(theirHead.mid(at, length).toHex()))));
        QStringList differing;
        for (int at = 0; at < 0x78; ++at)
            if (ourHead.at(at) != theirHead.at(at))
                differing << QStringLiteral("%1:%2/%3")
                                 .arg(at, 2, 16, QLatin1Char('0'))
                                 .arg(quint8(ourHead.at(at)), 2, 16, QLatin1Char('0'))
                                 .arg(quint8(theirHead.at(at)), 2, 16, QLatin1Char('0'));
        qInfo("header bytes that differ (offset:ours/theirs): %s", qPrintable(differing.join(QLatin1Char(' '))));

        constexpr int Opens = 40;
        int oursOpened = 0;
        int theirsOpened = 0;
        for (int i = 0; i < Opens; ++i) {
            oursOpened += ssconvertRows(ours, 11, QStringLiteral("Gnumeric_paradox:paradox")).isEmpty() ? 0 : 1;
            theirsOpened += ssconvertRows(theirs, 4, QStringLiteral("Gnumeric_paradox:paradox")).isEmpty() ? 0 : 1;
        }
        qInfo("refused out of %d opens: ours %d, Gnumeric's own %d", Opens, Opens - oursOpened, Opens - theirsOpened);
        QVERIFY(oursOpened > 0);
        QVERIFY(theirsOpened > 0);
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestParadoxWriter)
#include "tst_paradoxwriter.moc"
