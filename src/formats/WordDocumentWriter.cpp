/*
 * Writes exported records as one WordprocessingML table. begin() sizes the columns from their
 * kinds and titles, picks the page orientation and writes the table's opening XML to a temporary
 * file; writeRow() then appends one row per call; finish() closes the table, sets the page size
 * and zips the fixed parts and that body into a .docx. For a .doc target the .docx is built in a
 * temporary folder and converted by an external office program. The result goes to a staged target
 * that is committed only when every step succeeds, and any failure goes through stop(), which
 * releases the temporary files before reporting.
 */
#include "WordDocumentWriter.h"

#include "platform/Clock.h"

#include "DocConverter.h"
#include "ExportValues.h"
#include "StagedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <ctime>
#include <zip.h>

namespace {

// Page sizes in twentieths of a point: US Letter with one-inch margins.
constexpr int PageShort = 12240;
// Usable width is PageShort - 2 * Margin = 9360 upright and PageLong - 2 * Margin = 12960 in
// landscape, where the two page sides swap.
constexpr int PageLong = 15840;
constexpr int Margin = 1440;
// A character of the 9-point body text, and a cell's left and right padding.
constexpr int CharacterWidth = 95;
// A column of n characters is n * 95 + 216 twips wide, so 10 characters give 1166.
constexpr int CellPadding = 216;

// Makes text fit for XML element content as UTF-8: the markup characters become entities,
// characters XML cannot hold are dropped, and a surrogate pair is copied whole. Line feeds are
// among the dropped controls, so callers split lines out first.
QByteArray escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            // XML has no way to carry other control characters, lone surrogates or U+FFFE/FFFF.
            if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                break;
            // A valid pair is copied as two units and i skips past the low one; a high surrogate
            // with no low one after it falls through and is dropped, like a lone low surrogate.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += c;
                out += text.at(++i);
            } else if (!c.isSurrogate()) {
                out += c;
            }
        }
    }
    return out.toUtf8();
}

// One paragraph of a cell: line breaks and tabs become their own run elements.
QByteArray paragraph(const QString &text, bool bold)
{
    // Spacing before and after is zeroed so rows stay as tight as their text. An empty text still
    // yields a paragraph element, since each table cell has to hold one.
    QByteArray xml = "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>";
    if (!text.isEmpty()) {
        xml += "<w:r>";
        if (bold)
            xml += "<w:rPr><w:b/></w:rPr>";
        // CRLF is folded to LF first; a lone CR stays in the line and escaped() drops it. Example:
        // a, tab, b, line feed, c gives text a, a tab element, text b, a break element, text c,
        // all in one run.
        const QStringList lines
            = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
        for (qsizetype l = 0; l < lines.size(); ++l) {
            if (l > 0)
                xml += "<w:br/>";
            const QStringList pieces = lines.at(l).split(QLatin1Char('\t'));
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                if (p > 0)
                    xml += "<w:tab/>";
                // Empty pieces write no text element, so two tabs in a row give two tab elements
                // with nothing between them.
                if (!pieces.at(p).isEmpty())
                    xml += "<w:t xml:space=\"preserve\">" + escaped(pieces.at(p)) + "</w:t>";
            }
        }
        xml += "</w:r>";
    }
    return xml + "</w:p>";
}

