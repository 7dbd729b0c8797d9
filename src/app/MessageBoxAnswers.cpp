/*
 * Carries a register message into a message box and the box's answer back, mapping each value of
 * one side's buttons and answers to the same-named value of the other.
 */
#include "app/MessageBoxAnswers.h"

#include "widgets/MessageBoxes.h"

namespace {

MessageBoxes::Buttons boxButtons(UserMessage::Buttons buttons)
{
    switch (buttons) {
    case UserMessage::Buttons::Ok:
        return MessageBoxes::Buttons::Ok;
    case UserMessage::Buttons::OkCancel:
        return MessageBoxes::Buttons::OkCancel;
    case UserMessage::Buttons::OkOfferSkip:
        return MessageBoxes::Buttons::OkOfferSkip;
    }
    // A buttons value outside the enum's listed cases gets a plain Ok box.
    return MessageBoxes::Buttons::Ok;
}

MessageBoxes::Answer boxAnswer(UserMessage::Answer answer)
{
    switch (answer) {
    case UserMessage::Answer::Ok:
        return MessageBoxes::Answer::Ok;
    case UserMessage::Answer::Cancel:
        return MessageBoxes::Answer::Cancel;
    case UserMessage::Answer::OkSkipFurther:
        return MessageBoxes::Answer::OkSkipFurther;
    }
    // An unlisted default answer falls back to Ok.
    return MessageBoxes::Answer::Ok;
}

UserMessage::Answer messageAnswer(MessageBoxes::Answer answer)
{
    switch (answer) {
    case MessageBoxes::Answer::Ok:
        return UserMessage::Answer::Ok;
    case MessageBoxes::Answer::Cancel:
        return UserMessage::Answer::Cancel;
    case MessageBoxes::Answer::OkSkipFurther:
        return UserMessage::Answer::OkSkipFurther;
    }
    // An unlisted box answer reads as Cancel rather than Ok.
    return UserMessage::Answer::Cancel;
}

} // namespace

UserMessage::Answer MessageBoxAnswers::show(const UserMessage &message)
{
    // The default answer is mapped like the buttons, so the box preselects it.
    return messageAnswer(MessageBoxes::show(
        message.text, message.caption, boxButtons(message.buttons), boxAnswer(message.defaultAnswer)));
}
