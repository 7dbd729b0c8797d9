#include "widgets/DbLineEdit.h"

#include "platform/Table.h"
#include "widgets/DataSource.h"
#include "widgets/Guarded.h"

#include <QValidator>

namespace {

qsizetype codePoints(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

bool breaksTheLine(QChar c)
{
    switch (c.unicode()) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

} // namespace

// Every change the user makes passes through here before it is shown, so that pasting, dropping
// and typing are treated alike. Text the program shows (a stored value) is left as it is.
class DbLineEdit::OneLine : public QValidator
{
public:
    explicit OneLine(DbLineEdit *editor) : QValidator(editor), m_editor(editor) { }

    State validate(QString &input, int &pos) const override
    {
        if (m_editor->m_loading)
            return Acceptable;
        flatten(input, pos);
        fit(input, pos);
        return Acceptable;
    }

private:
    // CR LF is one line break and becomes one space.
    static void flatten(QString &input, int &pos)
    {
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (!breaksTheLine(input.at(i)))
                continue;
            if (input.at(i) == QLatin1Char('\r') && i + 1 < input.size() && input.at(i + 1) == QLatin1Char('\n')) {
                input.remove(i + 1, 1);
                if (pos > i + 1)
                    --pos;
            }
            input[i] = QLatin1Char(' ');
        }
    }

    // What grew the text beyond the field's size was inserted just before the cursor: that much
    // of it is taken out again, whole characters only. Text that was already too long (stored by
    // another program) is not cut here.
    void fit(QString &input, int &pos) const
    {
        const int size = m_editor->m_size;
        if (size <= 0)
            return;
        const qsizetype length = codePoints(input);
        qsizetype excess = std::min<qsizetype>(length - size, length - m_editor->m_shownLength);
        while (excess > 0 && pos > 0) {
            int start = pos - 1;
            if (start > 0 && input.at(start).isLowSurrogate() && input.at(start - 1).isHighSurrogate())
                --start;
            input.remove(start, pos - start);
            pos = start;
            --excess;
        }
    }

    DbLineEdit *m_editor;
};

DbLineEdit::DbLineEdit(QWidget *parent) :
    QLineEdit(parent),
    m_link(new FieldLink(
        this, [this](const QString &text) { showStored(text); }, [this] { return text(); }))
{
    setValidator(new OneLine(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { m_shownLength = codePoints(text); });
    connect(this, &QLineEdit::textEdited, m_link, &FieldLink::userEdited);
    connect(m_link, &FieldLink::editableChanged, this, [this](bool editable) { setReadOnly(!editable); });
    setReadOnly(true);
}

void DbLineEdit::showStored(const QString &text)
{
    m_loading = true;
    setText(text);
    m_loading = false;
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
    if (source && source->table() && !m_link->fieldName().isEmpty()) {
        for (const FieldDef &field : source->table()->fieldDefs()) {
            if (field.name.compare(m_link->fieldName(), Qt::CaseInsensitive) == 0 && field.type == FieldType::String)
                size = field.size;
        }
    }
    // The editor's own limit counts UTF-16 units, in which a character outside the BMP takes two:
    // the limit in characters is kept by the validator instead.
    m_size = size;
}

void DbLineEdit::setEditorText(const QString &text)
{
    showStored(text);
    m_link->programEdited();
}

void DbLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    runGuarded([this] { m_link->handOver(); });
}
