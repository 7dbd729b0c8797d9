/*
 * Records each message, runs the whenShown hook, then answers with the next expected answer. It
 * fails the test when no answer remains, and again at destruction for answers left over.
 */
#include "support/RecordingMessages.h"

#include <QTest>

RecordingMessages::~RecordingMessages()
{
    // Nothing is reported outside a test function, or when the test already failed, since that
    // earlier failure is the one to see.
    if (m_answers.isEmpty() || !QTest::currentTestFunction() || QTest::currentTestFailed())
        return;
    QTest::qFail(
        qPrintable(QStringLiteral("%1 expected message(s) never came").arg(m_answers.size())), __FILE__, __LINE__);
}

UserMessage::Answer RecordingMessages::show(const UserMessage &message)
{
    // Recorded before the hook runs, so the hook already finds it in shown().
    m_shown << message;
    if (whenShown)
        whenShown(message);
    if (m_answers.isEmpty()) {
        const QString text = QStringLiteral("A message the test did not expect: \"%1\" (caption \"%2\")")
                                 .arg(message.text, message.caption);
        // Outside a test function (a benchmark), there is no test to fail: it is said instead.
        if (QTest::currentTestFunction())
            QTest::qFail(qPrintable(text), __FILE__, __LINE__);
        else
            qWarning("%s", qPrintable(text));
        // Ok lets the code under test go on.
        return UserMessage::Answer::Ok;
    }
    return m_answers.takeFirst();
}

QStringList RecordingMessages::texts() const
{
    QStringList result;
    for (const UserMessage &message : m_shown)
        result << message.text;
    return result;
}
