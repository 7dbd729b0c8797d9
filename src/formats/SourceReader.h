#pragma once

#include "FormatError.h"
#include "TransferFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// How a text source is laid out. The wizard shows every choice; the reader only follows them.
struct TextLayout
{
    enum class Kind { Delimited, FixedWidth };
    enum class RecordSeparator { CrLf, Lf, Cr, Any };

    Kind kind = Kind::Delimited;
    QChar delimiter = QLatin1Char(',');
    QChar qualifier = QLatin1Char('"'); // null: values are never qualified
    RecordSeparator recordSeparator = RecordSeparator::CrLf;
    // Fixed width: the character positions at which a new field begins, ascending, after 0.
    QList<int> breaks;
    // The character set, as QStringConverter or ICU names it ("UTF-8", "windows-1252", ...);
    // empty: detected (byte-order mark, valid UTF-8, else Windows-1252).
    QByteArray encoding;
};

// Where a database source is reached (the connection page of the import wizard).
struct DatabaseConnection
{
    QString driver; // a Qt SQL driver name: "QSQLITE", "QPSQL", "QMYSQL", "QODBC"
    QString host;
    int port = 0; // 0: the driver's own
    QString database; // name, file or ODBC data source
    QString user;
    QString password; // never saved with wizard settings
    QString query; // a SELECT statement; empty: the whole of `table`
};

// What the import wizard tells a reader about the source it opens.
struct SourceOptions
{
    QString fileName;
    // Sheet, table or table of a page to read, by one of the names tableNames() gave; empty:
    // the first.
    QString table;
    // The row titles come from (1-based, inside the rows read); 0: the source has no title row
    // and its columns are mapped by position. Readers of formats that always carry titles
    // (tables, databases) ignore it.
    int titleRow = 1;
    // Rows read, 1-based and counted after the title row; lastRow 0 reads to the end.
    int firstRow = 1;
    int lastRow = 0;
    TextLayout text;
    DatabaseConnection connection;
    // The character set of a table whose file names one (dBase), when the user overrides it.
    QByteArray encoding;
};

// Reads the rows of one source as text: column titles first, then rows of values in column
// order. A reader never shows a dialog and never touches the register.
//
// Every reader caps what it reads (see MaxSourceBytes) and reports a damaged, truncated or
// foreign file through error() instead of crashing or looping.
class SourceReader
{
public:
    virtual ~SourceReader() = default;

    // Opens the source and reads what is needed to list its tables and columns. False with
    // error() set when it cannot be read.
    virtual bool open(const SourceOptions &options) = 0;
    // The tables a source holds when it may hold several (sheets of a workbook, tables of a page
    // or database). Empty when it holds one.
    virtual QStringList tableNames() const { return {}; }
    // The titles of the columns of the table read; when the source has no title row, generated
    // titles ("Column 1", ...) and hasTitles() false.
    virtual QStringList columnTitles() const = 0;
    virtual bool hasTitles() const { return true; }
    // The field names of the columns, where a source keeps them beside different titles
    // (Pellwick's own XML, whose titles are import captions); the import matches these as well
    // as the titles. Otherwise the titles themselves.
    virtual QStringList columnNames() const { return columnTitles(); }
    // The next row into `values` (one per column, missing cells as empty strings). False at
    // the end of the rows, or on a failure, which error() then tells.
    virtual bool readRow(QStringList &values) = 0;

    // The character set the reader decodes the source's text in, where the source names or the
    // reader detected one (dBase); empty where the reader has no such choice.
    virtual QByteArray textEncoding() const { return {}; }
    const FormatError &error() const { return m_error; }
    // What the reader passed over without failing (a damaged memo read as empty, a missing memo
    // file), each said once, naming the file; the wizard shows them after the run.
    const QStringList &notes() const { return m_notes; }

protected:
    bool fail(FormatError::Kind kind, const QString &fileName, const QString &what)
    {
        m_error = FormatError::make(kind, fileName, what);
        return false;
    }
    void note(const QString &fileName, const QString &what)
    {
        const QString text = FormatError::make(FormatError::Kind::Malformed, fileName, what).message;
        if (!m_notes.contains(text))
            m_notes.append(text);
    }
    FormatError m_error;
    QStringList m_notes;
};

// Nothing an import reads may hold more than this in memory at once.
inline constexpr qint64 MaxSourceBytes = 512LL * 1024 * 1024;

// The reader of an import format; null for a format that is not offered for import.
std::unique_ptr<SourceReader> makeSourceReader(TransferFormat format, const QString &fileName = {});
