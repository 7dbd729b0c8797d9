/*
 * Checks the XML writer by exporting site rows into memory or into a file, then reading the result
 * back with Qt's stream reader, comparing it byte for byte, or handing it to xmllint. exportXml
 * runs the fixture export into a QBuffer, and readXml flattens what it parses into a ReadBack of
 * table name, column attributes and row values that each test checks.
 */
#include "formats/PellwickXml.h"
#include "formats/XmlWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace WriterFixtures;

namespace {

// On a failed export the result is empty, which reads back with no rows and no columns.
QByteArray exportXml(const TargetOptions &options, const QList<QVariantList> &rows)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    XmlWriter writer(&buffer);
    if (!runExport(writer, options, rows))
        return {};
    return buffer.data();
}

struct ReadBack
{
    QString tableName;
    QList<QStringList> columns; // name, title, type, size
    QList<QStringList> rows;
    QString error;
};

// Reads the layout back as the import does, with Qt's conforming XML parser.
ReadBack readXml(const QByteArray &bytes)
{
    ReadBack result;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        // Only start elements count: a Row start opens a new list and each Value start appends its
        // decoded text to the newest one.
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == PellwickXml::Table) {
            result.tableName = attributes.value(PellwickXml::NameAttribute).toString();
        } else if (xml.name() == PellwickXml::Column) {
            result.columns << QStringList{attributes.value(PellwickXml::NameAttribute).toString(),
                attributes.value(PellwickXml::TitleAttribute).toString(),
                attributes.value(PellwickXml::TypeAttribute).toString(),
                attributes.value(PellwickXml::SizeAttribute).toString()};
        } else if (xml.name() == PellwickXml::Row) {
            result.rows << QStringList();
        } else if (xml.name() == PellwickXml::Value) {
            result.rows.last() << xml.readElementText();
        }
    }
    if (xml.hasError())
        result.error = xml.errorString();
    return result;
}

} // namespace

class XmlWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void valuesReadBackExactly_data();
    void valuesReadBackExactly();
    void layout();
    void titlesReadBackExactly();
    void emptyExportHasTheColumns();
    void xmllintAcceptsTheFile();
};

void XmlWriterTest::valuesReadBackExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    for (const Hostile &hostile : hostileValues())
        QTest::newRow(hostile.tag) << hostile.text << withoutControls(hostile.text);
    // Conforming parsers turn a bare carriage return in text into a line feed, so it reads back
    // intact only if the writer emits it as a character reference.
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\rb");
    // U+FFFE and U+FFFF are not XML characters, so they are expected to be dropped.
    QTest::newRow("noncharacters") << QStringLiteral("a\uFFFE\uFFFFb") << QStringLiteral("ab");
    // A lone surrogate has no UTF-8 form and is expected to be dropped too.
    QTest::newRow("unpaired surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))
                                        << QStringLiteral("ab");
    // Character data may not hold "]]>" literally, yet the text must still come back unchanged.
    QTest::newRow("CDATA end") << QStringLiteral("]]> <![CDATA[") << QStringLiteral("]]> <![CDATA[");
}

void XmlWriterTest::valuesReadBackExactly()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // The second row shows that a hostile value neither ends its own row early nor leaks into the
    // next one.
    const QByteArray bytes = exportXml(siteOptions(), {siteRow(value, value), siteRow(QStringLiteral("next"))});
    const ReadBack back = readXml(bytes);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    QCOMPARE(back.rows.size(), 2);
    QCOMPARE(back.rows[0].size(), 11);
    QCOMPARE(back.rows[0][0], expected);
    QCOMPARE(back.rows[0][10], expected);
    QCOMPARE(back.rows[1][0], QStringLiteral("next"));
}

void XmlWriterTest::layout()
{
    TargetOptions options = siteOptions();
    // Keeps columns 0 to 2 and 8 to 9, the five listed below in that order.
    options.columns = options.columns.mid(0, 3) + options.columns.mid(8, 2);
    const QByteArray bytes = exportXml(
        options, {{QStringLiteral("Example"), QStringLiteral("a.example"), QDate(2026, 3, 7), QString(), 4}});
    // Byte for byte: the declaration, the comment line, two-space indents, size only on text
    // columns, month/day/year dates without leading zeros, a self-closing empty value and the
    // final newline.
    QCOMPARE(bytes,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!-- SMExport 4.40 -->\n"
                   "<table name=\"LinkCheck\">\n"
                   "  <columns>\n"
                   "    <column name=\"Name\" title=\"Name\" type=\"text\" size=\"32\"/>\n"
                   "    <column name=\"URL\" title=\"Your Link Found At...\" type=\"text\" size=\"200\"/>\n"
                   "    <column name=\"Added\" title=\"Added\" type=\"date\"/>\n"
                   "    <column name=\"LongCheck\" title=\"LongCheck\" type=\"memo\"/>\n"
                   "    <column name=\"ImageIndex\" title=\"ImageIndex\" type=\"integer\"/>\n"
                   "  </columns>\n"
                   "  <row>\n"
                   "    <value>Example</value>\n"
                   "    <value>a.example</value>\n"
                   "    <value>3/7/2026</value>\n"
                   "    <value/>\n"
                   "    <value>4</value>\n"
                   "  </row>\n"
                   "</table>\n"));
}

void XmlWriterTest::titlesReadBackExactly()
{
    TargetOptions options = siteOptions();
    // Parsers normalize attribute values, turning a literal tab, CR or LF into a space, so these
    // survive only as character references; the quote, < and & need escaping too.
    options.columns[0].title = QStringLiteral("Site \"name\"\t<&>\r\nnext");
    options.sqlTableName = QStringLiteral("My \"table\"");
    const ReadBack back = readXml(exportXml(options, {}));
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    QCOMPARE(back.tableName, QStringLiteral("My \"table\""));
    QCOMPARE(back.columns[0], (QStringList{"Name", "Site \"name\"\t<&>\r\nnext", "text", "32"}));
}

void XmlWriterTest::emptyExportHasTheColumns()
{
    const ReadBack back = readXml(exportXml(siteOptions(), {}));
    QVERIFY(back.error.isEmpty());
    // All eleven columns are written even when no row follows.
    QCOMPARE(back.columns.size(), 11);
    QCOMPARE(back.rows.size(), 0);
}

void XmlWriterTest::xmllintAcceptsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.xml"));
    QList<QVariantList> rows;
    for (const Hostile &hostile : hostileValues())
        rows << siteRow(hostile.text, hostile.text);
    TargetOptions options = siteOptions(path);
    // An XML comment may not hold two dashes in a row or end in a dash, so xmllint rejects the
    // file if this label lands in one unchanged.
    options.generator = QStringLiteral("label -- with dashes -");
    XmlWriter writer;
    QVERIFY(runExport(writer, options, rows));
    // With --noout xmllint only parses and sends complaints to standard error, so both a zero exit
    // and empty error output are required.
    const ToolRun run = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!run.found)
        QSKIP("xmllint (libxml2-utils) is not installed");
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), run.err.constData());
}

PELLWICK_TEST_MAIN(XmlWriterTest)
#include "tst_xmlwriter.moc"
