#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QIODevice>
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

    // Reserves the temporary name (creating an empty file there), after clearing the folder of
    // files that earlier runs staged and never finished (removeAbandoned). False with
    // errorString() set when the folder cannot be written.
    bool prepare();
    // Where to write: a path beside the target, for libraries that open files by name.
    QString stagingPath() const { return m_staging; }
    QString targetPath() const { return m_target; }
    // Replaces the target with the staged file, once its contents are on the disk. The finished
    // file keeps the permissions of the file it replaces, or a new file's under the user's umask.
    // False with errorString() set on failure.
    bool commit();
    void discard();
    QString errorString() const { return m_error; }

    // Removes from `folder` the staged files that a run of the program which ended before it
    // could finish or discard them left there: hidden files named as prepare() names them,
    // mode 0600, owned by this user and last written before this run began. Returns how many.
    static int removeAbandoned(const QString &folder);

    // Writes all of `bytes` to `file`, or flushes what it holds. A write the disk takes only in
    // part leaves the file without a reason (Qt then says "Unknown error"); the rest is offered
    // once more, so that a refusal comes with the system's own reason, a full disk among them.
    static bool writeFully(QIODevice &file, QByteArrayView bytes);
    static bool flushFully(QFileDevice &file);

    // The file that goes with a table beside it (memos, for example): the target's name with
    // another extension, in capitals when the target's extension is.
    static QString companionPath(const QString &targetPath, const QString &extension);

private:
    QString m_target;
    QString m_staging;
    QString m_error;
    unsigned m_newFileMode = 0600; // what a new file in the target's folder gets, found by prepare()
    bool m_committed = false;
};
