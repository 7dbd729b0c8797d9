#include "StagedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// When this run of the program began: a staged file older than that was left by a run that
// ended before it could remove it (killed, or the machine went down). Taken when the program is
// loaded, before anything could be staged.
const qint64 ProgramStartSeconds = QDateTime::currentSecsSinceEpoch();

// ".<target>.XXXXXX.part", as prepare() names the files it stages.
bool isStagedName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\..+\.[A-Za-z0-9]{6}\.part$)"));
    return pattern.match(name).hasMatch();
}

// Characters of the six that make a staged file's name its own, as a temporary file's name has them.
constexpr char NameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

StagedFile::StagedFile(QString targetPath) : m_target(std::move(targetPath))
{ }

StagedFile::~StagedFile()
{
    discard();
}

int StagedFile::removeAbandoned(const QString &folder)
{
    int removed = 0;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!isStagedName(name))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat info = {};
        if (::lstat(path.constData(), &info) != 0)
            continue;
        // Only what prepare() leaves: a plain file of ours, readable and writable by its owner
        // alone, last written before this run began (a second's margin for coarse file times).
        if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 07777) != 0600
            || qint64(info.st_mtime) >= ProgramStartSeconds - 1)
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

bool StagedFile::prepare()
{
    const QFileInfo target(m_target);
    removeAbandoned(target.absolutePath());
    // The file is made with the mode any program's new file gets (0666 under the user's umask),
    // which is kept for a finished file that replaces none, and then closed to its owner alone
    // while it is written. Reading the umask itself would mean setting it, for every thread of
    // the program at once.
    const QDir folder = target.absoluteDir();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString unique;
        for (int i = 0; i < 6; ++i)
            unique += QLatin1Char(NameCharacters[QRandomGenerator::global()->bounded(int(sizeof NameCharacters) - 1)]);
        const QString path = folder.filePath(
            QLatin1Char('.') + target.fileName() + QLatin1Char('.') + unique + QLatin1String(".part"));
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            m_error = errorText(errno);
            return false;
        }
        struct stat made = {};
        const bool kept = ::fstat(fd, &made) == 0 && ::fchmod(fd, 0600) == 0;
        const int error = errno;
        ::close(fd);
        if (!kept) {
            ::unlink(name.constData());
            m_error = errorText(error);
            return false;
        }
        m_newFileMode = made.st_mode & 07777;
        m_staging = path;
        return true;
    }
    m_error = errorText(EEXIST);
    return false;
}

bool StagedFile::commit()
{
    if (m_staging.isEmpty()) {
        m_error = QStringLiteral("nothing was written");
        return false;
    }
    const QByteArray staging = QFile::encodeName(m_staging);
    const QByteArray target = QFile::encodeName(m_target);
    // The permissions a finished file gets: those of the file it replaces, or what a new file
    // gets. The staged file itself is readable by its owner only, which would otherwise stay
    // with the export.
    struct stat existing = {};
    const mode_t mode = ::stat(target.constData(), &existing) == 0 ? existing.st_mode & 07777 : m_newFileMode;
    const int fd = ::open(staging.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = errorText(errno);
        return false;
    }
    // The contents and the mode reach the disk before the name does: after a crash the target
    // is the old file or the whole new one, never a new name over data still in the cache.
    const bool synced = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced) {
        m_error = errorText(error);
        return false;
    }
    // rename() replaces an existing target in one step, so a reader never sees a half file.
    if (std::rename(staging.constData(), target.constData()) != 0) {
        m_error = errorText(errno);
        return false;
    }
    m_committed = true;
    return true;
}

void StagedFile::discard()
{
    if (!m_committed && !m_staging.isEmpty())
        QFile::remove(m_staging);
    m_staging.clear();
}

bool StagedFile::writeFully(QIODevice &file, QByteArrayView bytes)
{
    qsizetype done = 0;
    int refusals = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += written;
            continue;
        }
        if (++refusals == 2)
            return false;
    }
    return true;
}

bool StagedFile::flushFully(QFileDevice &file)
{
    return file.flush() || file.flush();
}

QString StagedFile::companionPath(const QString &targetPath, const QString &extension)
{
    const QFileInfo info(targetPath);
    const bool upper = !info.suffix().isEmpty() && info.suffix() == info.suffix().toUpper();
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + (upper ? extension.toUpper() : extension));
}
