#include "SourceReader.h"
#include "TargetWriter.h"

#include "DatabaseReader.h"
#include "DocxReader.h"
#include "HtmlReader.h"
#include "TextReader.h"
#include "XlsxReader.h"
#include "XmlReader.h"
#include "ZipArchive.h"

#if __has_include("XlsReader.h")
#include "XlsReader.h"
#define PELLWICK_HAS_XLS_READER 1
#endif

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
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

std::unique_ptr<SourceReader> makeSpreadsheetReader(const QString &fileName)
{
    const bool named = QFileInfo(fileName).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    if (ZipArchive::hasZipSignature(fileName) || (named && !isOleFile(fileName)))
        return std::make_unique<XlsxReader>();
#ifdef PELLWICK_HAS_XLS_READER
    return makeXlsReader();
#else
    // The reader of the older binary workbooks is joined here when it is built.
    return nullptr;
#endif
}

} // namespace

std::unique_ptr<SourceReader> makeSourceReader(TransferFormat format, const QString &fileName)
{
    switch (format) {
    case TransferFormat::Text:
        return std::make_unique<TextReader>();
    case TransferFormat::HTML:
        return std::make_unique<HtmlReader>();
    case TransferFormat::XML:
        return std::make_unique<XmlReader>();
    case TransferFormat::Database:
        return std::make_unique<DatabaseReader>();
    case TransferFormat::Word:
        return std::make_unique<DocxReader>();
    case TransferFormat::XLS:
        return makeSpreadsheetReader(fileName);
    default:
        return nullptr;
    }
}

std::unique_ptr<TargetWriter> makeTargetWriter(TransferFormat format)
{
    switch (format) {
    default:
        return nullptr;
    }
}
