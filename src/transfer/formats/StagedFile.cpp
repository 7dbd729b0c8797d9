#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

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

bool StagedFile::prepare()
{
    const QFileInfo target(m_target);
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

QString StagedFile::companionPath(const QString &targetPath, const QString &extension)
{
    const QFileInfo info(targetPath);
    const bool upper = !info.suffix().isEmpty() && info.suffix() == info.suffix().toUpper();
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + (upper ? extension.toUpper() : extension));
}
