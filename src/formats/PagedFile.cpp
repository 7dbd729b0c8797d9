/*
 * Holds up to m_maxPages pages of the file in memory. read and write copy through page(), which
 * finds a held page or loads one; when the cache is full it evicts the least recently used page,
 * storing it first if dirty. close() stores what is left in file order. m_size is the file's
 * logical length and m_diskSize what has reached the disk. m_error is set by failWith and makes
 * every later call fail.
 */
#include "PagedFile.h"

#include <algorithm>
#include <cstring>

PagedFile::PagedFile(int pageSize, int pages) : m_pageSize(pageSize), m_maxPages(qMax(1, pages))
{ }

bool PagedFile::failWith(const QString &error)
{
    // The first error stays; later ones do not replace its message.
    if (m_error.isEmpty())
        m_error = error.isEmpty() ? QStringLiteral("the file cannot be written") : error;
    return false;
}

bool PagedFile::open(const QString &path)
{
    m_file.setFileName(path);
    // ReadWrite keeps what the file holds, and Unbuffered leaves the page cache as the only
    // buffering.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return failWith(m_file.errorString());
    m_diskSize = m_file.size();
    m_size = m_diskSize;
    m_pos = 0;
    return true;
}

bool PagedFile::store(Page &page)
{
    if (!page.dirty)
        return true;
    const qint64 start = page.index * m_pageSize;
    // Only what the file holds: a page reaching past the end does not grow the file with zeros.
    const qint64 length = qMin<qint64>(m_pageSize, m_size - start);
    // With 4096-byte pages and a size of 5000, page 1 writes 904 bytes at offset 4096.
    if (length > 0) {
        if (!m_file.seek(start) || m_file.write(page.bytes.constData(), length) != length)
            return failWith(m_file.errorString());
        m_diskSize = qMax(m_diskSize, start + length);
    }
    page.dirty = false;
    return true;
}

PagedFile::Page *PagedFile::page(qint64 index)
{
    for (Page &held : m_pages) {
        if (held.index == index) {
            held.lastUse = ++m_clock;
            return &held;
        }
    }
    Page *slot = nullptr;
    // Below the limit a new zeroed page is added. At the limit, the least recently used page is
    // stored and reused; if that store fails, the call returns nullptr.
    if (m_pages.size() < m_maxPages) {
        m_pages.append(Page());
        slot = &m_pages.last();
        slot->bytes = QByteArray(m_pageSize, '\0');
    } else {
        slot = &*std::min_element(
            m_pages.begin(), m_pages.end(), [](const Page &a, const Page &b) { return a.lastUse < b.lastUse; });
        if (!store(*slot))
            return nullptr;
        slot->bytes.fill('\0');
    }
    slot->index = index;
    slot->dirty = false;
    slot->lastUse = ++m_clock;
    const qint64 start = index * m_pageSize;
    // Only bytes already on disk are loaded and the rest stay zero, so a gap left by seeking past
    // the end reads as zeros. Loading happens before writes too, so a partial write keeps the
    // page's other bytes.
    if (start < m_diskSize) {
        const qint64 length = qMin<qint64>(m_pageSize, m_diskSize - start);
        if (!m_file.seek(start) || m_file.read(slot->bytes.data(), length) != length) {
            // Index -1 keeps the failed slot from matching any later lookup.
            slot->index = -1;
            failWith(m_file.errorString());
            return nullptr;
        }
    }
    return slot;
}

qint64 PagedFile::read(char *data, qint64 size)
{
    if (failed() || !m_file.isOpen())
        return -1;
    qint64 done = 0;
    // Clamped to the logical size: 10 bytes asked at position 95 of 100 gives 5, and a read at or
    // past the end gives 0.
    size = qMax<qint64>(0, qMin(size, m_size - m_pos));
    while (done < size) {
        Page *held = page(m_pos / m_pageSize);
        if (!held)
            return -1;
        const qint64 at = m_pos % m_pageSize;
        // A piece never crosses a page: 20 bytes at position 4090 with 4096-byte pages copy 6
        // bytes, then 14 from page 1.
        const qint64 length = qMin(size - done, m_pageSize - at);
        std::memcpy(data + done, held->bytes.constData() + at, size_t(length));
        done += length;
        m_pos += length;
    }
    return done;
}

qint64 PagedFile::write(const char *data, qint64 size)
{
    if (failed() || !m_file.isOpen())
        return -1;
    qint64 done = 0;
    while (done < size) {
        Page *held = page(m_pos / m_pageSize);
        if (!held)
            return -1;
        const qint64 at = m_pos % m_pageSize;
        const qint64 length = qMin(size - done, m_pageSize - at);
        std::memcpy(held->bytes.data() + at, data + done, size_t(length));
        held->dirty = true;
        done += length;
        m_pos += length;
        m_size = qMax(m_size, m_pos);
    }
    return done;
}

bool PagedFile::seek(qint64 position)
{
    if (position < 0 || failed())
        return false;
    m_pos = position;
    return true;
}

bool PagedFile::close()
{
    if (!m_file.isOpen())
        return !failed();
    // Sorted by index so the stores reach the disk in file order. The first failing store ends
    // them, and every page is dropped either way.
    std::sort(m_pages.begin(), m_pages.end(), [](const Page &a, const Page &b) { return a.index < b.index; });
    for (Page &held : m_pages) {
        if (!store(held))
            break;
    }
    m_pages.clear();
    // A file that ends in a stretch no page ever wrote still has its full length.
    if (!failed() && m_diskSize < m_size && !m_file.resize(m_size))
        failWith(m_file.errorString());
    if (!m_file.flush())
        failWith(m_file.errorString());
    m_file.close();
    return !failed();
}
