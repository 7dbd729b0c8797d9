/*
 * Shows a memo field through FieldLink and converts line endings both ways: CR LF or a lone CR
 * becomes LF in the editor, and every LF becomes CR LF when the link reads the text back. Text set
 * while m_loading is true comes from the program and is never reported as a user edit.
 */
#include "widgets/DbMemo.h"

#include "widgets/DataSource.h"
#include "widgets/Guarded.h"

namespace {
QString toEditor(QString text)
{
    // CR LF is replaced first. "a\r\nb" becomes "a\nb"; replacing lone CRs first would give
    // "a\n\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

DbMemo::DbMemo(QWidget *parent) :
    QPlainTextEdit(parent),
    m_link(new FieldLink(
        this, [this](const QString &text) { showStored(text); }, [this] { return storedText(); }))
{
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_link->userEdited();
    });
    connect(m_link, &FieldLink::editableChanged, this, [this](bool editable) { setReadOnly(!editable); });
    setReadOnly(true);
}

void DbMemo::showStored(const QString &text)
{
    m_loading = true;
    setPlainText(toEditor(text));
    m_loading = false;
}

QString DbMemo::storedText() const
{
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void DbMemo::setDataSource(DataSource *source)
{
    m_link->setDataSource(source);
}

DataSource *DbMemo::dataSource() const
{
    return m_link->dataSource();
}

void DbMemo::setFieldName(const QString &name)
{
    m_link->setFieldName(name);
}

void DbMemo::setEditorText(const QString &text)
{
    showStored(text);
    m_link->programEdited();
}

void DbMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    runGuarded([this] { m_link->handOver(); });
}
