#pragma once

#include <QList>
#include <QString>

// The file formats the register moves in and out through. One list for both directions, in the
// order the import and export wizards offer them; each direction offers its own subset.
enum class TransferFormat {
    Paradox,   // Paradox table (.db, memos in .mb)
    DBase,     // dBase table (.dbf, memos in .dbt or .fpt)
    Text,      // delimited or fixed-width text
    HTML,      // HTML page
    XLS,       // Excel spreadsheet (.xls, .xlsx on import)
    Excel,     // Excel workbook, written as .xlsx
    Word,      // Word document (.docx; .doc through an installed office suite)
    SYLK,      // SYLK file (.slk)
    DIF,       // DIF file (.dif)
    WKS,       // Lotus 1-2-3 worksheet (.wk1, .wks)
    Quattro,   // Quattro Pro worksheet (.wq1)
    SQL,       // SQL script (.sql)
    XML,       // XML file
    Access,    // MS Access database (.mdb, .accdb)
    Clipboard, // the clipboard (export only)
    RTF,       // Rich Text document (.rtf)
    SPSS,      // SPSS data file (.sav)
    PDF,       // PDF document (.pdf)
    LDIF,      // LDIF file (.ldif)
    Database,  // a database reached through a connection (import only)
};

namespace TransferFormats {

// The eleven import sources and the nineteen export targets, in the wizards' order.
QList<TransferFormat> importFormats();
QList<TransferFormat> exportFormats();

// What the wizards call a format, e.g. "Excel spreadsheet".
QString title(TransferFormat format);
// The file name patterns a file dialog offers for a format, e.g. "*.xls *.xlsx".
QString filePatterns(TransferFormat format, bool forImport);
// The extension an export target takes by default, without the dot, e.g. "xls"; empty for the
// clipboard.
QString exportExtension(TransferFormat format);

} // namespace TransferFormats
