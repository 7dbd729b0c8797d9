/*
 * Tests the encoder that writes '?' for characters a code page lacks. It then writes three sites
 * to each of the four single-code-page formats. The write helper runs begin, writeRow for each row
 * and then finish, stops at the first failure, and returns the writer so each test can read its
 * error and notice. The same format rows drive three tests: a refusal leaves no file, a
 * replacement reads back through BinaryReaderSupport, and a set with nothing to replace gives no
 * notice.
 */
#include "harness/TestMain.h"
#include "platform/TextCodecs.h"

#include "BinaryReaderSupport.h"
#include "WriterCases.h"

// The table and worksheet formats hold one code page. A character outside it stops the export
// and is named, unless the user asked for a '?' in its place; then the export goes through, the
// file reads back with the '?', and the notice counts the values that were changed.
class TestUnencodableValues : public QObject
{
    Q_OBJECT

private slots:
    void encodeReplacing_data();
    void encodeReplacing();
    void refusedByDefault_data() { formats(); }
    void refusedByDefault();
    void replacedWhenAsked_data() { formats(); }
    void replacedWhenAsked();
    void noNoticeWhenNothingWasReplaced_data() { formats(); }
    void noNoticeWhenNothingWasReplaced();

private:
    // Shared data for the three format tests; the extension is appended to "sites." to name the
    // target file.
    void formats()
    {
        QTest::addColumn<TransferFormat>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("Paradox") << TransferFormat::Paradox << QStringLiteral("db");
        QTest::newRow("dBase") << TransferFormat::DBase << QStringLiteral("dbf");
        QTest::newRow("Lotus 1-2-3") << TransferFormat::WKS << QStringLiteral("wk1");
        QTest::newRow("Quattro Pro") << TransferFormat::Quattro << QStringLiteral("wq1");
    }

    // Three sites: an emoji in the name, Cyrillic in the contact, and one the code pages hold.
    static WriterCases::Rows rows()
    {
        using WriterCases::site;
        const QDate day(2026, 3, 7);
        return {site(QStringLiteral("Smile \U0001F600 Shop"), QStringLiteral("smile.example"), day, day,
                    QStringLiteral("Ann"), QStringLiteral("ann@smile.example"), QStringLiteral("Smile"),
                    QStringLiteral("mysite.example"), QString(), 2, QString()),
            site(QStringLiteral("Moscow Links"), QStringLiteral("moscow.example"), day, QDate(), QStringLiteral("Иван"),
                QStringLiteral("ivan@moscow.example"), QString(), QStringLiteral("mysite.example"), QString(), 0,
                QString()),
            site(QStringLiteral("Café Zürich"), QStringLiteral("cafe.example"), day, QDate(), QStringLiteral("José"),
                QStringLiteral("jose@cafe.example"), QString(), QStringLiteral("mysite.example"), QString(), 1,
                QString())};
    }

    // Only the file name, the columns derived from the rows and the replace flag are set, so the
    // encoding is whatever the format uses when none is named. Because of the && chain, after a
    // failure no further rows are offered, finish is not called, and ok ends false.
    static std::unique_ptr<TargetWriter> write(
        TransferFormat format, const QString &file, const WriterCases::Rows &rows, bool replace, bool *ok)
    {
        auto writer = makeTargetWriter(format);
        TargetOptions options;
        options.fileName = file;
        options.columns = WriterCases::columns(rows);
        options.replaceUnencodable = replace;
        *ok = writer->begin(options);
        for (const QVariantList &row : rows)
            *ok = *ok && writer->writeRow(row);
        *ok = *ok && writer->finish();
        return writer;
    }
};

