// Reading speed and memory of the import readers: 10,000 rows of each format (text, fixed
// width, HTML, three XML layouts, SQLite, .docx, .xlsx) are written once, then each is read by
// a child process of its own, so that the peak memory reported is that reader's alone.
//
// Run: bench_readers [rows]   (default 10000). Prints per format rows per second, the file size
// and the peak resident memory of the reading process (getrusage), with its peak before the read
// (the program and its libraries) for comparison.

#include "formats/OfficeFiles.h"
#include "formats/SourceReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// One format to measure: the label printed in the table, the format handed to makeSourceReader and
// the file name inside the temporary folder. The parent passes a Source's index in Sources to the
// child, so both processes must see the same order.
struct Source
{
    const char *label;
    TransferFormat format;
    const char *file;
};

// The two Text entries differ only in their file; readOne tells the fixed-width one apart by its
// ".prn" ending. The three XML entries share one format and differ only in layout.
const Source Sources[] = {
    {"text (CSV)", TransferFormat::Text, "rows.csv"},
    {"text (fixed width)", TransferFormat::Text, "rows.prn"},
    {"HTML", TransferFormat::HTML, "rows.html"},
    {"XML (own layout)", TransferFormat::XML, "rows.xml"},
    {"XML (2003 spreadsheet)", TransferFormat::XML, "rows-2003.xml"},
    {"XML (records)", TransferFormat::XML, "rows-records.xml"},
    {"database (SQLite)", TransferFormat::Database, "rows.db"},
    {"Word (.docx)", TransferFormat::Word, "rows.docx"},
    {"Excel (.xlsx)", TransferFormat::XLS, "rows.xlsx"},
};

// Every fixed-width column but the last is 40 characters wide, so with seven columns readOne
// places breaks at 40, 80, 120, 160, 200 and 240.
constexpr int Columns = 7;
constexpr int FixedWidth = 40;

// Gives the same text for a row and column in every file and in both processes. Column 0 holds a
// non-ASCII letter and column 4 typographic quotes, so each reader decodes more than ASCII. Column
// 5 is the same on every row, and the notes column holds a comma.
QString value(int row, int column)
{
    switch (column) {
    case 0:
        return QStringLiteral("Site %1 é").arg(row);
    case 1:
        return QStringLiteral("site%1.example/links.html").arg(row);
    case 2:
        return QStringLiteral("Contact %1").arg(row);
    case 3:
        return QStringLiteral("c%1@site.example").arg(row);
    case 4:
        return QStringLiteral("Company “%1”").arg(row);
    case 5:
        return QStringLiteral("my.example");
    default:
        return QStringLiteral("Notes of row %1, long enough to look like a memo of a few words.").arg(row);
    }
}

// The column must be below Columns, the size of the titles array.
QString title(int column)
{
    static const char *titles[]
        = {"Name", "URL", "ContactName", "Contactemail", "ContactCompany", "ShortCheck", "Notes"};
    return QString::fromLatin1(titles[column]);
}

