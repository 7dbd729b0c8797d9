#pragma once

#include <cstddef>
#include <cstdio>

// The library's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

class PagedFile;

// What the Paradox library is handed in place of its own memory and file functions when it
// writes a table: allocations it may leave partly unset, and streams that reach a PagedFile.
namespace ParadoxStreams {

// The library's allocations, all handed out zeroed: it leaves fields of what it allocates unset
// (the header's referential-integrity byte among them) and writes them to the file as they are,
// so that leftovers of earlier allocations would end up in the table. Each block remembers its
// size, so that a block the library grows is zeroed beyond its old end too.
void *zeroedAlloc(pxdoc_t *doc, std::size_t size, const char *caller);
void *zeroedRealloc(pxdoc_t *doc, void *memory, std::size_t size, const char *caller);
void zeroedFree(pxdoc_t *doc, void *memory);

// The table's stream, and the library's own reads, writes and seeks on it, go to `file`.
void putTableBehind(pxdoc_t *doc, PagedFile *file);
// The same for a memo file's object.
void putMemosBehind(pxblob_t *blob, PagedFile *file);

// The library creates a table or memo file only on a stdio stream; it writes the file's first
// header there, which is flushed before the stream is closed and replaced. False, with the
// system's error in `error` when it gave one, when either fails.
bool closeCreated(std::FILE *file, int *error);

} // namespace ParadoxStreams