const char ContentTypes[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "</Types>";

const char PackageRelations[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" "
                                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                "officeDocument\" Target=\"word/document.xml\"/>"
                                "<Relationship Id=\"rId2\" "
                                "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                                "core-properties\" Target=\"docProps/core.xml\"/>"
                                "</Relationships>";

const char DocumentRelations[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "</Relationships>";

const char Styles[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/>"
      "<w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr></w:rPrDefault>"
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
      "</w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
      "<w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar>"
      "</w:tblPr></w:style>"
      "</w:styles>";

} // namespace

// Everything one export needs between begin() and finish(); body being set is what marks an export
// as started.
struct WordDocumentWriter::State
{
    TargetOptions options;
    QString target; // where the document goes: the asked-for name, or .docx beside a .doc
    bool toDoc = false; // convert through the office suite
    QString office; // its program
    // The table XML written so far, kept on disk so memory does not grow with the row count.
    std::unique_ptr<QTemporaryFile> body;
    // The target reserved in begin() and committed by finish() once the document is complete.
    std::unique_ptr<StagedFile> staged;
    // Holds the intermediate .docx and the office program's profile and output folder during a
    // .doc conversion.
    std::unique_ptr<QTemporaryDir> work;
    QList<int> widths; // of the grid's columns, in twips
    QByteArray rowStart;
    QList<QByteArray> keep; // the small parts, alive until the zip is written
    bool landscape = false;
    qint64 rows = 0; // written to the table, the title row included

    // Releases every temporary resource; a QTemporaryFile or QTemporaryDir removes its file or
    // folder when destroyed.
    void drop()
    {
        body.reset();
        staged.reset();
        work.reset();
    }
};

WordDocumentWriter::WordDocumentWriter() : d(std::make_unique<State>())
{ }
WordDocumentWriter::~WordDocumentWriter() = default;

// Ends the export on any failure: drops the temporary state first, then reports against the target
// when one is set, which it is from the first line of begin(), else against the asked-for name.
bool WordDocumentWriter::stop(FormatError::Kind kind, const QString &what)
{
    d->drop();
    return fail(kind, d->target.isEmpty() ? d->options.fileName : d->target, what);
}

bool WordDocumentWriter::begin(const TargetOptions &options)
{
    d->options = options;
    d->target = options.fileName;
    if (options.columns.isEmpty())
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("no columns to write"));

    const QFileInfo info(options.fileName);
    // Only a .doc suffix, in any letter case, leads to conversion. Without the office program,
    // report.doc becomes report.docx in the same folder and the notice explains it instead of an
    // error; completeBaseName keeps inner dots, so a.b.doc gives a.b.docx.
    if (info.suffix().compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0) {
        d->office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (d->office.isEmpty()) {
            d->target = info.dir().filePath(info.completeBaseName() + QStringLiteral(".docx"));
            m_notice = QStringLiteral("No office program that writes .doc files is installed, so the document was "
                                      "written as %1, which Word and other word processors open.")
                           .arg(QFileInfo(d->target).fileName());
        } else {
            d->toDoc = true;
        }
    }

    // The staged target is reserved first, so that a folder that cannot be written is reported
    // before any row is prepared.
    d->staged = std::make_unique<StagedFile>(d->target);
    if (!d->staged->prepare())
        return stop(
            FormatError::Kind::CannotOpen, QStringLiteral("cannot be created: %1").arg(d->staged->errorString()));

    // The table's XML goes to a temporary file row by row and is zipped at the end.
    d->body = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("pellwick-docx-XXXXXX.xml")));
    if (!d->body->open())
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral("no room for a temporary file: %1").arg(d->body->errorString()));

    // Each column's width comes from a character count by kind: the declared size for text, 40 for
    // memos, 5 for integers, 10 for dates, widened to a longer title. The count is held to 4..40,
    // so an integer column gets 5 * 95 + 216 = 691 twips and a 60-character text column 40 * 95 +
    // 216 = 4016.
    int total = 0;
    for (const ExportColumn &column : options.columns) {
        int characters = 0;
        switch (column.kind) {
        case ExportColumn::Kind::Text:
            characters = column.size;
            break;
        case ExportColumn::Kind::Memo:
            characters = 40;
            break;
        case ExportColumn::Kind::Integer:
            characters = 5;
            break;
        case ExportColumn::Kind::Date:
            characters = 10;
            break;
        }
        if (options.addTitle)
            characters = qMax(characters, int(column.title.size()));
        const int width = qBound(4, characters, 40) * CharacterWidth + CellPadding;
        d->widths.append(width);
        total += width;
    }
    // Landscape is chosen from the natural widths against the upright room of 9360. If they exceed
    // even the room of the chosen orientation, all are shrunk in proportion, multiplied in 64 bits
    // before dividing, each to at least one character: six 40-character columns total 24096 and
    // become 4016 * 12960 / 24096 = 2160 each, 12960 in all.
    const bool landscape = total > PageShort - 2 * Margin;
    const int room = (landscape ? PageLong : PageShort) - 2 * Margin;
    if (total > room) {
        for (int &width : d->widths)
            width = qMax(CellPadding + CharacterWidth, int(qint64(width) * room / total));
    }

    // Automatic table width with fixed layout lets the grid's column widths, not the cell
    // contents, decide the layout. Border sizes are in eighths of a point, so 4 draws half-point
    // lines on every edge and between all cells.
    QByteArray head
        = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
          "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLayout w:type=\"fixed\"/><w:tblBorders>";
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        head += QByteArray("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>";
    head += "</w:tblBorders></w:tblPr><w:tblGrid>";
    for (const int width : d->widths)
        head += "<w:gridCol w:w=\"" + QByteArray::number(width) + "\"/>";
    head += "</w:tblGrid>";
    if (d->body->write(head) != head.size())
        return stop(FormatError::Kind::WriteFailed, d->body->errorString());

    // Kept for finish(), which writes the page size and orientation only after all rows.
    d->landscape = landscape;
    // The title row goes through the same path as data rows and is counted in rows.
    if (options.addTitle) {
        QStringList titles;
        for (const ExportColumn &column : options.columns)
            titles.append(column.title);
        if (!writeCells(titles, true))
            return false;
    }
    return true;
}

