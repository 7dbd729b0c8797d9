#include "support/ScriptedResponder.h"

#include <QTest>

ScriptedResponder::ScriptedResponder()
{
    MessageBoxes::setResponder([this](const MessageBoxes::Prompt &prompt) {
        m_prompts << prompt;
        if (m_onNext) {
            auto action = std::move(m_onNext);
            m_onNext = nullptr;
            action(prompt);
        }
        if (m_answers.isEmpty()) {
            const QString message = QStringLiteral("A message box the test did not expect: \"%1\" (caption \"%2\")")
                                        .arg(prompt.text, prompt.caption);
            // Outside a test function (a benchmark), there is no test to fail: it is said instead.
            if (QTest::currentTestFunction())
                QTest::qFail(qPrintable(message), __FILE__, __LINE__);
            else
                qWarning("%s", qPrintable(message));
            return MessageBoxes::Answer::Ok;
        }
        return m_answers.takeFirst();
    });
}

ScriptedResponder::~ScriptedResponder()
{
    MessageBoxes::setResponder(nullptr);
    if (m_answers.isEmpty())
        return;
    const QString message = QStringLiteral("%1 message box(es) the test expected never appeared (boxes shown: %2)")
                                .arg(m_answers.size())
                                .arg(m_prompts.size());
    m_answers.clear();
    // A test that has failed already may have stopped before its boxes; that failure is the one
    // to see. Outside a test function (a benchmark) there is no test to fail: it is said instead.
    if (QTest::currentTestFunction() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    else if (!QTest::currentTestFunction())
        qWarning("%s", qPrintable(message));
}

QStringList ScriptedResponder::texts() const
{
    QStringList result;
    for (const auto &prompt : m_prompts)
        result << prompt.text;
    return result;
}
