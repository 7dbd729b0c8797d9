/*
 * Binds a QLineEdit to one field through a FieldLink. The link writes record text in with setText
 * and reads it back with text(). It is told of typing, program edits and focus loss. Its
 * editableChanged signal switches read-only on and off.
 */
#include "DbLineEdit.h"

#include "Table.h"
#include "widgets/DataSource.h"
#include "widgets/Guarded.h"

DbLineEdit::DbLineEdit(QWidget *parent)
    : QLineEdit(parent),
      m_link(new FieldLink(
          this, [this](const QString &text) { setText(text); }, [this] { return text(); }))
{
    connect(this, &QLineEdit::textEdited, m_link, &FieldLink::userEdited);
    connect(m_link, &FieldLink::editableChanged, this, [this](bool editable) { setReadOnly(!editable); });
    // Stays read-only until the link reports the field editable.
    setReadOnly(true);
}

void DbLineEdit::setDataSource(DataSource *source)
{
    m_link->setDataSource(source);
    updateLimits();
}

void DbLineEdit::setFieldName(const QString &name)
{
    m_link->setFieldName(name);
    updateLimits();
}

void DbLineEdit::updateLimits()
{
    const DataSource *source = m_link->dataSource();
    int size = 0;
    // Field names match without regard to case, and the last matching String field decides the
    // size.
    if (source && source->table() && !m_link->fieldName().isEmpty()) {
        for (const FieldDef &field : source->table()->fieldDefs()) {
            if (field.name.compare(m_link->fieldName(), Qt::CaseInsensitive) == 0 && field.type == FieldType::String)
                size = field.size;
        }
    }
    // 32767 is QLineEdit's own default, used for non-String fields, unknown fields or sizes of
    // zero.
    setMaxLength(size > 0 ? size : 32767);
}

void DbLineEdit::setEditorText(const QString &text)
{
    setText(text);
    // setText emits no textEdited, so the link is told of the change separately.
    m_link->programEdited();
}

void DbLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    runGuarded([this] { m_link->handOver(); });
}