// Builds one table row with a cell for every grid column, each at its fixed width; texts beyond
// the grid are ignored and missing ones give empty cells. A title row is bold, marked to repeat at
// the top of each page and kept from splitting across pages.
bool WordDocumentWriter::writeCells(const QStringList &texts, bool title)
{
    QByteArray xml = "<w:tr>";
    if (title)
        xml += "<w:trPr><w:tblHeader/><w:cantSplit/></w:trPr>";
    for (qsizetype c = 0; c < d->widths.size(); ++c) {
        xml += "<w:tc><w:tcPr><w:tcW w:w=\"" + QByteArray::number(d->widths.at(c)) + "\" w:type=\"dxa\"/></w:tcPr>";
        xml += paragraph(c < texts.size() ? texts.at(c) : QString(), title);
        xml += "</w:tc>";
    }
    xml += "</w:tr>";
    if (d->body->write(xml) != xml.size())
        return stop(FormatError::Kind::WriteFailed, d->body->errorString());
    // finish() reads this count to know whether the table is still empty.
    ++d->rows;
    return true;
}

// Refuses rows before a successful begin(), since a failed begin() also leaves body unset. Values
// become text one per column; extra values are dropped and missing ones leave empty cells.
bool WordDocumentWriter::writeRow(const QVariantList &values)
{
    if (!d->body)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    QStringList texts;
    for (qsizetype c = 0; c < d->widths.size(); ++c)
        texts.append(c < values.size() ? ExportValues::text(values.at(c)) : QString());
    return writeCells(texts, false);
}

bool WordDocumentWriter::finish()
{
    if (!d->body)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    // A table without rows is not valid WordprocessingML: an export of nothing without titles
    // still gets one empty row.
    if (d->rows == 0 && !writeCells({}, false))
        return false;
    // Landscape swaps width and height and says so with the orient attribute; the margins equal
    // Margin, with header and footer distances of half an inch.
    const int width = d->landscape ? PageLong : PageShort;
    const int height = d->landscape ? PageShort : PageLong;
    const QByteArray tail = "</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"" + QByteArray::number(width) + "\" w:h=\""
        + QByteArray::number(height) + "\"" + (d->landscape ? " w:orient=\"landscape\"" : "")
        + "/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
          "w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    // flush() makes sure everything written has reached the file before libzip reads it by name.
    if (d->body->write(tail) != tail.size() || !d->body->flush())
        return stop(FormatError::Kind::WriteFailed, d->body->errorString());

    // A .docx target is zipped straight into the staging path; for .doc the zip goes to a
    // temporary folder under the target's base name, which then also names the office program's
    // output.
    if (!d->toDoc) {
        if (!zipInto(d->staged->stagingPath()))
            return false;
    } else {
        d->work = std::make_unique<QTemporaryDir>();
        if (!d->work->isValid())
            return stop(FormatError::Kind::WriteFailed, QStringLiteral("no room for a temporary folder"));
        const QString docx = d->work->filePath(QFileInfo(d->target).completeBaseName() + QStringLiteral(".docx"));
        if (!zipInto(docx) || !convertToDoc(docx, d->staged->stagingPath()))
            return false;
    }
    // The body file is removed once zipped, and the temporary folder with the intermediate .docx
    // goes too, before the staged file is committed.
    d->body.reset();
    d->work.reset();
    if (!d->staged->commit())
        return stop(FormatError::Kind::WriteFailed, d->staged->errorString());
    return true;
}