// Used for every markup format; the CSV and fixed-width files take the raw text.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed open or a short write ends the process with 2; in the writer child the parent then
    // prints "cannot write the sources".
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// Builds every body in memory, the title row first and then rows 1 to `rows`, and writes each file
// at the end. The SQLite file is filled directly through Qt SQL instead.
void writeSources(const QDir &dir, int rows)
{
    QByteArray csv, prn, html, own, sheet, records, docx, xlsx;
    for (int c = 0; c < Columns; ++c) {
        csv += (c ? "," : "") + title(c).toUtf8();
        // A width of 0 leaves the last title unpadded, so the line ends without trailing spaces.
        prn += title(c).leftJustified(c == Columns - 1 ? 0 : FixedWidth).toUtf8();
    }
    csv += "\r\n";
    prn += "\r\n";
    html = "<html><head><meta charset=\"utf-8\"></head><body><table><tr>";
    own = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table name=\"LinkCheck\"><columns>";
    sheet = "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
            "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Sites\"><Table><Row>";
    records = "<?xml version=\"1.0\"?><sites>";
    docx = "<w:tbl><w:tr>";
    xlsx = "<row r=\"1\">";
    for (int c = 0; c < Columns; ++c) {
        html += "<th>" + escaped(title(c)) + "</th>";
        own += "<column name=\"" + escaped(title(c)) + "\" title=\"" + escaped(title(c)) + "\" type=\"text\"/>";
        sheet += "<Cell><Data ss:Type=\"String\">" + escaped(title(c)) + "</Data></Cell>";
        docx += "<w:tc><w:p><w:r><w:t>" + escaped(title(c)) + "</w:t></w:r></w:p></w:tc>";
        xlsx += "<c t=\"inlineStr\"><is><t>" + escaped(title(c)) + "</t></is></c>";
    }
    html += "</tr>\n";
    own += "</columns>\n";
    sheet += "</Row>\n";
    docx += "</w:tr>";
    xlsx += "</row>";

    const QString dbPath = dir.filePath(QStringLiteral("rows.db"));
    {
        // A named connection, so that removeDatabase can drop it. The block ends before that call,
        // so db and q are gone before the connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(dbPath);
        db.open();
        QSqlQuery q(db);
        QStringList defs;
        for (int c = 0; c < Columns; ++c)
            defs << title(c) + QStringLiteral(" TEXT");
        q.exec(QStringLiteral("CREATE TABLE Sites (%1)").arg(defs.join(QStringLiteral(", "))));
        // All inserts go into one transaction instead of each committing on its own.
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO Sites VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (int r = 1; r <= rows; ++r) {
            for (int c = 0; c < Columns; ++c)
                q.bindValue(c, value(r, c));
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));

    for (int r = 1; r <= rows; ++r) {
        html += "<tr>";
        own += "<row>";
        sheet += "<Row>";
        records += "<site>";
        docx += "<w:tr>";
        // Data row r is written as spreadsheet row r + 1, because row 1 holds the titles; data row
        // 1 becomes r="2".
        xlsx += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < Columns; ++c) {
            const QString v = value(r, c);
            const QByteArray e = escaped(v);
            // Every value is quoted, so the comma in the notes stays inside one field.
            csv += (c ? "," : "") + ("\"" + v.toUtf8() + "\"");
            // With truncation on, a value longer than 40 is cut to 40, so every column starts at
            // its break. The last column has width 0 and is left whole.
            prn += v.leftJustified(c == Columns - 1 ? 0 : FixedWidth, QLatin1Char(' '), true).toUtf8();
            html += "<td>" + e + "</td>";
            own += "<value>" + e + "</value>";
            sheet += "<Cell><Data ss:Type=\"String\">" + e + "</Data></Cell>";
            records += "<" + title(c).toUtf8() + ">" + e + "</" + title(c).toUtf8() + ">";
            docx += "<w:tc><w:p><w:r><w:t>" + e + "</w:t></w:r></w:p></w:tc>";
            xlsx += "<c t=\"inlineStr\"><is><t>" + e + "</t></is></c>";
        }
        csv += "\r\n";
        prn += "\r\n";
        html += "</tr>\n";
        own += "</row>\n";
        sheet += "</Row>\n";
        records += "</site>\n";
        docx += "</w:tr>";
        xlsx += "</row>";
    }
    html += "</table></body></html>";
    own += "</table>\n";
    sheet += "</Table></Worksheet></Workbook>";
    records += "</sites>";
    docx += "</w:tbl>";

    writeFile(dir.filePath(QStringLiteral("rows.csv")), csv);
    writeFile(dir.filePath(QStringLiteral("rows.prn")), prn);
    writeFile(dir.filePath(QStringLiteral("rows.html")), html);
    writeFile(dir.filePath(QStringLiteral("rows.xml")), own);
    writeFile(dir.filePath(QStringLiteral("rows-2003.xml")), sheet);
    writeFile(dir.filePath(QStringLiteral("rows-records.xml")), records);
    OfficeFiles::document(docx).write(dir.filePath(QStringLiteral("rows.docx")));
    OfficeFiles::workbook({{QStringLiteral("Sites"), xlsx}}).write(dir.filePath(QStringLiteral("rows.xlsx")));
}

