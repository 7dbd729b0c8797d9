/*
 * Reads a DOS-era Lotus 1-2-3, Symphony or Quattro Pro worksheet into the row interface of
 * SheetReader. open first checks the file and walks its records itself, then lets libwps confirm
 * that the file is a spreadsheet and parse it into m_cells. It then picks a sheet by name, or the
 * first sheet when none is named, and passes that sheet's size to startSheet. cellText later
 * serves cells from that sheet through m_sheet, which points into m_cells, so each open clears
 * both before anything else.
 */
#include "WorksheetReader.h"

#include "SheetReader.h"
#include "SourceRows.h"
#include "WorksheetCells.h"

#include <QFile>
#include <QtEndian>

#include <librevenge-stream/librevenge-stream.h>
#include <libwps/libwps.h>

namespace {

using Kind = FormatError::Kind;

constexpr quint16 BofRecord = 0x0000;
constexpr quint16 EofRecord = 0x0001;

// The versions the first record of a DOS-era worksheet names.
bool isKnownVersion(quint16 version)
{
    switch (version) {
    case 0x0404: // 1-2-3 release 1 (.wks), also Works
    case 0x0405: // Symphony
    case 0x0406: // 1-2-3 release 2 (.wk1)
    case 0x5120: // Quattro Pro for DOS (.wq1)
    case 0x5121: // Quattro Pro for DOS (.wq2)
        return true;
    default:
        return false;
    }
}

// The worksheet's records, walked before the parser sees them: each record's length must stay
// inside the file and the file must end with its end record, so that a cut or damaged file is
// refused here rather than inside the parser.
bool checkRecords(const QString &fileName, FormatError &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = FormatError::make(Kind::CannotOpen, fileName, file.errorString());
        return false;
    }
    const qint64 size = file.size();
    const QByteArray first = file.read(6);
    const auto *bytes = reinterpret_cast<const uchar *>(first.constData());
    // The first record must be the begin record with a 2-byte body naming a known version: 2 bytes
    // of opcode, 2 of length and 2 of version, 6 in all.
    if (first.size() < 6 || qFromLittleEndian<quint16>(bytes) != BofRecord || qFromLittleEndian<quint16>(bytes + 2) != 2
        || !isKnownVersion(qFromLittleEndian<quint16>(bytes + 4))) {
        // Truncated is reported only for a file shorter than 6 bytes that starts with two zero
        // bytes. For example, the 4 bytes 00 00 02 00 give Truncated, while a 3-byte text file
        // gives Malformed.
        error = FormatError::make(
            first.size() < 6 && first.startsWith(QByteArray(2, '\0')) ? Kind::Truncated : Kind::Malformed, fileName,
            QStringLiteral("this is not a Lotus 1-2-3 or Quattro Pro worksheet"));
        return false;
    }
    qint64 position = 6;
    // Each record is a 2-byte opcode and a 2-byte length, followed by that many bytes. A record at
    // position 6 with length 10 moves the walk to 20. Bytes after the end record are never looked
    // at.
    while (position + 4 <= size) {
        file.seek(position);
        const QByteArray head = file.read(4);
        const auto *h = reinterpret_cast<const uchar *>(head.constData());
        const quint16 opcode = qFromLittleEndian<quint16>(h);
        const quint16 length = qFromLittleEndian<quint16>(h + 2);
        // A header that fits but a body that runs past the file ends the walk, and the file is
        // reported as truncated.
        if (position + 4 + length > size)
            break;
        if (opcode == EofRecord)
            return true;
        position += 4 + length;
    }
    error = FormatError::make(Kind::Truncated, fileName, QStringLiteral("the worksheet ends before its end record"));
    return false;
}

// Matches codec names without regard to case and gives the library's code page names. For example,
// "Windows-1250" becomes "CP1250" and "IBM852" becomes "CP852". Any other name is passed on in
// upper case.
QByteArray libraryEncoding(const QByteArray &codec)
{
    const QByteArray name = codec.toLower();
    if (name == "windows-1252" || name == "cp1252")
        return "CP1252";
    if (name == "ibm437" || name == "cp437")
        return "CP437";
    if (name == "ibm850" || name == "cp850")
        return "CP850";
    if (name.startsWith("windows-"))
        return "CP" + name.mid(8);
    if (name.startsWith("ibm"))
        return "CP" + name.mid(3);
    return codec.toUpper();
}

