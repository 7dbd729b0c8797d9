#pragma once

#include <QString>

// What the program's rules tell or ask the user: the exact text, caption and buttons of one
// message. The window shows it in a message box; another front (a test, a check run from the
// command line) answers it in its own way.
struct UserMessage
{
    // OkOfferSkip: OK, and a choice to pass over further messages of the same text; OK with
    // that choice made answers OkSkipFurther.
    enum class Buttons { Ok, OkCancel, OkOfferSkip };
    enum class Answer { Ok, Cancel, OkSkipFurther };

    QString text;
    QString caption;
    Buttons buttons = Buttons::Ok;
    // The answer that Enter alone gives.
    Answer defaultAnswer = Answer::Ok;
};

// Where the rules send their messages.
class UserMessages
{
public:
    virtual ~UserMessages() = default;
    // Shows `message` and returns the answer (Ok for a message with one button).
    virtual UserMessage::Answer show(const UserMessage &message) = 0;
};
