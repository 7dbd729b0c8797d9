#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

namespace {

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

// An instance that is starting writes its lock right after creating the file; a file that stays
// unreadable for longer than this was left so by something else.
constexpr int UnreadableGraceMs = 300;

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder)
{
    const QString base = folder.isEmpty() ? runtimeFolder() : folder;
    QDir().mkpath(base);
    m_path = base + QLatin1Char('/') + name + QLatin1String(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    // A lock is only ever stale because its holder died; a live holder keeps it for as long as
    // it runs, however long that is, so the age of the file must not count.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

// The holder is the process the lock file names: gone when no such process runs on this host, or
// when the id now belongs to another program (it was reused). A lock that names nobody readable
// has no known holder.
SingleInstance::Holder SingleInstance::holder() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock->getLockInfo(&pid, &host, &application))
        return Holder::Unknown;
    if (host != QSysInfo::machineHostName() || pid <= 0)
        return Holder::Live;
#ifdef Q_OS_LINUX
    if (!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
        return Holder::Gone;
    const QString theirs = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    const QString ours = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!theirs.isEmpty() && QFileInfo(theirs).fileName() != QFileInfo(ours).fileName())
        return Holder::Gone;
#endif
    return Holder::Live;
}

SingleInstance::Outcome SingleInstance::unavailable(const QString &reason)
{
    m_problem
        = QStringLiteral("The lock file \"%1\" cannot be used: %2.").arg(QDir::toNativeSeparators(m_path), reason);
    return Outcome::Unavailable;
}

SingleInstance::Outcome SingleInstance::acquire()
{
    m_problem.clear();
    if (m_lock->isLocked() || m_lock->tryLock(0))
        return Outcome::Acquired;
    if (m_lock->error() != QLockFile::LockFailedError) {
        // The file cannot be made at all: find out why, in the system's words.
        QFile probe(m_path);
        if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            probe.remove();
            return m_lock->tryLock(0) ? Outcome::Acquired : unavailable(QStringLiteral("it cannot be created"));
        }
        return unavailable(probe.errorString());
    }
    switch (holder()) {
    case Holder::Live:
        return Outcome::HeldByAnother;
    case Holder::Gone:
        if (m_lock->removeStaleLockFile() && m_lock->tryLock(0))
            return Outcome::Acquired;
        return holder() == Holder::Live ? Outcome::HeldByAnother : takeOverUnreadable();
    case Holder::Unknown:
        break;
    }
    return takeOverUnreadable();
}

// An empty or garbled lock file, or something else of that name.
SingleInstance::Outcome SingleInstance::takeOverUnreadable()
{
    if (QFileInfo(m_path).isDir())
        return unavailable(QStringLiteral("a folder of that name is in the way"));
    // Give an instance that has just made the file the time to write it.
    for (int waited = 0; waited < UnreadableGraceMs; waited += 50) {
        QThread::msleep(50);
        if (m_lock->tryLock(0))
            return Outcome::Acquired;
        if (holder() == Holder::Live)
            return Outcome::HeldByAnother;
    }
    // Two starts that both find the damaged file must not both remove it: the second could remove
    // the lock the first has just made. Whoever holds this guard decides alone.
    QLockFile guard(m_path + QLatin1String(".takeover"));
    guard.setStaleLockTime(10000);
    if (!guard.tryLock(2000)) {
        if (guard.error() == QLockFile::LockFailedError)
            return unavailable(QStringLiteral("it is damaged and another start is taking it over"));
        QFile probe(m_path + QLatin1String(".takeover"));
        if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            probe.remove();
        return unavailable(QStringLiteral("it is damaged and cannot be replaced (%1)").arg(probe.errorString()));
    }
    if (m_lock->tryLock(0))
        return Outcome::Acquired;
    switch (holder()) {
    case Holder::Live:
        return Outcome::HeldByAnother;
    case Holder::Gone:
        if (m_lock->removeStaleLockFile() && m_lock->tryLock(0))
            return Outcome::Acquired;
        return unavailable(QStringLiteral("its holder has ended, but it cannot be replaced"));
    case Holder::Unknown:
        break;
    }
    QFile damaged(m_path);
    if (!damaged.remove())
        return unavailable(QStringLiteral("it is damaged and cannot be removed (%1)").arg(damaged.errorString()));
    if (m_lock->tryLock(0))
        return Outcome::Acquired;
    return holder() == Holder::Live ? Outcome::HeldByAnother : unavailable(QStringLiteral("it cannot be replaced"));
}
