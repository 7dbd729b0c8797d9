#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Admits one running instance per user session. The lock is a file in the user's runtime
// folder that names the holding process, so a crashed holder does not block the next start.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the lock; false when another instance does.
    bool acquire();
    QString lockFilePath() const { return m_path; }

private:
    bool holderIsGone() const;

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
