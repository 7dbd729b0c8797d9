#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

// The POSIX advisory locks a process holds on a file, as the kernel lists them in /proc/locks:
// what SQLite holds on a database it has open ("1: POSIX  ADVISORY  READ 4242 08:02:131 ...": the
// kind, the owning process, the device as hexadecimal major:minor and the inode).
namespace FileLocks {

inline int count(const QString &path, qint64 pid = QCoreApplication::applicationPid())
{
    struct stat status
    { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(status.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(status.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(quint64(status.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int held = 0;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A request still waiting is listed with "->" and holds nothing.
        const qsizetype kind = fields.indexOf(QStringLiteral("POSIX"));
        if (kind < 1 || fields.at(kind - 1) == QLatin1String("->") || fields.size() < kind + 5)
            continue;
        if (fields.at(kind + 3).toLongLong() == pid && fields.at(kind + 4).compare(file, Qt::CaseInsensitive) == 0)
            ++held;
    }
    return held;
}

// What an open SQLite database in write-ahead-log mode holds while it is idle: a shared lock on the
// database file and a read lock on its shared-memory file. Without them another program takes the
// database for unused and may delete its live log.
inline bool databaseHeld(const QString &databaseFile, qint64 pid = QCoreApplication::applicationPid())
{
    return count(databaseFile, pid) > 0 && count(databaseFile + QStringLiteral("-shm"), pid) > 0;
}

} // namespace FileLocks
