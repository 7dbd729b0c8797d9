/*
 * Tests TextReader on delimited and fixed-width text. It covers record separators, qualifiers,
 * title and row choice, given and detected encodings, values that cross read pieces, and each
 * failure kind. writeFile puts each case's bytes in a file of its own under one temporary
 * directory. delimited() builds the starting options, which each test then adjusts before open.
 * Rows are read back through readAllRows after open succeeds.
 */
#include "formats/TextReader.h"
#include "harness/TestMain.h"
#include "platform/TextCodecs.h"

#include "ReadAll.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Rows = QList<QStringList>;

class TestTextReader : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every test function writes into it and it is removed
    // once at the end.
    QTemporaryDir m_dir;

    // The static counter gives each call a new file name, so no case reads another case's bytes.
    // qFatal stops the whole run, because a test over an unwritten file would check nothing.
    QString writeFile(const QByteArray &bytes)
    {
        static int count = 0;
        const QString path = m_dir.filePath(QStringLiteral("source%1.txt").arg(++count));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }

    // Only the file name and the Any separator are set here; every other field keeps its default.
    // fixedWidth also starts from these options.
    static SourceOptions delimited(const QString &fileName)
    {
        SourceOptions options;
        options.fileName = fileName;
        options.text.recordSeparator = TextLayout::RecordSeparator::Any;
        return options;
    }

