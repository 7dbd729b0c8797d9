/*
 * Lists every built-in format as a descriptor and turns a format into its reader or writer. Each
 * descriptor holds a reader factory that takes the source file's name and a writer factory that
 * takes nothing, both made by the small helpers below. makeSourceReader and makeTargetWriter look
 * the format up with TransferFormats::find and call the factory it holds. Only the spreadsheet
 * reader factory looks at the file itself, reading its first bytes to choose between two readers.
 */
#include "AccessReader.h"
#include "ClipboardWriter.h"
#include "DatabaseReader.h"
#include "DBaseWriter.h"
#include "DbfReader.h"
#include "DifWriter.h"
#include "DocxReader.h"
#include "ExcelSpreadsheetWriter.h"
#include "ExcelWorkbookWriter.h"
#include "FieldNames.h"
#include "HtmlReader.h"
#include "HtmlWriter.h"
#include "LdifWriter.h"
#include "ParadoxReader.h"
#include "ParadoxWriter.h"
#include "PdfWriter.h"
#include "RtfWriter.h"
#include "SourceReader.h"
#include "SpssWriter.h"
#include "SqlWriter.h"
#include "SylkWriter.h"
#include "TargetWriter.h"
#include "TextReader.h"
#include "TextWriter.h"
#include "WordDocumentWriter.h"
#include "WorksheetReader.h"
#include "WorksheetWriter.h"
#include "XlsReader.h"
#include "XlsxReader.h"
#include "XmlReader.h"
#include "XmlWriter.h"
#include "ZipArchive.h"

#include <QFile>
#include <QFileInfo>

// Every format the program is built with, and the reader and writer of each: the one place a
// format is added. The wizards, the runs and the file dialogs know no format by name; they read
// these descriptors.

