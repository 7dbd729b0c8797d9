/*
 * Keeps a process-wide list of registered files, each with its companion suffixes, behind one
 * mutex, and tells whether a given path names one of them. add and remove change the list under
 * that mutex. match works out the candidate's stat identity and canonical location before taking
 * the lock. It then checks each registered path and each path with a suffix appended, returning
 * the first stored spelling that agrees.
 */
#include "platform/LockedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace {

struct HeldFile
{
    QString path; // absolute, as registered
    QStringList suffixes;
};

QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<HeldFile> &registry()
{
    static QList<HeldFile> files;
    return files;
}

struct Identity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// stat() follows symbolic links and opens nothing.
Identity identityOf(const QString &path)
{
    // A failed stat, such as for a missing file, leaves exists false, so the device and inode
    // comparison is skipped for that side.
    struct stat status
    { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {true, status.st_dev, status.st_ino};
}

// The folder resolved through every symbolic link, then the name: how a file that does not exist
// yet is told apart from another.
QString canonicalLocation(const QString &path)
{
    const QFileInfo info(path);
    // canonicalFilePath is empty when the folder does not exist, so the absolute folder is used
    // then.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

} // namespace

namespace LockedFiles {

void add(const QString &path, const QStringList &companionSuffixes)
{
    const QMutexLocker lock(&registryMutex());
    registry().append({QFileInfo(path).absoluteFilePath(), companionSuffixes});
}

void remove(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QMutexLocker lock(&registryMutex());
    QList<HeldFile> &files = registry();
    // Only the first equal entry goes, so a path added twice stays listed until removed twice.
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files.at(i).path == absolute) {
            files.removeAt(i);
            return;
        }
    }
}

QString match(const QString &path)
{
    if (path.trimmed().isEmpty())
        return {};
    const Identity candidate = identityOf(path);
    const QString location = canonicalLocation(path);
    const QMutexLocker lock(&registryMutex());
    for (const HeldFile &held : registry()) {
        // A held "/d/a.db" with suffixes "-wal" and "-shm" is tried as "/d/a.db", "/d/a.db-wal"
        // and "/d/a.db-shm", in that order.
        QStringList names{held.path};
        for (const QString &suffix : held.suffixes)
            names << held.path + suffix;
        for (const QString &name : names) {
            // Compared by name first, which also covers a companion that does not exist at the
            // moment.
            if (canonicalLocation(name) == location)
                return name;
            if (candidate.exists) {
                const Identity file = identityOf(name);
                if (file.exists && file.device == candidate.device && file.inode == candidate.inode)
                    return name;
            }
        }
    }
    return {};
}

} // namespace LockedFiles
