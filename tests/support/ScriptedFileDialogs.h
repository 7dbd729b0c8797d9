#pragma once

#include "widgets/FileDialogs.h"

#include <QList>
#include <QStringList>

// Stands in for every file dialog while it lives: answers each request with the next queued
// path (an empty path is the user cancelling) and records the request. A dialog for which no
// answer was queued fails the test.
class ScriptedFileDialogs
{
public:
    ScriptedFileDialogs();
    ~ScriptedFileDialogs();
    ScriptedFileDialogs(const ScriptedFileDialogs &) = delete;
    ScriptedFileDialogs &operator=(const ScriptedFileDialogs &) = delete;

    void queue(const QString &path) { m_answers << path; }
    const QList<FileDialogs::Request> &requests() const { return m_requests; }
    int unanswered() const { return m_answers.size(); }

private:
    QStringList m_answers;
    QList<FileDialogs::Request> m_requests;
};
