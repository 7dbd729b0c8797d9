#pragma once

#include "widgets/MessageBoxes.h"

#include <QList>

// Stands in for every message box while it lives and records what was shown. A test says which
// boxes it expects: queue(answer) expects one more box and answers it so; boxes are answered in
// the order they were queued. A box shown with nothing queued fails the test, so that no box
// goes unnoticed; so does a box queued and never shown, when the responder goes away (with the
// fixture that holds it, at the end of the test function at the latest).
class ScriptedResponder
{
public:
    ScriptedResponder();
    ~ScriptedResponder();
    ScriptedResponder(const ScriptedResponder &) = delete;
    ScriptedResponder &operator=(const ScriptedResponder &) = delete;

    // Expects one more box, answered with `answer`.
    void queue(MessageBoxes::Answer answer) { m_answers << answer; }
    // Expects `count` more boxes, each answered with OK.
    void expectOk(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            queue(MessageBoxes::Answer::Ok);
    }
    // Boxes queued and not yet shown.
    int pending() const { return int(m_answers.size()); }
    // Withdraws the boxes queued and not yet shown, for a test that allowed for more boxes than
    // may come, or that has found out and reported itself that they did not come.
    void dropPending() { m_answers.clear(); }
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
