#include "AccessReader.h"
#include "DbfReader.h"
#include "ParadoxReader.h"
#include "SourceReader.h"
#include "TargetWriter.h"
#include "WorksheetReader.h"
#include "XlsReader.h"

#include <QFile>

// Each format's reader and writer is made here, so that the wizards need know no format by name.
// A format listed for a direction but without its reader or writer yet gives null, which the
// wizards report as not available.

namespace {

// .xlsx workbooks are zip archives; whatever their extension says, their first bytes tell.
bool startsAsZip(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("PK\x03\x04");
}

} // namespace

std::unique_ptr<SourceReader> makeSourceReader(TransferFormat format, const QString &fileName)
{
    switch (format) {
    case TransferFormat::Paradox:
        return makeParadoxReader();
    case TransferFormat::DBase:
        return std::make_unique<DbfReader>();
    case TransferFormat::XLS:
        if (startsAsZip(fileName)) {
            // The .xlsx reader (XlsxReader.h, makeXlsxReader()) is not on this branch yet; until
            // it is, a zip workbook goes to the .xls reader, which refuses it with a clear message.
            return makeXlsReader();
        }
        return makeXlsReader();
    case TransferFormat::WKS:
    case TransferFormat::Quattro:
        return makeWorksheetReader();
    case TransferFormat::Access:
        return makeAccessReader();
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
