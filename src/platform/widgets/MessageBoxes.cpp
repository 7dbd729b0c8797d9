/*
 * Shows a modal message box with either OK alone or OK and Cancel, and returns the answer. If a
 * responder has been installed, it receives the prompt and answers instead. showError uses the
 * application name as its caption.
 */
#include "platform/widgets/MessageBoxes.h"

#include "platform/widgets/SystemTitle.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageBoxes::Responder &responder()
{
    static MessageBoxes::Responder instance;
    return instance;
}
} // namespace

MessageBoxes::Answer MessageBoxes::show(const QString &text, const QString &caption, Buttons buttons,
                                        Answer defaultAnswer)
{
    // An OK-only box cannot answer Cancel, so the default is forced before the responder sees it
    // as well.
    if (buttons == Buttons::Ok)
        defaultAnswer = Answer::Ok;
    if (responder())
        return responder()(Prompt{text, caption, buttons, defaultAnswer});

    QMessageBox box(QMessageBox::NoIcon, caption, text,
                    buttons == Buttons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(defaultAnswer == Answer::Cancel ? QMessageBox::Cancel : QMessageBox::Ok);
    // Escape presses Cancel when that button exists and OK otherwise.
    box.setEscapeButton(buttons == Buttons::Ok ? QMessageBox::Ok : QMessageBox::Cancel);
    if (caption.isEmpty()) {
        // winId creates the native window first, so keepTitleBarBlank has one to act on when the
        // caption is empty.
        box.winId();
        keepTitleBarBlank(&box);
    }
    // Any result other than OK, such as closing the box, counts as Cancel.
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

void MessageBoxes::showError(const QString &message)
{
    show(message, QApplication::applicationName(), Buttons::Ok);
}

void MessageBoxes::setResponder(Responder newResponder)
{
    responder() = std::move(newResponder);
}
