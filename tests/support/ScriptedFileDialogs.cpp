/*
 * Installs a FileDialogs responder for this object's life that records each request and answers
 * with queued paths in order.
 */
#include "ScriptedFileDialogs.h"

#include <QTest>

ScriptedFileDialogs::ScriptedFileDialogs()
{
    FileDialogs::setResponder([this](const FileDialogs::Request &request) {
        m_requests << request;
        if (m_answers.isEmpty()) {
            const QByteArray what = "a file dialog was shown with no answer queued: " + request.caption.toUtf8();
            QTest::qFail(what.constData(), __FILE__, __LINE__);
            // An empty path reads as the user cancelling.
            return QString();
        }
        return m_answers.takeFirst();
    });
}

ScriptedFileDialogs::~ScriptedFileDialogs()
{
    FileDialogs::setResponder(nullptr);
}
