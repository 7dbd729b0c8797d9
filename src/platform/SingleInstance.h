#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Admits one running instance per user session. The lock is a file in the user's runtime folder
// that names the holding process, so a crashed holder does not block the next start.
//
// Only a live holder keeps a start out. A lock file that names nobody (empty, garbage, left half
// written) is taken over; a lock that cannot be made at all (a folder of that name in the way, a
// runtime folder that is full or cannot be written) lets the program start without it, and
// problem() tells the user why.
class SingleInstance
{
public:
    enum class Outcome {
        Acquired, // this process holds the lock
        HeldByAnother, // a live instance holds it: end the start
        Unavailable, // no lock could be taken: start without it, after telling the user
    };

    // `folder` empty: the user's runtime folder (the temporary folder when there is none).
    explicit SingleInstance(const QString &name, const QString &folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    Outcome acquire();
    // Why the lock is unavailable, naming the lock file; empty otherwise.
    QString problem() const { return m_problem; }
    QString lockFilePath() const { return m_path; }

private:
    enum class Holder { Live, Gone, Unknown };
    Holder holder() const;
    Outcome takeOverUnreadable();
    Outcome unavailable(const QString &reason);

    QString m_path;
    QString m_problem;
    std::unique_ptr<QLockFile> m_lock;
};
