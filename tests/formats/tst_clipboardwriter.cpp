/*
 * Checks what the clipboard writer puts on the system clipboard. Each test runs an export through
 * the shared fixtures, then reads back the QMimeData, which carries a tab-separated text form and
 * an HTML table. The tests cover quoting and escaping of single values in both forms, and the
 * formula guard on values and titles. They also cover the empty export and the rule that the
 * clipboard changes only when finish is called after begin and writeRow.
 */
#include "formats/ClipboardWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using namespace WriterFixtures;

class ClipboardWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void bothFormats();
    void valuesOnTheClipboard_data();
    void valuesOnTheClipboard();
    void formulaGuard_data();
    void formulaGuard();
    void formulaGuardOnTitles();
    void nothingChangesBeforeFinish();
    void emptyExportHasTitleRow();
};

void ClipboardWriterTest::bothFormats()
{
    ClipboardWriter writer;
    QVERIFY(runExport(writer, siteOptions(), {siteRow(QStringLiteral("Example"), {}, 0)}));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QVERIFY(data->hasText());
    QVERIFY(data->hasHtml());
    // The text form ends every row with a newline, so splitting gives the title row, the one data
    // row and an empty string after the last newline: three parts.
    const QStringList lines = data->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    // Eleven tab-separated titles mean the site options carry eleven columns.
    QCOMPARE(lines[0].split(QLatin1Char('\t')).size(), 11);
    // A value holding quotes is wrapped in quotes with each inner quote doubled, as the link
    // column shows; empty fields stay bare between tabs, and the trailing tab leaves the last
    // column empty.
    QCOMPARE(lines[1],
        QStringLiteral("Example\tpartner.example/links.htm\t3/7/2026\t\tAnn Smith\tann@partner.example\t\t"
                       "mysite.com\t\"<a href=\"\"http://www.mysite.com/\"\">My Site</a>\"\t0\t"));
    QCOMPARE(lines[2], QString());
}

void ClipboardWriterTest::valuesOnTheClipboard_data()
{
    // Each row pairs a value with its expected text cell and HTML cell: a tab, newline or quote
    // forces quoting in the text form only, HTML escapes markup and quotes but keeps tab and
    // newline, a NUL is dropped from both forms, and the formula guard touches only the text form.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("html");
    QTest::newRow("plain") << QStringLiteral("Example") << QStringLiteral("Example")
                           << QStringLiteral("<td>Example</td>");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("\"a\tb\"") << QStringLiteral("<td>a\tb</td>");
    QTest::newRow("newline") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"") << QStringLiteral("<td>a\nb</td>");
    QTest::newRow("quote") << QStringLiteral("say \"x\"") << QStringLiteral("\"say \"\"x\"\"\"")
                           << QStringLiteral("<td>say &quot;x&quot;</td>");
    QTest::newRow("markup") << QStringLiteral("<b>") << QStringLiteral("<b>") << QStringLiteral("<td>&lt;b&gt;</td>");
    QTest::newRow("formula") << QStringLiteral("=1+2") << QStringLiteral("'=1+2") << QStringLiteral("<td>=1+2</td>");
    QTest::newRow("NUL") << (QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("ab")
                         << QStringLiteral("<td>ab</td>");
    QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600")
                           << QStringLiteral("<td>\U0001F600</td>");
}

void ClipboardWriterTest::valuesOnTheClipboard()
{
    QFETCH(QString, value);
    QFETCH(QString, plain);
    QFETCH(QString, html);
    TargetOptions options = siteOptions();
    // Keeping only the first column, titled Name, leaves one cell per row, so the whole text is
    // the title line plus one value line.
    options.columns = options.columns.mid(0, 1);
    ClipboardWriter writer;
    QVERIFY(runExport(writer, options, {{value}}));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), QStringLiteral("Name\n") + plain + QStringLiteral("\n"));
    // The HTML is searched rather than compared whole, since it holds more than the table rows; on
    // failure it is printed.
    QVERIFY2(data->html().contains(QStringLiteral("<tr><th>Name</th></tr>\n<tr>") + html + QStringLiteral("</tr>")),
        qPrintable(data->html()));
}