// ru_maxrss is the process's high-water mark and never falls, so a reading taken before the read
// and one taken after bracket the growth.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child: reads one source and prints "rows seconds peak-before peak-after".
int readOne(const QString &dir, int index)
{
    const Source &source = Sources[index];
    SourceOptions options;
    options.fileName = QDir(dir).filePath(QString::fromLatin1(source.file));
    // Matches the "\r\n" that writeSources ends every line with.
    options.text.recordSeparator = TextLayout::RecordSeparator::CrLf;
    if (options.fileName.endsWith(QLatin1String(".prn"))) {
        options.text.kind = TextLayout::Kind::FixedWidth;
        // For c from 1 to 6 this adds six breaks, which split a line into seven columns.
        for (int c = 1; c < Columns; ++c)
            options.text.breaks << c * FixedWidth;
    }
    // A database source is reached through a connection rather than a file name alone, so the
    // driver and database file are set here.
    if (source.format == TransferFormat::Database) {
        options.connection.driver = QStringLiteral("QSQLITE");
        options.connection.database = options.fileName;
    }
    // Taken before the reader is made, so both its setup and the read count toward the time and
    // the peak.
    const long before = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<SourceReader> reader = makeSourceReader(source.format, options.fileName);
    if (!reader || !reader->open(options)) {
        std::fprintf(stderr, "%s: %s\n", source.label, reader ? qPrintable(reader->error().message) : "no reader");
        return 1;
    }
    QStringList values;
    long rows = 0;
    // readRow returns false at the end of the data and on an error, so the error is checked after
    // the loop.
    while (reader->readRow(values))
        ++rows;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (reader->error()) {
        std::fprintf(stderr, "%s: %s\n", source.label, qPrintable(reader->error().message));
        return 1;
    }
    // One line of four space-separated figures, which the parent splits and parses.
    std::printf("%ld %.6f %ld %ld\n", rows, seconds, before, peakKilobytes());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode: read one source, given the folder and the index into Sources.
    if (args.size() == 4 && args.at(1) == QLatin1String("--read"))
        return readOne(args.at(2), args.at(3).toInt());
    // Child mode: write every source, given the folder and the row count.
    if (args.size() == 4 && args.at(1) == QLatin1String("--write")) {
        writeSources(QDir(args.at(2)), args.at(3).toInt());
        return 0;
    }

    // The files are written by a child too: the peak memory a process reaches is kept across
    // the exec of the children it starts, so this process must stay small.
    const int rows = args.size() > 1 ? args.at(1).toInt() : 10000;
    QTemporaryDir dir;
    QProcess writer;
    // Waits up to 600,000 ms (ten minutes). A timeout or a nonzero exit stops the run.
    writer.start(app.applicationFilePath(), {QStringLiteral("--write"), dir.path(), QString::number(rows)});
    if (!writer.waitForFinished(600000) || writer.exitCode() != 0) {
        std::fprintf(stderr, "cannot write the sources\n");
        return 2;
    }
    std::printf(
        "%-24s %10s %12s %10s %14s %14s\n", "format", "rows", "rows/s", "file KB", "peak KB before", "peak KB after");
    int failures = 0;
    // Each format is read in a fresh child, so its ru_maxrss holds only that reader's peak.
    for (int i = 0; i < int(std::size(Sources)); ++i) {
        QProcess child;
        child.start(app.applicationFilePath(), {QStringLiteral("--read"), dir.path(), QString::number(i)});
        child.waitForFinished(600000);
        // The last field still carries the line's newline, which is why it is trimmed when
        // printed.
        const QStringList fields
            = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A failed child or a line without four fields is counted as a failure, its error output
        // is shown, and the loop goes on to the next format.
        if (child.exitCode() != 0 || fields.size() != 4) {
            std::printf("%-24s failed: %s\n", Sources[i].label, child.readAllStandardError().constData());
            ++failures;
            continue;
        }
        // A count other than `rows` is a failure, so each reader must yield exactly the data rows
        // and no title row.
        const long count = fields[0].toLong();
        const double seconds = fields[1].toDouble();
        const qint64 size = QFileInfo(QDir(dir.path()).filePath(QString::fromLatin1(Sources[i].file))).size();
        // The rate is 0 when no time was measured, avoiding a division by zero. The file size is
        // shown in whole kilobytes.
        std::printf("%-24s %10ld %12.0f %10lld %14ld %14ld\n", Sources[i].label, count,
            seconds > 0 ? double(count) / seconds : 0.0, size / 1024, fields[2].toLong(), fields[3].trimmed().toLong());
        if (count != rows)
            ++failures;
    }
    // Exits with 1 when any format failed or read the wrong number of rows.
    return failures == 0 ? 0 : 1;
}
