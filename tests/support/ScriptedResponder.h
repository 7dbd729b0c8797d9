#pragma once

#include "widgets/MessageBoxes.h"

#include <QList>

// Stands in for every message box while it lives: answers each prompt with the next queued
// answer (OK when none is queued) and records what was shown.
class ScriptedResponder
{
public:
    ScriptedResponder();
    ~ScriptedResponder();
    ScriptedResponder(const ScriptedResponder &) = delete;
    ScriptedResponder &operator=(const ScriptedResponder &) = delete;

    void queue(MessageBoxes::Answer answer) { m_answers << answer; }
    const QList<MessageBoxes::Prompt> &prompts() const { return m_prompts; }
    QStringList texts() const;
    void clear() { m_prompts.clear(); }
    // Runs `action` when the next prompt is shown, before it is answered (to look at the window
    // while the box would be open).
    void onNextPrompt(std::function<void(const MessageBoxes::Prompt &)> action) { m_onNext = std::move(action); }

private:
    QList<MessageBoxes::Answer> m_answers;
    QList<MessageBoxes::Prompt> m_prompts;
    std::function<void(const MessageBoxes::Prompt &)> m_onNext;
};
