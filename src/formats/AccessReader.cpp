/*
 * Reads the rows of one user table from an Access database through the mdbtools library, behind
 * the SourceReader interface. open() first checks the file's bytes itself, then opens the
 * database, reads the table catalogue, picks the table and binds every column to its own buffer.
 * readRow() fetches rows into those buffers and turns them into strings, and the RowWindow decides
 * which fetched rows are returned. The handle and table definition are shared between the two and
 * released by close(), which both open() and the destructor call.
 */
#include "AccessReader.h"

#include "SourceRows.h"

#include <QFile>
#include <QtEndian>

#include <mdbtools.h>
#include <vector>

namespace {

using Kind = FormatError::Kind;

// Each column's value is bound to a buffer of this size; longer memos are cut here.
constexpr size_t BindSize = 256 * 1024;

// The checks an Access file gets before the library opens it: the signature of the first page,
// a known engine version, a size of whole pages, and a table definition where the system
// catalogue must start (page 2).
bool checkDatabase(const QString &fileName, FormatError &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = FormatError::make(Kind::CannotOpen, fileName, file.errorString());
        return false;
    }
    // Only the first 0x18 bytes are read: the signature starts at offset 4 and the version byte
    // sits at 0x14, so at least 0x15 bytes are needed.
    const QByteArray head = file.read(0x18);
    const bool signature = head.size() >= 0x15 && head.startsWith(QByteArray("\x00\x01\x00\x00", 4))
        && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
    if (!signature) {
        error = FormatError::make(Kind::Malformed, fileName, QStringLiteral("this is not an Access database"));
        return false;
    }
    const int version = static_cast<uchar>(head[0x14]);
    if (version > 6) {
        error = FormatError::make(Kind::Unsupported, fileName, QStringLiteral("this Access version cannot be read"));
        return false;
    }
    // Version 0 uses 2048-byte pages and versions 1 to 6 use 4096. A 10000-byte file of a later
    // version is refused because 10000 is not a multiple of 4096.
    const qint64 pageSize = version == 0 ? 2048 : 4096;
    if (file.size() % pageSize != 0 || file.size() < 3 * pageSize) {
        error = FormatError::make(Kind::Truncated, fileName, QStringLiteral("the database is cut short"));
        return false;
    }
    file.seek(2 * pageSize);
    if (file.read(1) != QByteArray(1, '\x02')) {
        error = FormatError::make(Kind::Malformed, fileName, QStringLiteral("the database's catalogue is damaged"));
        return false;
    }
    return true;
}

class AccessReader : public SourceReader
{
public:
    ~AccessReader() override { close(); }

    bool open(const SourceOptions &options) override;
    QStringList tableNames() const override { return m_tables; }
    QStringList columnTitles() const override { return m_titles; }
    bool readRow(QStringList &values) override;

private:
    void close();

    QString m_fileName;
    MdbHandle *m_mdb = nullptr;
    MdbTableDef *m_table = nullptr;
    QStringList m_tables;
    QStringList m_titles;
    std::vector<int> m_types;
    std::vector<std::vector<char>> m_buffers;
    std::vector<int> m_lengths;
    RowWindow m_window;
};

void AccessReader::close()
{
    if (m_table)
        mdb_free_tabledef(m_table);
    m_table = nullptr;
    if (m_mdb)
        mdb_close(m_mdb);
    m_mdb = nullptr;
}

bool AccessReader::open(const SourceOptions &options)
{
    // Reopening releases any earlier database and clears the lists first, so a failed open leaves
    // no stale tables or titles behind.
    close();
    m_fileName = options.fileName;
    m_error = {};
    m_tables.clear();
    m_titles.clear();
    m_types.clear();
    m_window = RowWindow(options);
    if (!SourceRows::checkFile(m_fileName, m_error) || !checkDatabase(m_fileName, m_error))
        return false;

    m_mdb = mdb_open(QFile::encodeName(m_fileName).constData(), MDB_NOFLAGS);
    if (!m_mdb)
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the database cannot be opened"));
    // Dates come out as text with a fixed "00:00:00"-style time part, which readRow relies on when
    // it drops a midnight time of day.
    mdb_set_date_fmt(m_mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(m_mdb, "%Y-%m-%d");
    mdb_set_bind_size(m_mdb, BindSize);
    mdb_set_boolean_fmt_words(m_mdb);
    if (!mdb_read_catalog(m_mdb, MDB_TABLE))
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the database's catalogue cannot be read"));

    MdbCatalogEntry *chosen = nullptr;
    for (unsigned int i = 0; i < m_mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry))
            continue;
        const QString name = QString::fromUtf8(entry->object_name);
        m_tables.append(name);
        // Every user table is listed. When no name is asked for, the first table is taken;
        // otherwise the first table whose name matches exactly.
        if (!chosen && (options.table.isEmpty() || options.table == name))
            chosen = entry;
    }
    if (m_tables.isEmpty())
        return fail(Kind::Empty, m_fileName, QStringLiteral("the database holds no table"));
    if (!chosen)
        return fail(
            Kind::Malformed, m_fileName, QStringLiteral("the database has no table named \"%1\"").arg(options.table));

    m_table = mdb_read_table(chosen);
    if (!m_table || !mdb_read_columns(m_table))
        return fail(Kind::Malformed, m_fileName,
            QStringLiteral("the table \"%1\" cannot be read").arg(QString::fromUtf8(chosen->object_name)));
    mdb_rewind_table(m_table);
    // Each column gets a zeroed buffer of BindSize plus one bytes, of which readRow reads at most
    // BindSize.
    m_buffers.assign(m_table->num_cols, std::vector<char>(BindSize + 1, '\0'));
    m_lengths.assign(m_table->num_cols, 0);
    for (unsigned int i = 0; i < m_table->num_cols; ++i) {
        auto *column = static_cast<MdbColumn *>(g_ptr_array_index(m_table->columns, i));
        m_titles.append(QString::fromUtf8(column->name));
        m_types.push_back(column->col_type);
        // The library counts bound columns from 1, hence i + 1. Each fetch writes a column's value
        // into its buffer and its length into m_lengths.
        mdb_bind_column(m_table, int(i) + 1, m_buffers[i].data(), &m_lengths[i]);
    }
    return true;
}

bool AccessReader::readRow(QStringList &values)
{
    values.clear();
    // A failed open, or none at all, yields no rows.
    if (m_error || !m_table)
        return false;
    // Rows the window does not take are fetched and skipped; once the window is done, no further
    // row is fetched.
    while (!m_window.done() && mdb_fetch_row(m_table)) {
        if (!m_window.take())
            continue;
        values.reserve(int(m_types.size()));
        for (size_t i = 0; i < m_types.size(); ++i) {
            const int type = m_types[i];
            if (type == MDB_OLE || type == MDB_BINARY || type == MDB_COMPLEX) {
                values.append(QString()); // pictures and attachments are not text
                continue;
            }
            // The length is clamped to 0..BindSize, and the text also stops at the first zero byte
            // within that length.
            const int length = qBound(0, m_lengths[i], int(BindSize));
            QString text = QString::fromUtf8(m_buffers[i].data(), qstrnlen(m_buffers[i].data(), length));
            if (type == MDB_DATETIME && text.endsWith(QLatin1String(" 00:00:00")))
                text.chop(9); // a date without a time of day
            values.append(text);
        }
        return true;
    }
    return false;
}

} // namespace

std::unique_ptr<SourceReader> makeAccessReader()
{
    return std::make_unique<AccessReader>();
}
