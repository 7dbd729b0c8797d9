#include "ScriptedResponder.h"

ScriptedResponder::ScriptedResponder()
{
    MessageBoxes::setResponder([this](const MessageBoxes::Prompt &prompt) {
        m_prompts << prompt;
        if (m_onNext) {
            auto action = std::move(m_onNext);
            m_onNext = nullptr;
            action(prompt);
        }
        return m_answers.isEmpty() ? MessageBoxes::Answer::Ok : m_answers.takeFirst();
    });
}

ScriptedResponder::~ScriptedResponder()
{
    MessageBoxes::setResponder(nullptr);
}

QStringList ScriptedResponder::texts() const
{
    QStringList result;
    for (const auto &prompt : m_prompts)
        result << prompt.text;
    return result;
}