// Every character a spreadsheet takes as the start of a formula, or that hides one (a tab or a
// carriage return before it), gets a ' before it in the text form of a text value; elsewhere in
// the value, before a space, in a number or with the guard turned off, the value stays as it is.
void ClipboardWriterTest::formulaGuard_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("neutralise");
    QTest::addColumn<QString>("plain");
    QTest::newRow("equals sign") << QVariant(QStringLiteral("=1+2")) << true << QStringLiteral("'=1+2");
    QTest::newRow("plus sign") << QVariant(QStringLiteral("+44 20 7946 0000")) << true
                               << QStringLiteral("'+44 20 7946 0000");
    QTest::newRow("minus sign") << QVariant(QStringLiteral("-1+2")) << true << QStringLiteral("'-1+2");
    QTest::newRow("at sign") << QVariant(QStringLiteral("@SUM(A1:A2)")) << true << QStringLiteral("'@SUM(A1:A2)");
    // A leading tab or carriage return is guarded, and because the value then holds that character
    // it is also quoted, giving "'\t=1+2" with the quotes.
    QTest::newRow("tab") << QVariant(QStringLiteral("\t=1+2")) << true << QStringLiteral("\"'\t=1+2\"");
    QTest::newRow("carriage return") << QVariant(QStringLiteral("\r=1+2")) << true << QStringLiteral("\"'\r=1+2\"");
    QTest::newRow("equals sign later") << QVariant(QStringLiteral("a=1+2")) << true << QStringLiteral("a=1+2");
    QTest::newRow("space first") << QVariant(QStringLiteral(" =1+2")) << true << QStringLiteral(" =1+2");
    // A leading line feed gets quoted but no guard.
    QTest::newRow("line feed first") << QVariant(QStringLiteral("\n=1+2")) << true << QStringLiteral("\"\n=1+2\"");
    // -5 is passed as a number, not text, so its minus sign gets no guard.
    QTest::newRow("number") << QVariant(-5) << true << QStringLiteral("-5");
    QTest::newRow("guard off") << QVariant(QStringLiteral("=1+2")) << false << QStringLiteral("=1+2");
    // Quoting still applies with the guard off; only the ' is left out.
    QTest::newRow("guard off, tab") << QVariant(QStringLiteral("\t=1+2")) << false << QStringLiteral("\"\t=1+2\"");
}

void ClipboardWriterTest::formulaGuard()
{
    QFETCH(QVariant, value);
    QFETCH(bool, neutralise);
    QFETCH(QString, plain);
    TargetOptions options = siteOptions();
    options.columns = options.columns.mid(0, 1);
    // Set from the data row, so guarded and unguarded output are both checked.
    options.neutraliseFormulas = neutralise;
    ClipboardWriter writer;
    QVERIFY(runExport(writer, options, {{value}}));
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->text(), QStringLiteral("Name\n") + plain + QStringLiteral("\n"));
}

// A title is text too: one that starts like a formula is guarded as a value would be.
void ClipboardWriterTest::formulaGuardOnTitles()
{
    TargetOptions options = siteOptions();
    options.columns = options.columns.mid(0, 1);
    options.columns[0].title = QStringLiteral("=Total");
    ClipboardWriter writer;
    QVERIFY(runExport(writer, options, {{QStringLiteral("Example")}}));
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->text(), QStringLiteral("'=Total\nExample\n"));
}

void ClipboardWriterTest::nothingChangesBeforeFinish()
{
    // Known text on the clipboard shows whether begin or writeRow touched it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ClipboardWriter writer;
    QVERIFY(writer.begin(siteOptions()));
    QVERIFY(writer.writeRow(siteRow(QStringLiteral("Example"))));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Only finish puts the export on the clipboard.
    QVERIFY(writer.finish());
    QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("Example")));
}

void ClipboardWriterTest::emptyExportHasTitleRow()
{
    ClipboardWriter writer;
    QVERIFY(runExport(writer, siteOptions(), {}));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // With no rows the text holds only the title row and its newline.
    QCOMPARE(data->text().count(QLatin1Char('\n')), 1);
    QVERIFY(data->text().startsWith(QStringLiteral("Name\tYour Link Found At...\t")));
    // All eleven column titles still appear as header cells in the HTML.
    QCOMPARE(data->html().count(QStringLiteral("<th>")), 11);
    // The HTML form carries this marker comment even for an empty export.
    QVERIFY(data->html().contains(QStringLiteral("<!-- SMExport 4.40 -->")));
}

// Run with the GUI main macro, since the clipboard is reached through QGuiApplication.
PELLWICK_TEST_MAIN(ClipboardWriterTest)
#include "tst_clipboardwriter.moc"
