#pragma once

#include <QString>
#include <QStringList>

// Files on which a library of this process (SQLite) holds POSIX advisory locks. Such locks belong
// to the process, not to a descriptor: when any other part of the process opens one of these files
// and closes it again, every lock the process held on it is gone, silently, and another program
// may then take the file over (delete a live write-ahead log, say). So nothing but their owner may
// open them; a command about to read or write a file the user named asks here first.
//
// A file is registered with the names of its companions (a database's "-wal", "-shm" and
// "-journal"), which may come and go while it is held.
namespace LockedFiles {

// `path` and the files named `path` + each of `companionSuffixes` are held from now on. A file
// registered twice stays held until removed twice.
void add(const QString &path, const QStringList &companionSuffixes);
void remove(const QString &path);

// The held file (or companion) that `path` names, as its absolute path; empty when none. The same
// file is recognised by device and inode (a hard link, a symbolic link) and, for a companion that
// does not exist at the moment, by its folder's canonical path and its name.
QString match(const QString &path);

} // namespace LockedFiles
