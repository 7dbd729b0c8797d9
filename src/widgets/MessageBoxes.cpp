/*
 * show() is the single path for every prompt. It first normalises the default answer, then gives
 * the prompt to the installed responder if there is one; otherwise it builds a QMessageBox and
 * turns its result back into an Answer. The responder sits in a function-local static that show()
 * and setResponder() share, so a responder set once answers every later prompt until it is
 * cleared.
 */
#include "widgets/MessageBoxes.h"

#include "widgets/SystemTitle.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>

namespace {
MessageBoxes::Responder &responder()
{
    static MessageBoxes::Responder instance;
    return instance;
}
} // namespace

MessageBoxes::Answer MessageBoxes::show(
    const QString &text, const QString &caption, Buttons buttons, Answer defaultAnswer)
{
    // Only OkCancel has a Cancel button that could be the default, so for Ok and OkOfferSkip any
    // default is forced to Ok. A responder therefore never sees Cancel as the default of a
    // one-button prompt.
    if (buttons != Buttons::OkCancel)
        defaultAnswer = Answer::Ok;
    if (responder())
        return responder()(Prompt{text, caption, buttons, defaultAnswer});

    const bool withCancel = buttons == Buttons::OkCancel;
    QMessageBox box(QMessageBox::NoIcon, caption, text,
        withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, QApplication::activeWindow());
    box.setDefaultButton(withCancel && defaultAnswer == Answer::Cancel ? QMessageBox::Cancel : QMessageBox::Ok);
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    if (buttons == Buttons::OkOfferSkip)
        box.setCheckBox(new QCheckBox(SkipFurtherText, &box));
    if (caption.isEmpty()) {
        // winId() makes the native window exist now, since keepTitleBarBlank() acts on it and must
        // run before exec() shows the box.
        box.winId();
        keepTitleBarBlank(&box);
    }
    if (box.exec() != QMessageBox::Ok)
        return Answer::Cancel;
    // Only OkOfferSkip adds the check box, so the other kinds reaching here always answer plain
    // Ok.
    return box.checkBox() && box.checkBox()->isChecked() ? Answer::OkSkipFurther : Answer::Ok;
}

void MessageBoxes::showError(const QString &message)
{
    show(message, QApplication::applicationName(), Buttons::Ok);
}

void MessageBoxes::setResponder(Responder newResponder)
{
    responder() = std::move(newResponder);
}
