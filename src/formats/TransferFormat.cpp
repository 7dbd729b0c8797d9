#include "TransferFormat.h"

namespace TransferFormats {

QList<TransferFormat> importFormats()
{
    using F = TransferFormat;
    return {F::Paradox, F::DBase, F::Text, F::HTML, F::XLS, F::WKS, F::Quattro, F::XML, F::Access, F::Word, F::Database};
}

QList<TransferFormat> exportFormats()
{
    using F = TransferFormat;
    return {F::Paradox, F::DBase, F::Text,    F::HTML, F::XLS,    F::Excel,     F::Word,
            F::SYLK,    F::DIF,   F::WKS,     F::Quattro, F::SQL, F::XML,       F::Access,
            F::Clipboard, F::RTF, F::SPSS,    F::PDF,  F::LDIF};
}

QString title(TransferFormat format)
{
    switch (format) {
    case TransferFormat::Paradox: return QStringLiteral("Paradox table");
    case TransferFormat::DBase: return QStringLiteral("dBase table");
    case TransferFormat::Text: return QStringLiteral("Text file");
    case TransferFormat::HTML: return QStringLiteral("HTML file");
    case TransferFormat::XLS: return QStringLiteral("Excel spreadsheet");
    case TransferFormat::Excel: return QStringLiteral("Excel workbook");
    case TransferFormat::Word: return QStringLiteral("Word document");
    case TransferFormat::SYLK: return QStringLiteral("SYLK file");
    case TransferFormat::DIF: return QStringLiteral("DIF file");
    case TransferFormat::WKS: return QStringLiteral("Lotus 1-2-3 worksheet");
    case TransferFormat::Quattro: return QStringLiteral("Quattro Pro worksheet");
    case TransferFormat::SQL: return QStringLiteral("SQL script");
    case TransferFormat::XML: return QStringLiteral("XML file");
    case TransferFormat::Access: return QStringLiteral("MS Access database");
    case TransferFormat::Clipboard: return QStringLiteral("Clipboard");
    case TransferFormat::RTF: return QStringLiteral("Rich Text document");
    case TransferFormat::SPSS: return QStringLiteral("SPSS data file");
    case TransferFormat::PDF: return QStringLiteral("PDF document");
    case TransferFormat::LDIF: return QStringLiteral("LDIF file");
    case TransferFormat::Database: return QStringLiteral("Database connection");
    }
    return {};
}

QString filePatterns(TransferFormat format, bool forImport)
{
    switch (format) {
    case TransferFormat::Paradox: return QStringLiteral("*.db");
    case TransferFormat::DBase: return QStringLiteral("*.dbf");
    case TransferFormat::Text: return forImport ? QStringLiteral("*.txt *.csv *.tab *.prn") : QStringLiteral("*.txt");
    case TransferFormat::HTML: return QStringLiteral("*.htm *.html");
    case TransferFormat::XLS: return forImport ? QStringLiteral("*.xls *.xlsx") : QStringLiteral("*.xls");
    case TransferFormat::Excel: return QStringLiteral("*.xlsx");
    case TransferFormat::Word: return forImport ? QStringLiteral("*.docx *.doc") : QStringLiteral("*.docx *.doc");
    case TransferFormat::SYLK: return QStringLiteral("*.slk");
    case TransferFormat::DIF: return QStringLiteral("*.dif");
    case TransferFormat::WKS: return forImport ? QStringLiteral("*.wk1 *.wks") : QStringLiteral("*.wk1");
    case TransferFormat::Quattro: return QStringLiteral("*.wq1");
    case TransferFormat::SQL: return QStringLiteral("*.sql");
    case TransferFormat::XML: return QStringLiteral("*.xml");
    case TransferFormat::Access: return QStringLiteral("*.mdb *.accdb");
    case TransferFormat::RTF: return QStringLiteral("*.rtf");
    case TransferFormat::SPSS: return QStringLiteral("*.sav");
    case TransferFormat::PDF: return QStringLiteral("*.pdf");
    case TransferFormat::LDIF: return QStringLiteral("*.ldif");
    case TransferFormat::Clipboard:
    case TransferFormat::Database: return {};
    }
    return {};
}

QString exportExtension(TransferFormat format)
{
    switch (format) {
    case TransferFormat::Paradox: return QStringLiteral("db");
    case TransferFormat::DBase: return QStringLiteral("dbf");
    case TransferFormat::Text: return QStringLiteral("txt");
    case TransferFormat::HTML: return QStringLiteral("htm");
    case TransferFormat::XLS: return QStringLiteral("xls");
    case TransferFormat::Excel: return QStringLiteral("xlsx");
    case TransferFormat::Word: return QStringLiteral("docx");
    case TransferFormat::SYLK: return QStringLiteral("slk");
    case TransferFormat::DIF: return QStringLiteral("dif");
    case TransferFormat::WKS: return QStringLiteral("wk1");
    case TransferFormat::Quattro: return QStringLiteral("wq1");
    case TransferFormat::SQL: return QStringLiteral("sql");
    case TransferFormat::XML: return QStringLiteral("xml");
    case TransferFormat::Access: return QStringLiteral("mdb");
    case TransferFormat::RTF: return QStringLiteral("rtf");
    case TransferFormat::SPSS: return QStringLiteral("sav");
    case TransferFormat::PDF: return QStringLiteral("pdf");
    case TransferFormat::LDIF: return QStringLiteral("ldif");
    case TransferFormat::Clipboard:
    case TransferFormat::Database: return {};
    }
    return {};
}

} // namespace TransferFormats
