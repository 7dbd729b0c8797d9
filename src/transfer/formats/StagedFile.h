#pragma once

#include <QString>

// A file written under a temporary name in its target's folder and moved into place only when
// complete, so that a failed or interrupted export never leaves a file that looks finished.
// The temporary file is removed when the object goes away uncommitted.
class StagedFile
{
public:
    explicit StagedFile(QString targetPath);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Reserves the temporary name (creating an empty file there). False with errorString() set
    // when the folder cannot be written.
    bool prepare();
    // Where to write: a path beside the target, for libraries that open files by name.
    QString stagingPath() const { return m_staging; }
    QString targetPath() const { return m_target; }
    // Replaces the target with the staged file. False with errorString() set on failure.
    bool commit();
    void discard();
    QString errorString() const { return m_error; }

    // The file that goes with a table beside it (memos, for example): the target's name with
    // another extension, in capitals when the target's extension is.
    static QString companionPath(const QString &targetPath, const QString &extension);

private:
    QString m_target;
    QString m_staging;
    QString m_error;
    bool m_committed = false;
};
