#include "XlsReader.h"

#include "CompoundFile.h"
#include "NumberText.h"
#include "SheetReader.h"
#include "SourceRows.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Kind = FormatError::Kind;

// The library that parses .xls files has read past its buffers on crafted files, and a fault
// inside it must never reach the program and its register. So it runs in a child process of
// its own, forked for each workbook opened; the child tells what it read through a pipe, as
// records of the protocol below, and the reader takes the cells from there one after the other,
// as the rows are read. A child that crashes, or stops answering, ends with a message that the
// workbook is damaged; the program goes on.
namespace Protocol {

enum Record : char {
    Failed = 'E', // a Failure code follows
    Sheets = 'N', // the sheet count, then each name (length and UTF-8 bytes)
    Extent = 'D', // the rows and columns of the chosen sheet; its cells follow, row by row
};

enum Failure : char {
    CannotOpen = 1,
    OutOfMemory,
    NotAWorkbook,
    Password,
    NoSheet,
    SheetListDamaged,
    NoSuchSheet,
    SheetUnreadable,
    SheetEmpty,
    SheetDamaged,
    CellUnreadable,
};

// Cells: a type byte (a FreeXL cell type), then an 8-byte integer, an 8-byte double, or a text
// (4-byte length and UTF-8 bytes), or nothing. A Failed record may stand in place of a cell.

} // namespace Protocol

// Writes to the pipe through a buffer. In the child only: no Qt, nothing that takes a lock.
class PipeWriter
{
public:
    explicit PipeWriter(int fd) : m_fd(fd) { }

    void put(const void *data, size_t size)
    {
        const auto *bytes = static_cast<const char *>(data);
        while (size > 0) {
            const size_t piece = std::min(size, sizeof m_buffer - m_used);
            std::memcpy(m_buffer + m_used, bytes, piece);
            m_used += piece;
            bytes += piece;
            size -= piece;
            if (m_used == sizeof m_buffer)
                flush();
        }
    }
    template <typename T> void put(T value) { put(&value, sizeof value); }
    void putText(const char *text)
    {
        const quint32 length = text ? quint32(std::strlen(text)) : 0;
        put(length);
        put(text, length);
    }
    void flush()
    {
        for (size_t done = 0; done < m_used;) {
            const ssize_t wrote = ::write(m_fd, m_buffer + done, m_used - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                _exit(1); // the reader has gone
            done += size_t(wrote);
        }
        m_used = 0;
    }

private:
    int m_fd;
    char m_buffer[64 * 1024];
    size_t m_used = 0;
};

// The child's whole life: opens the workbook, tells its sheets, chooses the sheet named
// `table` (the first when empty) and sends every cell of it.
[[noreturn]] void serveWorkbook(const QByteArray &path, const QByteArray &table, int out)
{
    // The program's handlers of these signals wake its own event loop; here they must simply
    // end this process.
    for (const int number : {SIGTERM, SIGHUP, SIGINT, SIGPIPE})
        std::signal(number, SIG_DFL);
    PipeWriter writer(out);
    const void *handle = nullptr;
    const auto failWith = [&](Protocol::Failure failure) {
        writer.put(char(Protocol::Failed));
        writer.put(char(failure));
        writer.flush();
        _exit(0);
    };
    const int opened = freexl_open(path.constData(), &handle);
    if (opened != FREEXL_OK)
        failWith(opened == FREEXL_INSUFFICIENT_MEMORY ? Protocol::OutOfMemory
                : opened == FREEXL_FILE_NOT_FOUND     ? Protocol::CannotOpen
                                                      : Protocol::NotAWorkbook);
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        failWith(Protocol::Password);
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0)
        failWith(Protocol::NoSheet);
    sheetCount = std::min(sheetCount, 0xFFFFu);
    std::vector<const char *> names;
    for (unsigned int i = 0; i < sheetCount; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
            failWith(Protocol::SheetListDamaged);
        names.push_back(name);
    }
    writer.put(char(Protocol::Sheets));
    writer.put(quint32(sheetCount));
    for (const char *name : names)
        writer.putText(name);

    unsigned int sheet = 0;
    if (!table.isEmpty()) {
        while (sheet < sheetCount && table != names[sheet])
            ++sheet;
        if (sheet == sheetCount)
            failWith(Protocol::NoSuchSheet);
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet)) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        failWith(Protocol::SheetUnreadable);
    if (rows == 0 || columns == 0)
        failWith(Protocol::SheetEmpty);
    // BIFF8 holds at most 65,536 rows and 256 columns; a larger extent means a damaged sheet.
    if (rows > 65536 || columns > 256)
        failWith(Protocol::SheetDamaged);
    writer.put(char(Protocol::Extent));
    writer.put(quint32(sheet));
    writer.put(quint32(rows));
    writer.put(quint32(columns));
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, row, column, &cell) != FREEXL_OK)
                failWith(Protocol::CellUnreadable); // in place of the cell
            writer.put(char(cell.type));
            switch (cell.type) {
            case FREEXL_CELL_INT:
                writer.put(qint64(cell.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                writer.put(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                writer.putText(cell.value.text_value);
                break;
            default:
                break;
            }
        }
    }
    writer.flush();
    freexl_close(handle);
    _exit(0);
}

