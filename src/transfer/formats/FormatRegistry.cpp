#include "SourceReader.h"
#include "TargetWriter.h"

#include "ClipboardWriter.h"
#include "DifWriter.h"
#include "HtmlWriter.h"
#include "LdifWriter.h"
#include "PdfWriter.h"
#include "RtfWriter.h"
#include "SqlWriter.h"
#include "SylkWriter.h"
#include "TextWriter.h"
#include "XmlWriter.h"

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
    default:
        return nullptr;
    }
}
