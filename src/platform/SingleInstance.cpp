#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString &name)
    : m_path(runtimeFolder() + QLatin1Char('/') + name + QLatin1String(".lock")),
      m_lock(std::make_unique<QLockFile>(m_path))
{
    // A lock is only ever stale because its holder died; a live holder keeps it for as long as
    // it runs, however long that is, so the age of the file must not count.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

// A holder that no longer runs leaves its file behind. It is recognised by the process id the
// file names: no such process on this host, or one running another program (the id was reused).
bool SingleInstance::holderIsGone() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock->getLockInfo(&pid, &host, &application))
        return false;
    if (host != QSysInfo::machineHostName() || pid <= 0)
        return false;
#ifdef Q_OS_LINUX
    const QFileInfo holder(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
        return true;
    const QString ours = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return !holder.symLinkTarget().isEmpty() && QFileInfo(holder.symLinkTarget()).fileName() != QFileInfo(ours).fileName();
#else
    return false;
#endif
}

bool SingleInstance::acquire()
{
    if (m_lock->isLocked() || m_lock->tryLock(0))
        return true;
    if (m_lock->error() == QLockFile::LockFailedError && holderIsGone() && m_lock->removeStaleLockFile())
        return m_lock->tryLock(0);
    return false;
}
