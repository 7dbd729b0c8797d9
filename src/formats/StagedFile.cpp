#include "StagedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The permissions a finished file gets: those of the file it replaces, or, for a new file, what
// any program's new file gets under the user's umask. The staged file itself was made readable by
// its owner only, which would otherwise stay with the export.
mode_t finishedFileMode(const QByteArray &target)
{
    struct stat existing = {};
    if (::stat(target.constData(), &existing) == 0)
        return existing.st_mode & 07777;
    // The umask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

StagedFile::StagedFile(QString targetPath) : m_target(std::move(targetPath))
{
}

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
    QTemporaryFile file(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    file.setAutoRemove(false);
    if (!file.open()) {
        m_error = file.errorString();
        return false;
    }
    m_staging = file.fileName();
    return true;
}

bool StagedFile::commit()
{
    if (m_staging.isEmpty()) {
        m_error = QStringLiteral("nothing was written");
        return false;
    }
    const QByteArray staging = QFile::encodeName(m_staging);
    const QByteArray target = QFile::encodeName(m_target);
    if (::chmod(staging.constData(), finishedFileMode(target)) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // rename() replaces an existing target in one step, so a reader never sees a half file.
    if (std::rename(staging.constData(), target.constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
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
