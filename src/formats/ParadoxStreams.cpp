#include "ParadoxStreams.h"

#include "PagedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct alignas(std::max_align_t) AllocationHead
{
    std::size_t size = 0;
};

// The library reaches its files through the functions of its stream objects, which may be any
// that read, write, seek and tell; these put a PagedFile behind them. Through a stdio stream the
// library costs a seek, a write and a read on the disk for each of its many small writes (it
// rewrites the table's header after every record and fills each new block byte by byte), which
// made 100,000 sites take minutes.
PagedFile *pagedFile(pxstream_t *stream)
{
    return static_cast<PagedFile *>(stream->s.stream);
}

size_t readPaged(pxdoc_t *, pxstream_t *stream, size_t size, void *buffer)
{
    const qint64 done = pagedFile(stream)->read(static_cast<char *>(buffer), qint64(size));
    return done < 0 ? 0 : size_t(done);
}

size_t writePaged(pxdoc_t *, pxstream_t *stream, size_t size, void *buffer)
{
    const qint64 done = pagedFile(stream)->write(static_cast<const char *>(buffer), qint64(size));
    return done < 0 ? 0 : size_t(done);
}

int seekPaged(pxdoc_t *, pxstream_t *stream, long offset, int whence)
{
    PagedFile *file = pagedFile(stream);
    const qint64 from = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
    return file->seek(from + offset) ? 0 : -1;
}

long tellPaged(pxdoc_t *, pxstream_t *stream)
{
    return long(pagedFile(stream)->pos());
}

// The memo file's object has functions of its own, with itself in place of the table.
size_t readPagedMemo(pxblob_t *, pxstream_t *stream, size_t size, void *buffer)
{
    return readPaged(nullptr, stream, size, buffer);
}

size_t writePagedMemo(pxblob_t *, pxstream_t *stream, size_t size, void *buffer)
{
    return writePaged(nullptr, stream, size, buffer);
}

int seekPagedMemo(pxblob_t *, pxstream_t *stream, long offset, int whence)
{
    return seekPaged(nullptr, stream, offset, whence);
}

long tellPagedMemo(pxblob_t *, pxstream_t *stream)
{
    return tellPaged(nullptr, stream);
}

void putBehind(pxstream_t *stream, PagedFile *file)
{
    stream->type = pxfIOStream;
    stream->close = px_false;
    stream->s.stream = file;
    stream->read = readPaged;
    stream->write = writePaged;
    stream->seek = seekPaged;
    stream->tell = tellPaged;
}

} // namespace

namespace ParadoxStreams {

void *zeroedAlloc(pxdoc_t *, std::size_t size, const char *)
{
    auto *head = static_cast<AllocationHead *>(std::calloc(1, sizeof(AllocationHead) + size));
    if (!head)
        return nullptr;
    head->size = size;
    return head + 1;
}

void zeroedFree(pxdoc_t *, void *memory)
{
    if (memory)
        std::free(static_cast<AllocationHead *>(memory) - 1);
}

void *zeroedRealloc(pxdoc_t *doc, void *memory, std::size_t size, const char *caller)
{
    void *grown = zeroedAlloc(doc, size, caller);
    if (!grown || !memory)
        return grown;
    std::memcpy(grown, memory, std::min((static_cast<AllocationHead *>(memory) - 1)->size, size));
    zeroedFree(doc, memory);
    return grown;
}

void putTableBehind(pxdoc_t *doc, PagedFile *file)
{
    putBehind(doc->px_stream, file);
    doc->read = readPaged;
    doc->write = writePaged;
    doc->seek = seekPaged;
    doc->tell = tellPaged;
}

void putMemosBehind(pxblob_t *blob, PagedFile *file)
{
    putBehind(blob->mb_stream, file);
    blob->read = readPagedMemo;
    blob->write = writePagedMemo;
    blob->seek = seekPagedMemo;
    blob->tell = tellPagedMemo;
}

bool closeCreated(std::FILE *file, int *error)
{
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    *error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!closed && *error == 0)
        *error = errno;
    return flushed && closed;
}

} // namespace ParadoxStreams