private slots:
    void delimited_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("qualifier");
        QTest::addColumn<int>("separator");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<Rows>("rows");

        // The enum values are passed as ints through the data table and cast back in delimited().
        const int crlf = int(TextLayout::RecordSeparator::CrLf);
        const int lf = int(TextLayout::RecordSeparator::Lf);
        const int cr = int(TextLayout::RecordSeparator::Cr);
        const int any = int(TextLayout::RecordSeparator::Any);
        const QStringList ab{"A", "B"};

        QTest::newRow("plain crlf") << QByteArray("A,B\r\n1,2\r\n3,4\r\n") << ","
                                    << "\"" << crlf << ab << Rows{{"1", "2"}, {"3", "4"}};
        QTest::newRow("no final line break") << QByteArray("A,B\r\n1,2\r\n3,4") << ","
                                             << "\"" << crlf << ab << Rows{{"1", "2"}, {"3", "4"}};
        // Under CrLf a bare LF still ends a record, while a lone CR does not (next row).
        QTest::newRow("lf only under crlf") << QByteArray("A,B\n1,2\n") << ","
                                            << "\"" << crlf << ab << Rows{{"1", "2"}};
        QTest::newRow("lone cr is text under crlf") << QByteArray("A,B\r\nx\ry,2\r\n") << ","
                                                    << "\"" << crlf << ab << Rows{{"x\ry", "2"}};
        QTest::newRow("cr separator") << QByteArray("A,B\r1,2\r3,4\r") << ","
                                      << "\"" << cr << ab << Rows{{"1", "2"}, {"3", "4"}};
        // Under Lf a CR is ordinary text inside the value.
        QTest::newRow("lf separator keeps cr") << QByteArray("A,B\n1,x\ry\n") << ","
                                               << "\"" << lf << ab << Rows{{"1", "x\ry"}};
        QTest::newRow("any separator mixed") << QByteArray("A,B\r\n1,2\n3,4\r5,6") << ","
                                             << "\"" << any << ab << Rows{{"1", "2"}, {"3", "4"}, {"5", "6"}};
        QTest::newRow("qualified delimiter") << QByteArray("A,B\r\n\"x,y\",2\r\n") << ","
                                             << "\"" << crlf << ab << Rows{{"x,y", "2"}};
        QTest::newRow("doubled qualifier") << QByteArray("A,B\r\n\"say \"\"hi\"\"\",2\r\n") << ","
                                           << "\"" << crlf << ab << Rows{{"say \"hi\"", "2"}};
        // Inside a qualified value, any line break is kept as text, whatever the separator.
        QTest::newRow("line breaks in a value") << QByteArray("A,B\r\n\"one\r\ntwo\nthree\",2\r\n") << ","
                                                << "\"" << crlf << ab << Rows{{"one\r\ntwo\nthree", "2"}};
        QTest::newRow("empty values") << QByteArray("A,B,C\r\n,,\r\n\"\",x,\r\n") << ","
                                      << "\"" << crlf << QStringList{"A", "B", "C"}
                                      << Rows{{"", "", ""}, {"", "x", ""}};
        // A short row is padded with empty values; a long row's extra values are dropped: "1,2,3"
        // under two titles gives {"1", "2"}.
        QTest::newRow("short and long rows") << QByteArray("A,B\r\n1\r\n1,2,3\r\n") << ","
                                             << "\"" << crlf << ab << Rows{{"1", ""}, {"1", "2"}};
        QTest::newRow("blank lines skipped") << QByteArray("A,B\r\n\r\n1,2\r\n\r\n\r\n3,4\r\n") << ","
                                             << "\"" << crlf << ab << Rows{{"1", "2"}, {"3", "4"}};
        QTest::newRow("tab delimiter") << QByteArray("A\tB\n1\t2,5\n") << "\t"
                                       << "\"" << any << ab << Rows{{"1", "2,5"}};
        QTest::newRow("semicolon and single quote") << QByteArray("A;B\n'a;b';'it''s'\n") << ";"
                                                    << "'" << any << ab << Rows{{"a;b", "it's"}};
        // With no qualifier, quote characters are plain text, even when unbalanced.
        QTest::newRow("no qualifier") << QByteArray("A,B\n\"x\",\"y\n") << ","
                                      << "" << any << ab << Rows{{"\"x\"", "\"y"}};
        // A qualifier only opens a value at its start; in the middle it is text.
        QTest::newRow("qualifier inside a value is text") << QByteArray("A,B\n5\" disk,2\n") << ","
                                                          << "\"" << any << ab << Rows{{"5\" disk", "2"}};
        // Text after the closing qualifier is appended: "x"y gives xy.
        QTest::newRow("text after closing qualifier kept") << QByteArray("A,B\n\"x\"y,2\n") << ","
                                                           << "\"" << any << ab << Rows{{"xy", "2"}};
        QTest::newRow("spaces kept") << QByteArray("A,B\n x , y\n") << ","
                                     << "\"" << any << ab << Rows{{" x ", " y"}};
        // Values keep their spaces but titles are trimmed (" A " becomes "A"). An empty title is
        // named "Column" plus its 1-based position.
        QTest::newRow("empty title named") << QByteArray(" A ,,C\n1,2,3\n") << ","
                                           << "\"" << any << QStringList{"A", "Column 2", "C"} << Rows{{"1", "2", "3"}};
        // The UTF-8 byte order mark is dropped and does not become part of the first title.
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBFName,B\nCaf\xC3\xA9,\xE2\x80\x9Cq\xE2\x80\x9D\n")
                                        << ","
                                        << "\"" << any << QStringList{"Name", "B"}
                                        << Rows{{QStringLiteral("Café"), QStringLiteral("“q”")}};
        // No mark and invalid UTF-8 lead to Windows-1252, where 0x93 and 0x94 are curly quotes and
        // 0xFC is ü.
        QTest::newRow("windows-1252 detected")
            << QByteArray("A,B\nCaf\xE9,\x93q\x94 \xFC\n") << ","
            << "\"" << any << ab << Rows{{QStringLiteral("Café"), QStringLiteral("“q” ü")}};
        // A file with titles and no data rows opens and yields no rows, not an error.
        QTest::newRow("titles only") << QByteArray("A,B\r\n") << ","
                                     << "\"" << crlf << ab << Rows{};
    }

    void delimited()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, delimiter);
        QFETCH(QString, qualifier);
        QFETCH(int, separator);
        QFETCH(QStringList, titles);
        QFETCH(Rows, rows);

        SourceOptions options = delimited(writeFile(bytes));
        options.text.delimiter = delimiter.at(0);
        // An empty qualifier column becomes a null QChar, which means no qualifier, as the "no
        // qualifier" row shows.
        options.text.qualifier = qualifier.isEmpty() ? QChar() : qualifier.at(0);
        options.text.recordSeparator = TextLayout::RecordSeparator(separator);
        TextReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        // Default options take titles from the file, so every delimited case has them.
        QVERIFY(reader.hasTitles());
        QCOMPARE(reader.columnTitles(), titles);
        QCOMPARE(readAllRows(reader), rows);
        // Reading can end on an error that open did not report, so the error is checked only after
        // all rows are read.
        QVERIFY2(!reader.error(), qPrintable(reader.error().message));
    }

    void rowChoice_data()
    {
        QTest::addColumn<int>("titleRow");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<Rows>("rows");

        // titleRow 0 means the file has no titles, so they are named "Column N". firstRow counts
        // data rows after the title row, starting at 1, and lastRow 0 means read to the end. For
        // "titles in row 2", the row before the titles is dropped and reading starts after them.
        QTest::newRow("titles in row 1") << 1 << 1 << 0 << QStringList{"T1", "T2"}
                                         << Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}};
        QTest::newRow("no title row") << 0 << 1 << 0 << QStringList{"Column 1", "Column 2"}
                                      << Rows{{"T1", "T2"}, {"a", "1"}, {"b", "2"}, {"c", "3"}};
        QTest::newRow("titles in row 2") << 2 << 1 << 0 << QStringList{"a", "1"} << Rows{{"b", "2"}, {"c", "3"}};
        QTest::newRow("first row 2") << 1 << 2 << 0 << QStringList{"T1", "T2"} << Rows{{"b", "2"}, {"c", "3"}};
        QTest::newRow("rows 2 to 2") << 1 << 2 << 2 << QStringList{"T1", "T2"} << Rows{{"b", "2"}};
        QTest::newRow("last row 1, no titles")
            << 0 << 1 << 1 << QStringList{"Column 1", "Column 2"} << Rows{{"T1", "T2"}};
        // A first row past the end still opens and simply yields no rows.
        QTest::newRow("first row past the end") << 1 << 9 << 0 << QStringList{"T1", "T2"} << Rows{};
    }

    void rowChoice()
    {
        QFETCH(int, titleRow);
        QFETCH(int, firstRow);
        QFETCH(int, lastRow);
        QFETCH(QStringList, titles);
        QFETCH(Rows, rows);

        SourceOptions options = delimited(writeFile("T1,T2\r\na,1\r\nb,2\r\nc,3\r\n"));
        options.titleRow = titleRow;
        options.firstRow = firstRow;
        options.lastRow = lastRow;
        TextReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        QCOMPARE(reader.hasTitles(), titleRow > 0);
        QCOMPARE(reader.columnTitles(), titles);
        QCOMPARE(readAllRows(reader), rows);
    }

    void fixedWidth_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("breaks");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<Rows>("rows");

        // Breaks are the character positions where each field after the first begins. {6, 16} cuts
        // a line into 0–5, 6–15 and 16 to the end, and each field is trimmed.
        QTest::newRow("three fields") << QByteArray("Name  URL       N\r\nAlpha a.example 1\r\nBeta  b.example 2\r\n")
                                      << QList<int>{6, 16} << QStringList{"Name", "URL", "N"}
                                      << Rows{{"Alpha", "a.example", "1"}, {"Beta", "b.example", "2"}};
        QTest::newRow("short line") << QByteArray("Name  URL\nAl\n") << QList<int>{6} << QStringList{"Name", "URL"}
                                    << Rows{{"Al", ""}};
        // With no breaks a line is one field, trimmed: "  one line  " gives "one line".
        QTest::newRow("no breaks") << QByteArray("Whole\n  one line  \n") << QList<int>{} << QStringList{"Whole"}
                                   << Rows{{"one line"}};
        // Break 3 falls after "ABé", which is four bytes but three characters.
        QTest::newRow("counts characters, not bytes")
            << QByteArray("AB\xC3\xA9X\n\xC3\xA9\xC3\xA9\xC3\xA9Y\n") << QList<int>{3}
            << QStringList{QStringLiteral("ABé"), "X"} << Rows{{QStringLiteral("ééé"), "Y"}};
        // A line of only spaces counts as blank and is skipped.
        QTest::newRow("blank lines skipped")
            << QByteArray("A B\n   \n1 2\n") << QList<int>{2} << QStringList{"A", "B"} << Rows{{"1", "2"}};
    }

    void fixedWidth()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, breaks);
        QFETCH(QStringList, titles);
        QFETCH(Rows, rows);

        SourceOptions options = delimited(writeFile(bytes));
        // Reuses the delimited options and only switches the kind and breaks.
        options.text.kind = TextLayout::Kind::FixedWidth;
        options.text.breaks = breaks;
        TextReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        QCOMPARE(reader.columnTitles(), titles);
        QCOMPARE(readAllRows(reader), rows);
    }

    void encodingGiven_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("value");

        QTest::newRow("ibm850") << QByteArray("A\n\x82\x81\n") << QByteArray("IBM850") << QStringLiteral("éü");
        QTest::newRow("ibm437") << QByteArray("A\n\x82\x81\n") << QByteArray("IBM437") << QStringLiteral("éü");
        // A given encoding overrides detection, even when the bytes are valid UTF-8: é's two bytes
        // come out as two characters.
        QTest::newRow("windows-1252 over valid utf-8")
            << QByteArray("A\n\xC3\xA9\n") << QByteArray("windows-1252") << QStringLiteral("Ã©");
        // The literal is split because "\xFEA" would be parsed as one hex escape. The bytes also
        // hold NULs, which a QByteArray built from a plain C string would stop at. An empty
        // encoding leaves the choice to the byte order mark.
        QTest::newRow("utf-16le with bom") << literalBytes("\xFF\xFE"
                                                           "A\0\n\0\xE9\0\n\0")
                                           << QByteArray() << QStringLiteral("é");
    }

    void encodingGiven()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, encoding);
        QFETCH(QString, value);

        SourceOptions options = delimited(writeFile(bytes));
        options.text.encoding = encoding;
        TextReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        QCOMPARE(reader.columnTitles(), QStringList{"A"});
        QCOMPARE(readAllRows(reader), Rows{{value}});
    }

    void codecDetection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("codec");

        // Pure ASCII is reported as UTF-8.
        QTest::newRow("ascii") << QByteArray("plain") << QByteArray("UTF-8");
        QTest::newRow("utf-8") << QByteArray("Caf\xC3\xA9") << QByteArray("UTF-8");
        QTest::newRow("windows-1252") << QByteArray("Caf\xE9") << QByteArray("windows-1252");
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBFx") << QByteArray("UTF-8");
        QTest::newRow("utf-16le bom") << literalBytes("\xFF\xFEx\0") << QByteArray("UTF-16LE");
    }

    void codecDetection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, codec);
        QCOMPARE(TextCodecs::detect(bytes), codec);
    }

    // A letter of Windows-1252 far down a file that is plain ASCII up to there still decides the
    // character set: the detection looks at the whole file, not its first piece.
    void detectsLateWindows1252()
    {
        QByteArray bytes("Name,Value\r\n");
        for (int i = 0; i < 20000; ++i)
            bytes += "row" + QByteArray::number(i) + ",plain ascii text\r\n";
        bytes += "last,Caf\xE9\r\n";
        SourceOptions options = delimited(writeFile(bytes));
        TextReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        QCOMPARE(reader.encoding(), QByteArray("windows-1252"));
        const Rows rows = readAllRows(reader);
        // 20000 generated rows plus the last one; the title line is not counted.
        QCOMPARE(rows.size(), 20001);
        QCOMPARE(rows.last(), (QStringList{"last", QStringLiteral("Café")}));
    }

    // Values and line breaks that straddle the reader's 64 KB pieces come out whole.
    void valuesAcrossPieces()
    {
        // Each record is a quote, 100000 x's, a doubled quote, CR LF, a closing quote, a comma and
        // i, so its first value is far larger than one piece. For i = 0 the values are x…x
        // followed by "\r\n, then "0".
        const QByteArray longValue(100000, 'x');
        QByteArray bytes("A,B\r\n");
        for (int i = 0; i < 3; ++i)
            bytes += "\"" + longValue + "\"\"\r\n\"," + QByteArray::number(i) + "\r\n";
        SourceOptions options = delimited(writeFile(bytes));
        // CrLf is set so that the CR LF inside the qualified value is clearly text, while the one
        // after i ends the record.
        options.text.recordSeparator = TextLayout::RecordSeparator::CrLf;
        TextReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        const Rows rows = readAllRows(reader);
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rows[i], (QStringList{QString::fromLatin1(longValue) + "\"\r\n", QString::number(i)}));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        // atOpen tells whether open itself must fail, or open succeeds and the error only appears
        // while reading rows.
        QTest::addColumn<bool>("atOpen");

        QTest::newRow("empty file") << QByteArray() << int(FormatError::Kind::Empty) << true;
        QTest::newRow("only blank lines") << QByteArray("\r\n\r\n") << int(FormatError::Kind::Empty) << true;
        QTest::newRow("binary junk") << literalBytes("PK\x03\x04\0\0\x14\0junk") << int(FormatError::Kind::Malformed)
                                     << true;
        // An unclosed qualifier in a data row is only found while reading; in the titles it is
        // found by open.
        QTest::newRow("unclosed qualifier")
            << QByteArray("A,B\r\n1,\"never closed\r\n2,3\r\n") << int(FormatError::Kind::Truncated) << false;
        QTest::newRow("unclosed qualifier in titles")
            << QByteArray("A,\"B") << int(FormatError::Kind::Truncated) << true;
    }

    void failures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(bool, atOpen);

        const QString path = writeFile(bytes);
        TextReader reader;
        const bool opened = reader.open(delimited(path));
        QCOMPARE(opened, !atOpen);
        if (opened)
            (void)readAllRows(reader);
        QCOMPARE(int(reader.error().kind), kind);
        // Every failure message names the file it came from.
        QVERIFY2(reader.error().message.contains(QFileInfo(path).fileName()), qPrintable(reader.error().message));
    }

    void missingFile()
    {
        TextReader reader;
        QVERIFY(!reader.open(delimited(m_dir.filePath(QStringLiteral("nowhere.csv")))));
        QCOMPARE(reader.error().kind, FormatError::Kind::CannotOpen);
        QVERIFY(reader.error().message.contains(QStringLiteral("nowhere.csv")));
    }

    // Open succeeds over this file, and the NULs placed past 200000 bytes of text are reported as
    // Malformed only while reading.
    void binaryPastFirstPiece()
    {
        QByteArray bytes("A,B\r\n");
        while (bytes.size() < 200000)
            bytes += "text,more text\r\n";
        bytes += literalBytes("\0\0\0\x01\x02");
        TextReader reader;
        QVERIFY(reader.open(delimited(writeFile(bytes))));
        (void)readAllRows(reader);
        QCOMPARE(reader.error().kind, FormatError::Kind::Malformed);
    }

    // A qualified value longer than MaxRecordChars fails the first readRow with TooLarge, while
    // the title row before it opens normally.
    void runawayQualifierIsCapped()
    {
        QByteArray bytes("A,B\r\n\"");
        bytes += QByteArray(TextReader::MaxRecordChars + 10, 'x');
        bytes += "\"\r\n";
        TextReader reader;
        QVERIFY(reader.open(delimited(writeFile(bytes))));
        QStringList values;
        QVERIFY(!reader.readRow(values));
        QCOMPARE(reader.error().kind, FormatError::Kind::TooLarge);
    }

    // A qualifier equal to the delimiter is refused at open as Unsupported.
    void sameDelimiterAndQualifierRefused()
    {
        SourceOptions options = delimited(writeFile("A,B\n"));
        options.text.qualifier = QLatin1Char(',');
        TextReader reader;
        QVERIFY(!reader.open(options));
        QCOMPARE(reader.error().kind, FormatError::Kind::Unsupported);
    }

    // The registry's reader for the Text format reads the same file as a TextReader would.
    void registryMakesIt()
    {
        const std::unique_ptr<SourceReader> reader = makeSourceReader(TransferFormat::Text);
        QVERIFY(reader);
        QVERIFY(reader->open(delimited(writeFile("A\n1\n"))));
        QCOMPARE(readAllRows(*reader), Rows{{"1"}});
    }
};

// The test main runs without a GUI.
PELLWICK_TEST_GUILESS_MAIN(TestTextReader)
#include "tst_textreader.moc"
