#pragma once

#include <QPlainTextEdit>

class DataSource;
class FieldLink;

// A multi-line editor of one memo field. Lines are stored ended by CR LF, as text files of
// the program are; any line ending is shown.
class DbMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit DbMemo(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    void setFieldName(const QString &name);
    void setEditorText(const QString &text);
    FieldLink *link() const { return m_link; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Shows the stored text (not a change by the user).
    void showStored(const QString &text);
    QString storedText() const;

    FieldLink *m_link;
    bool m_loading = false;
};