namespace {

using F = FormatDescriptor;
using Choices = FormatDescriptor::OwnChoices;

// An Excel spreadsheet is a 2007-and-later workbook when it is a zip file, or when it is named
// .xlsx and is not an older binary workbook (so that a damaged .xlsx file is reported as such);
// everything else goes to the reader of the older binary workbooks.
bool isOleFile(const QString &fileName)
{
    // An empty name means there is no file to look at, so it counts as not matching without any
    // attempt to open it.
    if (fileName.isEmpty())
        return false;
    // The file is opened read-only and closed when the QFile leaves scope; a file that cannot be
    // opened, or holds fewer than eight bytes, fails the comparison with the fixed eight-byte
    // signature.
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

std::unique_ptr<SourceReader> makeSpreadsheetReader(const QString &fileName)
{
    // The suffix is compared without regard to case, so "Sites.XLSX" counts as named;
    // QFileInfo::suffix takes the text after the last dot, so "a.b.xlsx" counts too.
    const bool named = QFileInfo(fileName).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    // Worked cases: any file with a zip signature goes to XlsxReader whatever its name;
    // "sites.xlsx" that has neither signature still goes to XlsxReader; "sites.xlsx" with the
    // older signature, and "sites.xls" without a zip signature, go to makeXlsReader.
    if (ZipArchive::hasZipSignature(fileName) || (named && !isOleFile(fileName)))
        return std::make_unique<XlsxReader>();
    return makeXlsReader();
}

// A reader factory for a reader class with a default constructor; it ignores the file name and
// builds a new reader on every call, so two calls never share one reader.
template <class Reader> auto reads()
{
    return [](const QString &) -> std::unique_ptr<SourceReader> { return std::make_unique<Reader>(); };
}

// Adapts a free make function, which takes no file name, to the file-name signature of a
// descriptor's reader; the function pointer is captured by value and the name is dropped.
auto readsWith(std::unique_ptr<SourceReader> (*make)())
{
    return [make](const QString &) { return make(); };
}

// The writer counterpart of reads(): a new default-constructed writer on each call.
template <class Writer> auto writes()
{
    return []() -> std::unique_ptr<TargetWriter> { return std::make_unique<Writer>(); };
}

// Captures the flavour by value, so the two worksheet entries share one writer class and each
// factory call passes its entry's own flavour to the constructor.
auto writesWorksheet(WorksheetWriter::Flavour flavour)
{
    return [flavour]() -> std::unique_ptr<TargetWriter> { return std::make_unique<WorksheetWriter>(flavour); };
}

} // namespace

// Builds the descriptors anew on each call. Designated initializers must appear in the order the
// members are declared, so a member added to FormatDescriptor is written at the same place in
// every entry, and any member an entry leaves out keeps FormatDescriptor's default. An entry
// without a reader gives makeSourceReader nothing to call; one without a writer, such as the
// database connection or the listed-but-unwritable database file, gives makeTargetWriter nothing.
QList<FormatDescriptor> TransferFormats::builtInFormats()
{
    // Entries appear here in one order, while importPlace and exportPlace give each its own
    // numbers, which can differ: the document entry is 100 for import but 70 for export. A format
    // missing from one side leaves that place unset. The Paradox and dBase entries pass
    // FieldNames::paradox and FieldNames::dBase as plain functions for forFormat to call; every
    // other entry leaves fieldNameRules empty, and forFormat gives nothing for it. The two
    // worksheet entries share the same reader factory.
    return {
        {.id = TransferFormat::Paradox,
            .title = QStringLiteral("Paradox table"),
            .filePatterns = QStringLiteral("*.db"),
            .extension = QStringLiteral("db"),
            .importPlace = 10,
            .exportPlace = 10,
            .flags = F::OwnCodePage | F::FieldNamesAsTitles,
            .reader = readsWith(makeParadoxReader),
            .writer = writes<ParadoxWriter>(),
            .fieldNameRules = FieldNames::paradox,
            .note
            = QStringLiteral("Writes a Paradox table (.db) with the longer notes in a memo file (.mb) of the same "
                             "name beside it; keep the two together. Text is written in Windows-1252.")},
        {.id = TransferFormat::DBase,
            .title = QStringLiteral("dBase table"),
            .filePatterns = QStringLiteral("*.dbf"),
            .extension = QStringLiteral("dbf"),
            .importPlace = 20,
            .exportPlace = 20,
            .flags = F::OwnCodePage | F::FieldNamesAsTitles | F::TableEncodingChoice,
            .reader = reads<DbfReader>(),
            .writer = writes<DBaseWriter>(),
            .fieldNameRules = FieldNames::dBase},
        {.id = TransferFormat::Text,
            .title = QStringLiteral("Text file"),
            .filePatterns = QStringLiteral("*.txt"),
            .moreImportPatterns = QStringLiteral("*.csv *.tab *.prn"),
            .extension = QStringLiteral("txt"),
            .importPlace = 30,
            .exportPlace = 30,
            .flags = F::TitleRow | F::TextEncodingChoice,
            .ownChoices = Choices::TextLayout,
            .reader = reads<TextReader>(),
            .writer = writes<TextWriter>()},
        {.id = TransferFormat::HTML,
            .title = QStringLiteral("HTML file"),
            .filePatterns = QStringLiteral("*.htm *.html"),
            .extension = QStringLiteral("htm"),
            .importPlace = 40,
            .exportPlace = 40,
            .flags = F::TitleRow,
            .reader = reads<HtmlReader>(),
            .writer = writes<HtmlWriter>()},
        {.id = TransferFormat::XLS,
            .title = QStringLiteral("Excel spreadsheet"),
            .filePatterns = QStringLiteral("*.xls"),
            .moreImportPatterns = QStringLiteral("*.xlsx"),
            .extension = QStringLiteral("xls"),
            .importPlace = 50,
            .exportPlace = 50,
            .flags = F::TitleRow,
            .reader = makeSpreadsheetReader,
            .writer = writes<ExcelSpreadsheetWriter>()},
        {.id = TransferFormat::Excel,
            .title = QStringLiteral("Excel workbook"),
            .filePatterns = QStringLiteral("*.xlsx"),
            .extension = QStringLiteral("xlsx"),
            .exportPlace = 60,
            .flags = F::TitleRow,
            .writer = writes<ExcelWorkbookWriter>(),
            .note = QStringLiteral("Writes an Excel workbook (.xlsx) directly; no office program is needed.")},
        {.id = TransferFormat::Word,
            .title = QStringLiteral("Word document"),
            .filePatterns = QStringLiteral("*.docx *.doc"),
            .extension = QStringLiteral("docx"),
            .importPlace = 100,
            .exportPlace = 70,
            .flags = F::TitleRow,
            .reader = reads<DocxReader>(),
            .writer = writes<WordDocumentWriter>()},
        {.id = TransferFormat::SYLK,
            .title = QStringLiteral("SYLK file"),
            .filePatterns = QStringLiteral("*.slk"),
            .extension = QStringLiteral("slk"),
            .exportPlace = 80,
            .flags = F::TitleRow | F::SpreadsheetEncodingChoice,
            .writer = writes<SylkWriter>()},
        {.id = TransferFormat::DIF,
            .title = QStringLiteral("DIF file"),
            .filePatterns = QStringLiteral("*.dif"),
            .extension = QStringLiteral("dif"),
            .exportPlace = 90,
            .flags = F::TitleRow | F::SpreadsheetEncodingChoice,
            .writer = writes<DifWriter>()},
        {.id = TransferFormat::WKS,
            .title = QStringLiteral("Lotus 1-2-3 worksheet"),
            .filePatterns = QStringLiteral("*.wk1"),
            .moreImportPatterns = QStringLiteral("*.wks"),
            .extension = QStringLiteral("wk1"),
            .importPlace = 60,
            .exportPlace = 100,
            .flags = F::TitleRow | F::OwnCodePage,
            .reader = readsWith(makeWorksheetReader),
            .writer = writesWorksheet(WorksheetWriter::Flavour::Lotus)},
        {.id = TransferFormat::Quattro,
            .title = QStringLiteral("Quattro Pro worksheet"),
            .filePatterns = QStringLiteral("*.wq1"),
            .extension = QStringLiteral("wq1"),
            .importPlace = 70,
            .exportPlace = 110,
            .flags = F::TitleRow | F::OwnCodePage,
            .reader = readsWith(makeWorksheetReader),
            .writer = writesWorksheet(WorksheetWriter::Flavour::Quattro)},
        {.id = TransferFormat::SQL,
            .title = QStringLiteral("SQL script"),
            .filePatterns = QStringLiteral("*.sql"),
            .extension = QStringLiteral("sql"),
            .exportPlace = 120,
            .flags = F::FieldNamesAsTitles,
            .ownChoices = Choices::SqlTable,
            .writer = writes<SqlWriter>()},
        {.id = TransferFormat::XML,
            .title = QStringLiteral("XML file"),
            .filePatterns = QStringLiteral("*.xml"),
            .extension = QStringLiteral("xml"),
            .importPlace = 80,
            .exportPlace = 130,
            .reader = reads<XmlReader>(),
            .writer = writes<XmlWriter>()},
        // Listed for export without a writer, so that the user who looks for it learns why not.
        {.id = TransferFormat::Access,
            .title = QStringLiteral("MS Access database"),
            .filePatterns = QStringLiteral("*.mdb *.accdb"),
            .extension = QStringLiteral("mdb"),
            .importPlace = 90,
            .exportPlace = 140,
            .flags = F::TitleRow,
            .reader = readsWith(makeAccessReader),
            .note
            = QStringLiteral("No program that can write MS Access databases is installed, so Pellwick cannot export "
                             "to this format and writes nothing. Choose \"Excel workbook\" or \"dBase table\" "
                             "instead: MS Access imports both.")},
        {.id = TransferFormat::Clipboard,
            .title = QStringLiteral("Clipboard"),
            .exportPlace = 150,
            .flags = F::NoFile | F::TitleRow,
            .writer = writes<ClipboardWriter>(),
            .note = QStringLiteral("Puts the site records on the clipboard, ready to paste into a spreadsheet or a "
                                   "word processor.")},
        {.id = TransferFormat::RTF,
            .title = QStringLiteral("Rich Text document"),
            .filePatterns = QStringLiteral("*.rtf"),
            .extension = QStringLiteral("rtf"),
            .exportPlace = 160,
            .flags = F::TitleRow,
            .writer = writes<RtfWriter>()},
        {.id = TransferFormat::SPSS,
            .title = QStringLiteral("SPSS data file"),
            .filePatterns = QStringLiteral("*.sav"),
            .extension = QStringLiteral("sav"),
            .exportPlace = 170,
            .writer = writes<SpssWriter>()},
        {.id = TransferFormat::PDF,
            .title = QStringLiteral("PDF document"),
            .filePatterns = QStringLiteral("*.pdf"),
            .extension = QStringLiteral("pdf"),
            .exportPlace = 180,
            .flags = F::TitleRow,
            .ownChoices = Choices::PdfPage,
            .writer = writes<PdfWriter>()},
        {.id = TransferFormat::LDIF,
            .title = QStringLiteral("LDIF file"),
            .filePatterns = QStringLiteral("*.ldif"),
            .extension = QStringLiteral("ldif"),
            .exportPlace = 190,
            .ownChoices = Choices::LdifEntries,
            .writer = writes<LdifWriter>()},
        {.id = TransferFormat::Database,
            .title = QStringLiteral("Database connection"),
            .importPlace = 110,
            .flags = F::NoFile,
            .ownChoices = Choices::Connection,
            .reader = reads<DatabaseReader>()},
    };
}

// Gives null when the format has no descriptor or its descriptor has no reader; the file name
// reaches the factory, though only the spreadsheet factory reads it.
std::unique_ptr<SourceReader> makeSourceReader(TransferFormat format, const QString &fileName)
{
    const FormatDescriptor *found = TransferFormats::find(format);
    return found && found->reader ? found->reader(fileName) : nullptr;
}

std::unique_ptr<TargetWriter> makeTargetWriter(TransferFormat format)
{
    // Null for an unknown format or one listed without a writer, as the two database entries are;
    // each call builds a new writer.
    const FormatDescriptor *found = TransferFormats::find(format);
    return found && found->writer ? found->writer() : nullptr;
}
