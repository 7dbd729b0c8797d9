#pragma once

#include <QString>

#include <functional>

// Every prompt of the program goes through here: modal, no icon, caption and buttons as asked. An
// empty caption gives a blank title bar.
// Tests install a responder that answers (and records) each prompt instead of a real box.
namespace MessageBoxes {

// OkOfferSkip: OK, and a check box "Skip all further messages of this kind"; OK with the box
// ticked answers OkSkipFurther.
enum class Buttons { Ok, OkCancel, OkOfferSkip };
enum class Answer { Ok, Cancel, OkSkipFurther };

inline const QString SkipFurtherText = QStringLiteral("Skip all further messages of this kind");

struct Prompt
{
    QString text;
    QString caption;
    Buttons buttons = Buttons::Ok;
    Answer defaultAnswer = Answer::Ok; // what Enter gives
};

// `defaultAnswer`: the button Enter presses. A question whose OK cannot be undone (deleting every
// record, say) makes it Cancel. Escape always gives Cancel where there is one.
Answer show(
    const QString &text, const QString &caption, Buttons buttons = Buttons::Ok, Answer defaultAnswer = Answer::Ok);

// The application's error box: the message under the application's name as its caption.
void showError(const QString &message);

using Responder = std::function<Answer(const Prompt &)>;
// An empty responder restores the real boxes.
void setResponder(Responder responder);

} // namespace MessageBoxes
