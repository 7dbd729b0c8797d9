#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class SourceReader;
class TargetWriter;
namespace FieldNames {
struct Rules;
}

// The file formats the register moves in and out through, by the names the program's own code
// uses for them. Everything else about a format (its title, files, choices, reader and writer)
// is said once, in its FormatDescriptor.
enum class TransferFormat : int {
    Paradox, // Paradox table (.db, memos in .mb)
    DBase, // dBase table (.dbf, memos in .dbt or .fpt)
    Text, // delimited or fixed-width text
    HTML, // HTML page
    XLS, // Excel spreadsheet (.xls, .xlsx on import)
    Excel, // Excel workbook, written as .xlsx
    Word, // Word document (.docx; .doc through an installed office suite)
    SYLK, // SYLK file (.slk)
    DIF, // DIF file (.dif)
    WKS, // Lotus 1-2-3 worksheet (.wk1, .wks)
    Quattro, // Quattro Pro worksheet (.wq1)
    SQL, // SQL script (.sql)
    XML, // XML file
    Access, // MS Access database (.mdb, .accdb)
    Clipboard, // the clipboard (export only)
    RTF, // Rich Text document (.rtf)
    SPSS, // SPSS data file (.sav)
    PDF, // PDF document (.pdf)
    LDIF, // LDIF file (.ldif)
    Database, // a database reached through a connection (import only)
};

// One format as the wizards offer it and the runs read or write it. Every member has a default, so
// that a descriptor names only what its format has.
struct FormatDescriptor
{
    enum Flag : unsigned {
        // Not a file: the clipboard, a database reached through a connection. The wizards ask
        // for no file name.
        NoFile = 1u << 0,
        // An export may start with a row of column titles; the other formats name their fields
        // in a structure of their own.
        TitleRow = 1u << 1,
        // An export is plain text in the character set the user chooses for text files...
        TextEncodingChoice = 1u << 2,
        // ... or in the one chosen for spreadsheet files, which spreadsheet programs read in the
        // Windows code page; one that cannot hold every character offers to write '?' instead.
        SpreadsheetEncodingChoice = 1u << 3,
        // An export is written in a code page of the format's own, so the user may have
        // characters it cannot hold written as '?'.
        OwnCodePage = 1u << 4,
        // An export names its fields after the column titles, which other programs and the
        // import read back: the titles are the fields' own names, not their captions.
        FieldNamesAsTitles = 1u << 5,
        // An import source names its own character set, which the user may override.
        TableEncodingChoice = 1u << 6,
    };

    // Choices of the format's own, which the wizards ask for on a page or in a group of their own.
    enum class OwnChoices {
        None,
        TextLayout, // delimiters, qualifier, record separator, fixed widths
        Connection, // where a database is reached and what is read from it
        LdifEntries, // the entries' parent
        SqlTable, // the table a script creates
        PdfPage, // the paper and its orientation
    };

    TransferFormat id = TransferFormat::Text;
    // What the wizards call the format, e.g. "Excel spreadsheet". Named sets of settings store a
    // format by its title, so it stays the same from version to version.
    QString title{};
    // The file name patterns the file dialogs offer, e.g. "*.xls"; the export's extension is one
    // of them. Empty for a format that is not a file.
    QString filePatterns{};
    // Patterns the import takes beside those, e.g. "*.xlsx" for the Excel spreadsheet.
    QString moreImportPatterns{};
    // The extension an export takes by default, without the dot; empty when it is not a file.
    QString extension{};
    // Where each wizard lists the format: ascending, 0 where it is not offered. Spaced out, so
    // that a format can be put between two others.
    int importPlace = 0;
    int exportPlace = 0;
    unsigned flags = 0;
    OwnChoices ownChoices = OwnChoices::None;
    // The reader of an import source. It may look into the file to choose among readers (an
    // .xlsx named .xls); the name is empty when only asked whether there is a reader at all.
    std::function<std::unique_ptr<SourceReader>(const QString &fileName)> reader{};
    // The writer of an export. A format offered for export without one is never available, and
    // its note says why.
    std::function<std::unique_ptr<TargetWriter>()> writer{};
    // How the format's tables name their fields, where names are short and limited (dBase,
    // Paradox): the import matches titles cut down by these rules too.
    FieldNames::Rules (*fieldNameRules)() = nullptr;
    // What the export wizard says under the list when the format is picked; empty for nothing.
    QString note{};

    bool has(Flag flag) const { return (flags & flag) != 0; }
};

namespace TransferFormats {

// The descriptor of a format; null for an id no descriptor has.
const FormatDescriptor *find(TransferFormat format);
// The same, for an id that has one.
const FormatDescriptor &descriptor(TransferFormat format);
// Adds a format to those the wizards offer, or replaces the one with the same id. Done before
// any wizard or run asks for the formats: the table is not guarded against being read meanwhile.
void add(FormatDescriptor format);

// The import sources and the export targets, in the wizards' order.
QList<TransferFormat> importFormats();
QList<TransferFormat> exportFormats();

// What the wizards call a format, e.g. "Excel spreadsheet".
QString title(TransferFormat format);
// The file name patterns a file dialog offers for a format, e.g. "*.xls *.xlsx".
QString filePatterns(TransferFormat format, bool forImport);
// The extension an export target takes by default, without the dot, e.g. "xls"; empty for the
// clipboard.
QString exportExtension(TransferFormat format);

// The formats the program is built with: the one place a format is added (FormatRegistry.cpp).
QList<FormatDescriptor> builtInFormats();

} // namespace TransferFormats