// Each row gives the text, the codec name, the expected bytes and the number of characters
// replaced. The count is per character, not per UTF-16 unit: the emoji's surrogate pair gives one
// '?' and counts once, and a lone surrogate also becomes one '?'.
void TestUnencodableValues::encodeReplacing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("replaced");
    QTest::newRow("nothing to replace") << QStringLiteral("Café") << QByteArray("windows-1252") << QByteArray("Caf\xE9")
                                        << 0;
    QTest::newRow("a surrogate pair is one character")
        << QStringLiteral("a\U0001F600b") << QByteArray("windows-1252") << QByteArray("a?b") << 1;
    // Ж and the emoji have no place in windows-1252 and are replaced, while the em dash is held as
    // one byte, so the count is 2.
    QTest::newRow("several, at both ends")
        << QStringLiteral("Жx—y\U0001F600") << QByteArray("windows-1252") << QByteArray("?x\x97y?") << 2;
    // In code page 850 the en dash is replaced while ü is held, so one value can be partly
    // replaced.
    QTest::newRow("code page 850 has no en dash")
        << QStringLiteral("a – ü") << QByteArray("IBM850") << QByteArray("a ? \x81") << 1;
    QTest::newRow("a lone surrogate") << (QStringLiteral("x") + QChar(0xD800)) << QByteArray("windows-1252")
                                      << QByteArray("x?") << 1;
}

void TestUnencodableValues::encodeReplacing()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, codec);
    QFETCH(QByteArray, bytes);
    QFETCH(int, replaced);
    // count starts at -1, so the comparison proves the function wrote it, even when nothing was
    // replaced.
    qsizetype count = -1;
    const std::optional<QByteArray> encoded = TextCodecs::encodeReplacing(text, codec, &count);
    QVERIFY(encoded);
    QCOMPARE(*encoded, bytes);
    QCOMPARE(count, qsizetype(replaced));
}

void TestUnencodableValues::refusedByDefault()
{
    QFETCH(TransferFormat, format);
    QFETCH(QString, extension);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sites.") + extension);
    // ok starts true, so only a reported failure passes the check below.
    bool ok = true;
    const auto writer = write(format, file, rows(), false, &ok);
    QVERIFY(!ok);
    QVERIFY2(
        writer->error().message.contains(QStringLiteral("Smile \U0001F600 Shop")), qPrintable(writer->error().message));
    // The message quotes the offending character followed by ", which", so it names the character
    // as well as the whole value.
    QVERIFY2(
        writer->error().message.contains(QStringLiteral("\U0001F600\", which")), qPrintable(writer->error().message));
    // A refused export leaves no file at the target path.
    QVERIFY(!QFileInfo::exists(file));
}

void TestUnencodableValues::replacedWhenAsked()
{
    QFETCH(TransferFormat, format);
    QFETCH(QString, extension);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sites.") + extension);
    bool ok = false;
    const auto writer = write(format, file, rows(), true, &ok);
    QVERIFY2(ok, qPrintable(writer->error().message));
    // Two values changed: the first site's name and the second site's contact. The notice counts
    // values, not characters, since "Иван" alone has four.
    QCOMPARE(writer->notice(),
        QStringLiteral("2 values held characters the format cannot hold; each of them was written as ?."));

    const BinaryReaderSupport::Table table = BinaryReaderSupport::readAll(format, file);
    QVERIFY2(table.opened, qPrintable(table.error.message));
    QCOMPARE(table.rows.size(), 3);
    // Each unencodable character reads back as one '?': the emoji's pair becomes a single '?', and
    // the four Cyrillic letters become four.
    QCOMPARE(table.rows[0].value(0), QStringLiteral("Smile ? Shop"));
    QCOMPARE(table.rows[1].value(4), QStringLiteral("????"));
    // The third site's accented Latin letters are held by each format's code page and come back
    // unchanged.
    QCOMPARE(table.rows[2].value(0), QStringLiteral("Café Zürich"));
    QCOMPARE(table.rows[2].value(4), QStringLiteral("José"));
}

void TestUnencodableValues::noNoticeWhenNothingWasReplaced()
{
    QFETCH(TransferFormat, format);
    QFETCH(QString, extension);
    QTemporaryDir dir;
    bool ok = false;
    // mid(2) keeps only the third site, whose text every one of these formats holds, so replacing
    // is allowed but never needed and no notice is given.
    const auto writer = write(format, dir.filePath(QStringLiteral("sites.") + extension), rows().mid(2), true, &ok);
    QVERIFY2(ok, qPrintable(writer->error().message));
    QCOMPARE(writer->notice(), QString());
}

PELLWICK_TEST_GUILESS_MAIN(TestUnencodableValues)
#include "tst_unencodablevalues.moc"
