#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// A file read and written in place through a small cache of pages, for libraries that write a
// file in many small pieces and go back to rewrite its start after each one. The pages last used
// stay in memory and reach the disk when they make room for others or when the file is closed,
// so that such a writer costs a copy in memory per piece instead of a seek, a write and a read on
// the disk. At most `pages` pages of `pageSize` bytes are held, however large the file grows.
class PagedFile
{
public:
    explicit PagedFile(int pageSize = 4096, int pages = 16);
    PagedFile(const PagedFile &) = delete;
    PagedFile &operator=(const PagedFile &) = delete;

    // Opens an existing file for reading and writing, keeping what it holds.
    bool open(const QString &path);
    // The bytes from the position on, fewer at the end of the file; -1 after a failure.
    qint64 read(char *data, qint64 size);
    // Writes at the position, growing the file as needed; -1 after a failure.
    qint64 write(const char *data, qint64 size);
    bool seek(qint64 position);
    qint64 pos() const { return m_pos; }
    qint64 size() const { return m_size; }
    // Writes every page still held and closes the file. False with errorString() set when the
    // disk refused anything, now or before.
    bool close();
    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

private:
    struct Page
    {
        qint64 index = -1;
        QByteArray bytes;
        bool dirty = false;
        quint64 lastUse = 0;
    };

    Page *page(qint64 index);
    bool store(Page &page);
    bool failWith(const QString &error);

    QFile m_file;
    int m_pageSize;
    int m_maxPages;
    QList<Page> m_pages;
    quint64 m_clock = 0;
    qint64 m_pos = 0;
    qint64 m_size = 0; // what the file holds, written or not
    qint64 m_diskSize = 0; // what has reached the disk
    QString m_error;
};
