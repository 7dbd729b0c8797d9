#pragma once

#include "core/check/ReminderMail.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

// Where the user writes, once, the reminder the envelope button sends a partner: a subject, a body
// and the fields they may use. OK saves it (an emptied template removes it); Cancel keeps the
// saved one.
class ReminderTemplateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReminderTemplateDialog(QWidget *parent = nullptr);

    QLineEdit *subjectEdit() const { return m_subjectEdit; }
    QPlainTextEdit *bodyEdit() const { return m_bodyEdit; }
    ReminderTemplate reminder() const;

    void accept() override;

private:
    QLineEdit *m_subjectEdit = nullptr;
    QPlainTextEdit *m_bodyEdit = nullptr;
};
