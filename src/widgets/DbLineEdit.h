#pragma once

#include <QLineEdit>

class DataSource;
class FieldLink;

// A one-line editor of one field of the current record.
//
// What the user types, pastes or drops stays on one line: a line break (CR LF, CR or LF) or a tab
// becomes a space, as in the desktop's own line editors. A field of limited size takes as many
// characters as it holds, counted as characters (code points), never half of one: what does not
// fit of a paste is left out from its end.
class DbLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DbLineEdit(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    void setFieldName(const QString &name);
    // Shows `text` as if typed: while the record is edited, the next post stores it.
    void setEditorText(const QString &text);
    FieldLink *link() const { return m_link; }
    // The most characters the field holds; 0 for no limit.
    int fieldSize() const { return m_size; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    class OneLine;

    void updateLimits();
    void showStored(const QString &text);

    FieldLink *m_link;
    int m_size = 0;
    qsizetype m_shownLength = 0; // characters of the text shown before the change under way
    bool m_loading = false; // the program, not the user, is putting text into the editor
};
