#include "SourceReader.h"
#include "TargetWriter.h"

#include "AccessReader.h"
#include "ClipboardWriter.h"
#include "DatabaseReader.h"
#include "DBaseWriter.h"
#include "DbfReader.h"
#include "DifWriter.h"
#include "DocxReader.h"
#include "ExcelSpreadsheetWriter.h"
#include "ExcelWorkbookWriter.h"
#include "HtmlReader.h"
#include "HtmlWriter.h"
#include "LdifWriter.h"
#include "ParadoxReader.h"
#include "ParadoxWriter.h"
#include "PdfWriter.h"
#include "RtfWriter.h"
#include "SpssWriter.h"
#include "SqlWriter.h"
#include "SylkWriter.h"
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

// Each format's reader and writer is made here, so that the wizards need know no format by name.
// A format listed for a direction but without its reader or writer yet gives null, which the
// wizards report as not available.

namespace {

// An Excel spreadsheet is a 2007-and-later workbook when it is a zip file, or when it is named
// .xlsx and is not an older binary workbook (so that a damaged .xlsx file is reported as such);
// everything else goes to the reader of the older binary workbooks.
bool isOleFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

std::unique_ptr<SourceReader> makeSpreadsheetReader(const QString &fileName)
{
    const bool named = QFileInfo(fileName).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    if (ZipArchive::hasZipSignature(fileName) || (named && !isOleFile(fileName)))
        return std::make_unique<XlsxReader>();
    return makeXlsReader();
}

} // namespace

std::unique_ptr<SourceReader> makeSourceReader(TransferFormat format, const QString &fileName)
{
    switch (format) {
    case TransferFormat::Paradox:
        return makeParadoxReader();
    case TransferFormat::DBase:
        return std::make_unique<DbfReader>();
    case TransferFormat::Text:
        return std::make_unique<TextReader>();
    case TransferFormat::HTML:
        return std::make_unique<HtmlReader>();
    case TransferFormat::XLS:
        return makeSpreadsheetReader(fileName);
    case TransferFormat::WKS:
    case TransferFormat::Quattro:
        return makeWorksheetReader();
    case TransferFormat::XML:
        return std::make_unique<XmlReader>();
    case TransferFormat::Access:
        return makeAccessReader();
    case TransferFormat::Word:
        return std::make_unique<DocxReader>();
    case TransferFormat::Database:
        return std::make_unique<DatabaseReader>();
    default:
        return nullptr;
    }
}

std::unique_ptr<TargetWriter> makeTargetWriter(TransferFormat format)
{
    switch (format) {
    case TransferFormat::Paradox:
        return std::make_unique<ParadoxWriter>();
    case TransferFormat::DBase:
        return std::make_unique<DBaseWriter>();
    case TransferFormat::XLS:
        return std::make_unique<ExcelSpreadsheetWriter>();
    case TransferFormat::Excel:
        return std::make_unique<ExcelWorkbookWriter>();
    case TransferFormat::Word:
        return std::make_unique<WordDocumentWriter>();
    case TransferFormat::Text:
        return std::make_unique<TextWriter>();
    case TransferFormat::HTML:
        return std::make_unique<HtmlWriter>();
    case TransferFormat::SYLK:
        return std::make_unique<SylkWriter>();
    case TransferFormat::DIF:
        return std::make_unique<DifWriter>();
    case TransferFormat::SQL:
        return std::make_unique<SqlWriter>();
    case TransferFormat::XML:
        return std::make_unique<XmlWriter>();
    case TransferFormat::Clipboard:
        return std::make_unique<ClipboardWriter>();
    case TransferFormat::RTF:
        return std::make_unique<RtfWriter>();
    case TransferFormat::PDF:
        return std::make_unique<PdfWriter>();
    case TransferFormat::LDIF:
        return std::make_unique<LdifWriter>();
    case TransferFormat::WKS:
        return std::make_unique<WorksheetWriter>(WorksheetWriter::Flavour::Lotus);
    case TransferFormat::Quattro:
        return std::make_unique<WorksheetWriter>(WorksheetWriter::Flavour::Quattro);
    case TransferFormat::SPSS:
        return std::make_unique<SpssWriter>();
    default:
        return nullptr;
    }
}
