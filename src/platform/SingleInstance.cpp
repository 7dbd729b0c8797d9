#include "SingleInstance.h"

#include <QDir>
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

// A file left by a holder that no longer runs is recognised by its process id and cleared by
// tryLock itself.
bool SingleInstance::acquire()
{
    return m_lock->isLocked() || m_lock->tryLock(0);
}
