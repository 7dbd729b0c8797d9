/*
 * Builds the reminder template dialog from the template ReminderMail::load returns, with a subject
 * line, a body box and, below them, a rich-text table of every field ReminderMail::fields offers.
 * OK hands the edited subject and body to ReminderMail::save and closes only when that reports
 * success; Cancel closes without writing anything.
 */
#include "app/ReminderTemplateDialog.h"

#include "widgets/MessageBoxes.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ReminderTemplateDialog::ReminderTemplateDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("reminderTemplateDialog"));
    setWindowTitle(QStringLiteral("Reminder Template"));

    // The editors start from the saved template, so Cancel leaves what was saved untouched.
    const ReminderTemplate saved = ReminderMail::load();
    m_subjectEdit = new QLineEdit(saved.subject, this);
    m_subjectEdit->setObjectName(QStringLiteral("subjectEdit"));
    m_bodyEdit = new QPlainTextEdit(saved.body, this);
    m_bodyEdit->setObjectName(QStringLiteral("bodyEdit"));
    // Tab moves focus on to the next widget instead of typing a tab character into the body.
    m_bodyEdit->setTabChangesFocus(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Subject:"), m_subjectEdit);
    form->addRow(QStringLiteral("&Body:"), m_bodyEdit);

    QStringList rows;
    // Names and meanings are HTML-escaped because the label is shown as rich text; a field named x
    // appears in code style as {x}.
    for (const ReminderMail::Field &field : ReminderMail::fields())
        rows << QStringLiteral("<tr><td><code>{%1}</code>&nbsp;&nbsp;</td><td>%2</td></tr>")
                    .arg(field.name.toHtmlEscaped(), field.meaning.toHtmlEscaped());
    auto *fieldsLabel = new QLabel(QStringLiteral("The envelope button fills in these fields for the current site; "
                                                  "leave both boxes empty to open a blank message as before."
                                                  "<table cellspacing=\"2\">%1</table>")
                                       .arg(rows.join(QString())),
        this);
    fieldsLabel->setObjectName(QStringLiteral("fieldsLabel"));
    fieldsLabel->setWordWrap(true);
    fieldsLabel->setTextFormat(Qt::RichText);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    // Stretch factor 1 gives the form, and so the body box, the room the window gains when
    // resized, while the label and buttons keep their size.
    layout->addLayout(form, 1);
    layout->addWidget(fieldsLabel);
    layout->addWidget(buttons);
    resize(480, 380);
}

ReminderTemplate ReminderTemplateDialog::reminder() const
{
    // Read straight from the editors, so it holds unsaved edits; accept() saves exactly this pair.
    return {m_subjectEdit->text(), m_bodyEdit->toPlainText()};
}

// A template that cannot be saved keeps the dialog open with what the user wrote.
void ReminderTemplateDialog::accept()
{
    if (!ReminderMail::save(reminder())) {
        // The message names the path from ReminderMail::filePath, so the user sees where the write
        // failed.
        MessageBoxes::show(QStringLiteral("Cannot save the reminder template to \"%1\".").arg(ReminderMail::filePath()),
            QStringLiteral("Error"));
        return;
    }
    QDialog::accept();
}
