#include "WriterFixtures.h"

#include "transfer/formats/PdfWriter.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace WriterFixtures;

namespace {

QString squeezed(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

QString pdfInfo(const ToolRun &run, const QString &key)
{
    for (const QString &line : QString::fromUtf8(run.out).split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

struct Word
{
    int page;
    double x, y;
    QString text;
};

// The words pdftotext finds, with their places (its -bbox output).
QList<Word> pdfWords(const QByteArray &bboxHtml)
{
    QList<Word> words;
    int page = -1;
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    auto it = tag.globalMatch(QString::fromUtf8(bboxHtml));
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.captured(0) == QStringLiteral("<page ")) {
            ++page;
            continue;
        }
        QString text = match.captured(3);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words << Word{page, match.captured(1).toDouble(), match.captured(2).toDouble(), text};
    }
    return words;
}

// The text of the table's first column, page by page and top to bottom: a long value wraps
// inside its cell, and its pieces follow each other here.
QString firstColumnText(const QList<Word> &words)
{
    double secondColumn = 1e9;
    for (const Word &word : words)
        if (word.text == QStringLiteral("Your"))
            secondColumn = std::min(secondColumn, word.x);
    QList<Word> column;
    for (const Word &word : words)
        if (word.x < secondColumn - 1)
            column << word;
    std::stable_sort(column.begin(), column.end(), [](const Word &a, const Word &b) {
        return a.page != b.page ? a.page < b.page : (std::abs(a.y - b.y) > 1 ? a.y < b.y : a.x < b.x);
    });
    QString text;
    for (const Word &word : column)
        text += word.text;
    return text;
}

} // namespace

class PdfWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void writesADocument();
    void pdftotextFindsEveryName();
    void titleRowOnEveryPage();
    void orientation_data();
    void orientation();
    void emptyExportHasTitleRow();
};

void PdfWriterTest::writesADocument()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfWriter writer(&buffer);
    QVERIFY(runExport(writer, siteOptions(), {siteRow(QStringLiteral("Example"))}));
    QVERIFY(buffer.data().startsWith("%PDF-"));
    QVERIFY(buffer.data().trimmed().endsWith("%%EOF"));
}

void PdfWriterTest::pdftotextFindsEveryName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    QList<QVariantList> rows;
    QStringList names;
    for (const Hostile &hostile : hostileValues()) {
        rows << siteRow(hostile.text, hostile.text);
        names << withoutControls(hostile.text);
    }
    for (int i = 0; i < 200; ++i) {
        names << QStringLiteral("Partner %1").arg(i, 4, 10, QLatin1Char('0'));
        rows << siteRow(names.last(), QStringLiteral("Notes %1").arg(i));
    }
    PdfWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), rows));
    const ToolRun run = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                                              QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!run.found)
        QSKIP("pdftotext (poppler-utils) is not installed");
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString text = firstColumnText(pdfWords(run.out));
    QVERIFY(!text.isEmpty());
    const bool emojiFound = text.contains(QStringLiteral("\U0001F600"));
    for (const QString &name : names) {
        // A character no installed font has a glyph for cannot come back as text.
        QString wanted = name;
        if (!emojiFound)
            wanted.remove(QStringLiteral("\U0001F600"));
        QVERIFY2(text.contains(squeezed(wanted)), qPrintable(name + QStringLiteral(" in ") + text.left(2000)));
    }
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {path});
    QCOMPARE(pdfInfo(info, QStringLiteral("Title")), QStringLiteral("SMExport 4.40"));
}

void PdfWriterTest::titleRowOnEveryPage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    QList<QVariantList> rows;
    for (int i = 0; i < 400; ++i)
        rows << siteRow(QStringLiteral("Partner %1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("line\nline\nline"));
    PdfWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), rows));
    const ToolRun run = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                                              QStringLiteral("-")});
    if (!run.found)
        QSKIP("pdftotext (poppler-utils) is not installed");
    QStringList pages = QString::fromUtf8(run.out).split(QLatin1Char('\f'));
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    QVERIFY2(pages.size() >= 5, qPrintable(QString::number(pages.size())));
    int partners = 0;
    for (const QString &page : pages) {
        QVERIFY(squeezed(page).contains(QStringLiteral("ContactEmail")));
        QVERIFY(squeezed(page).contains(QStringLiteral("YourLinkFoundAt...")));
        QVERIFY(page.contains(QStringLiteral("SMExport 4.40")));
        partners += page.count(QStringLiteral("Partner "));
    }
    QCOMPARE(partners, 400);
}

void PdfWriterTest::orientation_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("size");
    QTest::newRow("two columns upright") << 2 << QStringLiteral("612 x 792 pts (letter)");
    QTest::newRow("all columns across") << 11 << QStringLiteral("792 x 612 pts (letter)");
}

void PdfWriterTest::orientation()
{
    QFETCH(int, columns);
    QFETCH(QString, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.pdf"));
    TargetOptions options = siteOptions(path);
    options.columns = options.columns.mid(0, columns);
    PdfWriter writer;
    QVERIFY(runExport(writer, options, {siteRow(QStringLiteral("Example"))}));
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {path});
    if (!info.found)
        QSKIP("pdfinfo (poppler-utils) is not installed");
    QCOMPARE(pdfInfo(info, QStringLiteral("Page size")), size);
}

void PdfWriterTest::emptyExportHasTitleRow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.pdf"));
    PdfWriter writer;
    QVERIFY(runExport(writer, siteOptions(path), {}));
    const ToolRun run = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!run.found)
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString text = squeezed(QString::fromUtf8(run.out));
    for (const ExportColumn &column : siteColumns())
        QVERIFY2(text.contains(squeezed(column.title)), qPrintable(column.title + QStringLiteral(" in ") + text));
    QCOMPARE(QString::fromUtf8(run.out).count(QLatin1Char('\f')), 1);
}

QTEST_MAIN(PdfWriterTest)
#include "tst_pdfwriter.moc"