// Builds the package from the five fixed parts in memory and word/document.xml from the body file.
// libzip reads its sources only when the archive is closed, so the buffers in keep and the body
// file must still exist at zip_close.
bool WordDocumentWriter::zipInto(const QString &zipPath)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // Turns libzip's open error code into its message.
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return stop(FormatError::Kind::CannotOpen, QStringLiteral("cannot be created: %1").arg(reason));
    }
    // The document's date and its parts' dates come from the program's clock, so that two
    // exports of the same records are the same file.
    const QDateTime now = Clock::now();
    const time_t stamp = time_t(now.toSecsSinceEpoch());
    // The order here must match names below; the last part is the core properties, holding the
    // escaped creator and the creation time.
    d->keep = {ContentTypes, PackageRelations, DocumentRelations, Styles,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:creator>"
            + escaped(d->options.generator)
            + "</dc:creator>"
              "<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
            + now.toString(Qt::ISODate).toLatin1()
            + "</dcterms:created>"
              "</cp:coreProperties>"};
    const char *names[] = {
        "[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels", "word/styles.xml", "docProps/core.xml"};
    bool ok = true;
    // zip_source_buffer does not copy, hence the buffers live in d->keep. When zip_file_add fails
    // the source is still the caller's and is freed here; once added, the archive owns it. The
    // first failure ends the loop.
    for (qsizetype i = 0; ok && i < d->keep.size(); ++i) {
        zip_source_t *source
            = zip_source_buffer(archive, d->keep.at(i).constData(), zip_uint64_t(d->keep.at(i).size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, names[i], source, ZIP_FL_ENC_UTF_8) : -1;
        ok = index >= 0 && zip_file_set_mtime(archive, zip_uint64_t(index), stamp, 0) == 0;
        if (source && index < 0)
            zip_source_free(source);
    }
    // The body is streamed from its temporary file, from offset 0 to the end, instead of being
    // loaded into memory.
    if (ok) {
        zip_source_t *source
            = zip_source_file(archive, QFile::encodeName(d->body->fileName()).constData(), 0, -1); // -1: to the end
        const zip_int64_t index = source ? zip_file_add(archive, "word/document.xml", source, ZIP_FL_ENC_UTF_8) : -1;
        ok = index >= 0 && zip_file_set_mtime(archive, zip_uint64_t(index), stamp, 0) == 0;
        if (source && index < 0)
            zip_source_free(source);
    }
    // On any failure the archive is discarded without writing more, and libzip's last error
    // message is reported.
    if (!ok || zip_close(archive) != 0) {
        const QString reason = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return stop(FormatError::Kind::WriteFailed, reason);
    }
    return true;
}

// Runs the office program on the .docx with a private profile inside the work folder, then copies
// the .doc it writes to docPath. Every outcome other than a clean finish with the output present
// ends in stop().
bool WordDocumentWriter::convertToDoc(const QString &docxPath, const QString &docPath)
{
    // The office suite gets a profile of its own, so that it neither waits for nor disturbs one
    // the user has open.
    const QString out = d->work->filePath(QStringLiteral("out"));
    const int limit = DocConverter::timeLimit(ConversionTimeLimitMs);
    const DocConverter::OfficeRun office = DocConverter::runOffice(d->office,
        {QStringLiteral("--convert-to"), QStringLiteral("doc:MS Word 97"), QStringLiteral("--outdir"), out, docxPath},
        d->work->filePath(QStringLiteral("profile")), limit);
    switch (office.outcome) {
    case DocConverter::OfficeRun::Outcome::NotStarted:
        return stop(FormatError::Kind::MissingTool,
            QStringLiteral("the office program %1 could not be started").arg(d->office));
    // The limit is shown in whole seconds, at least 1: 180000 ms reads as 180.
    case DocConverter::OfficeRun::Outcome::TimedOut:
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral("the office program took longer than %1 seconds to convert the document")
                .arg(qMax(1, limit / 1000)));
    case DocConverter::OfficeRun::Outcome::Cancelled:
        return stop(FormatError::Kind::Cancelled, QStringLiteral("the conversion to .doc was cancelled"));
    case DocConverter::OfficeRun::Outcome::Finished:
        break;
    }
    // The converted file is named after the .docx's base name with a .doc suffix, inside the out
    // folder.
    const QString converted = QDir(out).filePath(QFileInfo(docxPath).completeBaseName() + QStringLiteral(".doc"));
    if (office.crashed || !QFileInfo::exists(converted)) {
        // Up to 300 characters of the program's output go into the message, when it printed any.
        const QString said = QString::fromLocal8Bit(office.output).trimmed().left(300);
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral("the office program did not convert the document%1")
                .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said));
    }
    // QFile::copy does not overwrite an existing file, so any file left at the staging path is
    // removed first.
    QFile::remove(docPath);
    if (!QFile::copy(converted, docPath))
        return stop(
            FormatError::Kind::WriteFailed, QStringLiteral("the converted document could not be copied into place"));
    return true;
}
