#pragma once

#include "FormatError.h"
#include "TextDelimiters.h"
#include "TransferFormat.h"

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QVariant>

#include <memory>

// One column of an export, as the register's field gives it.
struct ExportColumn
{
    enum class Kind { Text, Memo, Integer, Date };

    QString field; // the field's name
    QString title; // the field's current caption: its name, or the import caption
    Kind kind = Kind::Text;
    int size = 0; // longest text of a Text column, in characters (0 for the others)
};

// The settings of one export, as the export wizard gathers them.
struct TargetOptions
{
    QString fileName; // the final target; unused for the clipboard
    QList<ExportColumn> columns;
    bool addTitle = true;
    // The label of the program that wrote the file, where a format has a field for it.
    QString generator = QStringLiteral("SMExport 4.40");

    // Text output.
    bool fixedWidth = false;
    QChar delimiter = QChar(TextDelimiters::Default);
    QChar qualifier = QLatin1Char('"'); // null: none
    QByteArray recordSeparator = "\r\n";
    // "UTF-8" or "windows-1252"; a value the second cannot hold stops the export with its name.
    QByteArray encoding = "UTF-8";
    // The same for SYLK and DIF, which spreadsheet programs read in the Windows code page.
    QByteArray spreadsheetEncoding = "windows-1252";
    // A character the format's code page cannot hold is written as '?' instead of stopping the
    // export, and the values changed are counted in the writer's notice().
    bool replaceUnencodable = false;
    // A delimited value starting with = + - @ (or a tab or CR) is prefixed with ' so that a
    // spreadsheet opening the file shows it instead of running it as a formula.
    bool neutraliseFormulas = true;

    // LDIF: the entries' parent.
    QString ldifBaseDn = QStringLiteral("dc=example,dc=com");
    // SQL: the table the script creates.
    QString sqlTableName = QStringLiteral("LinkCheck");

    // PDF: the paper and which way round it lies. Across the page the register's eleven columns
    // keep most values on one line.
    QPageSize::PageSizeId pdfPageSize = QPageSize::A4;
    QPageLayout::Orientation pdfOrientation = QPageLayout::Landscape;
};

// Writes the rows of one export. Values come as the register holds them: QString for text
// (null or empty for none), int for numbers, QDate for dates (null for none). A writer never
// shows a dialog and never touches the register.
//
// Nothing is visible at the target until finish() succeeds: a writer works on a temporary file
// in the target's folder (StagedFile) and renames it at the end, and removes it on any failure
// or when it is destroyed before finish().
class TargetWriter
{
public:
    virtual ~TargetWriter() = default;

    // Prepares the target and writes the title row when options.addTitle.
    virtual bool begin(const TargetOptions &options) = 0;
    virtual bool writeRow(const QVariantList &values) = 0;
    // Completes the file and moves it into place.
    virtual bool finish() = 0;

    const FormatError &error() const { return m_error; }
    // What the user should know about a finished export that still succeeded (values cut to a
    // format's limit, a different file type written than asked for); empty when nothing.
    const QString &notice() const { return m_notice; }

protected:
    bool fail(FormatError::Kind kind, const QString &fileName, const QString &what)
    {
        m_error = FormatError::make(kind, fileName, what);
        return false;
    }
    FormatError m_error;
    QString m_notice;
};

// The writer of an export format; null for a format that is not offered for export.
std::unique_ptr<TargetWriter> makeTargetWriter(TransferFormat format);