// The parent's end of the pipe: blocking reads that give up when the child stops answering.
class PipeReader
{
public:
    // How long the child may stay silent (the library reads the whole file before it answers).
    static constexpr int SilenceMilliseconds = 120000;

    void reset(int fd)
    {
        m_fd = fd;
        m_used = m_size = 0;
    }
    bool get(void *data, size_t size)
    {
        auto *bytes = static_cast<char *>(data);
        while (size > 0) {
            if (m_used == m_size && !fill())
                return false;
            const size_t piece = std::min(size, m_size - m_used);
            std::memcpy(bytes, m_buffer + m_used, piece);
            m_used += piece;
            bytes += piece;
            size -= piece;
        }
        return true;
    }
    template <typename T> bool get(T &value) { return get(&value, sizeof value); }
    bool getText(QString &text)
    {
        quint32 length = 0;
        if (!get(length))
            return false;
        // Texts come from cells and names, which hold at most 32,767 characters of 4 bytes.
        if (length > 4 * 32768)
            return false;
        QByteArray bytes(qsizetype(length), Qt::Uninitialized);
        if (!get(bytes.data(), length))
            return false;
        text = QString::fromUtf8(bytes);
        return true;
    }

private:
    bool fill()
    {
        for (;;) {
            pollfd wait{m_fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, SilenceMilliseconds);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            const ssize_t got = ::read(m_fd, m_buffer, sizeof m_buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            m_used = 0;
            m_size = size_t(got);
            return true;
        }
    }

    int m_fd = -1;
    char m_buffer[64 * 1024];
    size_t m_used = 0;
    size_t m_size = 0;
};

class XlsReader : public SheetReader
{
public:
    ~XlsReader() override { close(); }

    bool open(const SourceOptions &options) override;
    QStringList tableNames() const override { return m_sheets; }

protected:
    QString cellText(int row, int column) override;

private:
    bool startChild(const SourceOptions &options);
    // The child has ended the conversation: its failure as the reader's, or the damage that a
    // child which died or fell silent leaves.
    bool childFailed(bool toldWhy, Protocol::Failure failure, qsizetype sheet = -1);
    void close()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            while (::waitpid(m_child, nullptr, 0) < 0 && errno == EINTR) { }
        }
        m_child = -1;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // The next cell of the pipe; false when the child failed (`failure` says why when it told).
    bool readCell(QString &text, char &failure);

    QString m_fileName;
    QStringList m_sheets;
    pid_t m_child = -1;
    int m_fd = -1;
    PipeReader m_pipe;
    int m_columns = 0;
    qint64 m_nextCell = 0; // the cell the pipe gives next, counted row by row
};

bool XlsReader::startChild(const SourceOptions &options)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fail(Kind::CannotOpen, m_fileName, QStringLiteral("no process can be started to read it"));
    const QByteArray path = QFile::encodeName(m_fileName);
    const QByteArray table = options.table.toUtf8();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return fail(Kind::CannotOpen, m_fileName, QStringLiteral("no process can be started to read it"));
    }
    if (child == 0) {
        ::close(ends[0]);
        serveWorkbook(path, table, ends[1]);
    }
    ::close(ends[1]);
    m_child = child;
    m_fd = ends[0];
    m_pipe.reset(m_fd);
    return true;
}

bool XlsReader::childFailed(bool toldWhy, Protocol::Failure failure, qsizetype sheet)
{
    close();
    if (!toldWhy)
        return fail(
            Kind::Malformed, m_fileName, QStringLiteral("the workbook is damaged or not an Excel 5 to 2003 workbook"));
    const QString sheetName = m_sheets.value(sheet);
    switch (failure) {
    case Protocol::CannotOpen:
        return fail(Kind::CannotOpen, m_fileName, QStringLiteral("the file cannot be opened"));
    case Protocol::OutOfMemory:
        return fail(Kind::TooLarge, m_fileName, QStringLiteral("the workbook is too large to read"));
    case Protocol::Password:
        return fail(Kind::Unsupported, m_fileName, QStringLiteral("the workbook is protected by a password"));
    case Protocol::NoSheet:
        return fail(Kind::Empty, m_fileName, QStringLiteral("the workbook has no worksheet"));
    case Protocol::SheetListDamaged:
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the workbook's list of sheets is damaged"));
    case Protocol::SheetUnreadable:
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the sheet \"%1\" cannot be read").arg(sheetName));
    case Protocol::SheetEmpty:
        return fail(Kind::Empty, m_fileName, QStringLiteral("the sheet \"%1\" is empty").arg(sheetName));
    case Protocol::SheetDamaged:
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the sheet \"%1\" is damaged").arg(sheetName));
    default:
        return fail(
            Kind::Malformed, m_fileName, QStringLiteral("the workbook is damaged or not an Excel 5 to 2003 workbook"));
    }
}

