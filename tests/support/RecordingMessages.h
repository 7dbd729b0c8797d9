#pragma once

#include "core/register/UserMessages.h"

#include <QList>
#include <QStringList>

#include <functional>

// Answers the register's messages in a test without any window, and records them. A test says
// which messages it expects: expect(answer) expects one more and answers it so, in the order they
// were expected. A message with nothing expected fails the test, so that none goes unnoticed, and
// so does an expected message that never came.
class RecordingMessages : public UserMessages
{
public:
    RecordingMessages() = default;
    ~RecordingMessages() override;
    RecordingMessages(const RecordingMessages &) = delete;
    RecordingMessages &operator=(const RecordingMessages &) = delete;

    UserMessage::Answer show(const UserMessage &message) override;

    // Expects one more message, answered with `answer`.
    void expect(UserMessage::Answer answer = UserMessage::Answer::Ok) { m_answers << answer; }
    // Messages expected and not yet shown.
    int pending() const { return int(m_answers.size()); }
    const QList<UserMessage> &shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

    // Runs as each message is shown, before it is answered: what the test checks while a box
    // would wait for the user.
    std::function<void(const UserMessage &message)> whenShown;

private:
    QList<UserMessage::Answer> m_answers;
    QList<UserMessage> m_shown;
};
