#include "SourceReader.h"
#include "TargetWriter.h"

#include "DatabaseReader.h"
#include "HtmlReader.h"
#include "TextReader.h"
#include "XmlReader.h"

// Each format's reader and writer is made here, so that the wizards need know no format by name.
// A format listed for a direction but without its reader or writer yet gives null, which the
// wizards report as not available.

std::unique_ptr<SourceReader> makeSourceReader(TransferFormat format, const QString &fileName)
{
    Q_UNUSED(fileName);
    switch (format) {
    case TransferFormat::Text:
        return std::make_unique<TextReader>();
    case TransferFormat::HTML:
        return std::make_unique<HtmlReader>();
    case TransferFormat::XML:
        return std::make_unique<XmlReader>();
    case TransferFormat::Database:
        return std::make_unique<DatabaseReader>();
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