bool XlsReader::open(const SourceOptions &options)
{
    close();
    m_fileName = options.fileName;
    m_error = {};
    m_sheets.clear();
    m_nextCell = 0;
    if (!SourceRows::checkFile(m_fileName, m_error))
        return false;
    if (!CompoundFile::check(m_fileName, QStringLiteral("an Excel workbook"), m_error))
        return false;
    if (!startChild(options))
        return false;

    char record = 0;
    char failure = 0;
    if (!m_pipe.get(record))
        return childFailed(false, {});
    if (record == Protocol::Failed) {
        const bool told = m_pipe.get(failure);
        return childFailed(told, Protocol::Failure(failure));
    }
    quint32 sheetCount = 0;
    if (record != Protocol::Sheets || !m_pipe.get(sheetCount))
        return childFailed(false, {});
    for (quint32 i = 0; i < sheetCount; ++i) {
        QString name;
        if (!m_pipe.getText(name))
            return childFailed(false, {});
        m_sheets.append(name);
    }

    qsizetype sheet = 0;
    if (!options.table.isEmpty()) {
        sheet = m_sheets.indexOf(options.table);
        if (sheet < 0) {
            close();
            return fail(Kind::Malformed, m_fileName,
                QStringLiteral("the workbook has no sheet named \"%1\"").arg(options.table));
        }
    }
    quint32 chosen = 0;
    quint32 rows = 0;
    quint32 columns = 0;
    if (!m_pipe.get(record))
        return childFailed(false, {});
    if (record == Protocol::Failed) {
        const bool told = m_pipe.get(failure);
        return childFailed(told, Protocol::Failure(failure), sheet);
    }
    if (record != Protocol::Extent || !m_pipe.get(chosen) || !m_pipe.get(rows) || !m_pipe.get(columns)
        || chosen != quint32(sheet) || rows > 65536 || columns > 256)
        return childFailed(false, {});
    m_columns = int(columns);
    startSheet(options, int(rows), int(columns));
    return !m_error;
}

bool XlsReader::readCell(QString &text, char &failure)
{
    text.clear();
    char type = 0;
    if (!m_pipe.get(type))
        return false;
    switch (type) {
    case Protocol::Failed:
        m_pipe.get(failure);
        return false;
    case FREEXL_CELL_INT: {
        qint64 value = 0;
        if (!m_pipe.get(value))
            return false;
        text = QString::number(value);
        return true;
    }
    case FREEXL_CELL_DOUBLE: {
        double value = 0;
        if (!m_pipe.get(value))
            return false;
        text = numberText(value);
        return true;
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME:
    case FREEXL_CELL_DATE:
        return m_pipe.getText(text);
    case FREEXL_CELL_DATETIME:
        if (!m_pipe.getText(text))
            return false;
        // A date-and-time format on a whole day shows the date alone.
        if (text.endsWith(QLatin1String(" 00:00:00")))
            text.chop(9);
        return true;
    default:
        return true;
    }
}

QString XlsReader::cellText(int row, int column)
{
    if (m_error)
        return {};
    const qint64 wanted = qint64(row) * m_columns + column;
    // The rows are asked for in order; cells before the one wanted (rows above the titles) are
    // passed over.
    QString text;
    while (m_nextCell <= wanted) {
        char failure = 0;
        if (m_fd < 0 || !readCell(text, failure)) {
            close();
            if (failure == Protocol::CellUnreadable)
                fail(Kind::Malformed, m_fileName,
                    QStringLiteral("the cell at row %1, column %2 cannot be read").arg(row + 1).arg(column + 1));
            else
                fail(Kind::Malformed, m_fileName,
                    QStringLiteral("the workbook is damaged or not an Excel 5 to 2003 workbook"));
            return {};
        }
        ++m_nextCell;
    }
    if (m_nextCell != wanted + 1)
        return {};
    return text;
}

} // namespace

std::unique_ptr<SourceReader> makeXlsReader()
{
    return std::make_unique<XlsReader>();
}
