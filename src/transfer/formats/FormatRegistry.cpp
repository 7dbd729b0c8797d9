#include "SourceReader.h"
#include "TargetWriter.h"
#include "SpssWriter.h"
#include "WorksheetWriter.h"
#include "ExcelSpreadsheetWriter.h"
#include "WordDocumentWriter.h"
#include "ExcelWorkbookWriter.h"
#include "DBaseWriter.h"

// Each format's reader and writer is made here, so that the wizards need know no format by name.
// A format listed for a direction but without its reader or writer yet gives null, which the
// wizards report as not available.

std::unique_ptr<SourceReader> makeSourceReader(TransferFormat format, const QString &fileName)
{
    Q_UNUSED(fileName);
    switch (format) {
    default:
        return nullptr;
    }
}

std::unique_ptr<TargetWriter> makeTargetWriter(TransferFormat format)
{
    switch (format) {
    case TransferFormat::SPSS:
        return std::make_unique<SpssWriter>();
    case TransferFormat::WKS:
        return std::make_unique<WorksheetWriter>(WorksheetWriter::Flavour::Lotus);
    case TransferFormat::Quattro:
        return std::make_unique<WorksheetWriter>(WorksheetWriter::Flavour::Quattro);
    case TransferFormat::XLS:
        return std::make_unique<ExcelSpreadsheetWriter>();
    case TransferFormat::Word:
        return std::make_unique<WordDocumentWriter>();
    case TransferFormat::Excel:
        return std::make_unique<ExcelWorkbookWriter>();
    case TransferFormat::DBase:
        return std::make_unique<DBaseWriter>();
    default:
        return nullptr;
    }
}