class WorksheetReader : public SheetReader
{
public:
    bool open(const SourceOptions &options) override;
    QStringList tableNames() const override;

protected:
    QString cellText(int row, int column) override;

private:
    QString m_fileName;
    WorksheetCells m_cells;
    const WorksheetCells::Sheet *m_sheet = nullptr;
};

bool WorksheetReader::open(const SourceOptions &options)
{
    m_fileName = options.fileName;
    // Everything is reset first, so that a failed reopen leaves no pointer into the cells of an
    // earlier file.
    m_error = {};
    m_sheet = nullptr;
    m_cells = WorksheetCells();
    if (!SourceRows::checkFile(m_fileName, m_error) || !checkRecords(m_fileName, m_error))
        return false;

    librevenge::RVNGFileStream input(QFile::encodeName(m_fileName).constData());
    libwps::WPSKind kind = libwps::WPS_TEXT;
    libwps::WPSCreator creator = libwps::WPS_MSWORKS;
    bool needsEncoding = false;
    const libwps::WPSConfidence confidence
        = libwps::WPSDocument::isFileFormatSupported(&input, kind, creator, needsEncoding);
    if (confidence == libwps::WPS_CONFIDENCE_SUPPORTED_ENCRYPTION)
        return fail(Kind::Unsupported, m_fileName, QStringLiteral("the worksheet is protected by a password"));
    // Only the library's highest confidence combined with the spreadsheet kind is accepted, so a
    // text document the library also knows is refused.
    if (confidence != libwps::WPS_CONFIDENCE_EXCELLENT || kind != libwps::WPS_SPREADSHEET)
        return fail(Kind::Malformed, m_fileName, QStringLiteral("this is not a Lotus 1-2-3 or Quattro Pro worksheet"));

    const QByteArray encoding = options.encoding.isEmpty() ? QByteArray() : libraryEncoding(options.encoding);
    // Detection read from the same stream, so it is rewound to let parsing start at the first
    // record.
    input.seek(0, librevenge::RVNG_SEEK_SET);
    const libwps::WPSResult result = libwps::WPSDocument::parse(&input, &m_cells, "", encoding.constData());
    if (result == libwps::WPS_ENCRYPTION_ERROR)
        return fail(Kind::Unsupported, m_fileName, QStringLiteral("the worksheet is protected by a password"));
    if (result != libwps::WPS_OK)
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the worksheet is damaged"));
    if (m_cells.sheets().isEmpty())
        return fail(Kind::Empty, m_fileName, QStringLiteral("the worksheet holds no sheet"));

    // When no table is named, index 0 picks the first sheet. A one-sheet worksheet has an empty
    // tableNames, so any name given for it fails here.
    qsizetype index = 0;
    if (!options.table.isEmpty()) {
        index = tableNames().indexOf(options.table);
        if (index < 0)
            return fail(Kind::Malformed, m_fileName,
                QStringLiteral("the worksheet has no sheet named \"%1\"").arg(options.table));
    }
    // Points into m_cells, and stays valid until the next open resets m_cells.
    m_sheet = &m_cells.sheets()[index];
    if (m_sheet->rows.isEmpty())
        return fail(Kind::Empty, m_fileName, QStringLiteral("the sheet \"%1\" is empty").arg(m_sheet->name));
    // startSheet can set m_error, which is why the result is read from m_error rather than
    // returned as true.
    startSheet(options, int(m_sheet->rows.size()), m_sheet->columnCount);
    return !m_error;
}

// Names are listed only when there is more than one sheet; a single sheet gives an empty list.
QStringList WorksheetReader::tableNames() const
{
    QStringList names;
    if (m_cells.sheets().size() > 1)
        for (const WorksheetCells::Sheet &sheet : m_cells.sheets())
            names.append(sheet.name);
    return names;
}

QString WorksheetReader::cellText(int row, int column)
{
    // A row past the end, or a cell past the end of a shorter row, reads as empty text.
    if (!m_sheet || row >= m_sheet->rows.size())
        return {};
    const QStringList &cells = m_sheet->rows[row];
    return column < cells.size() ? cells[column] : QString();
}

} // namespace

std::unique_ptr<SourceReader> makeWorksheetReader()
{
    return std::make_unique<WorksheetReader>();
}
