#pragma once

#include <QLabel>

class DataSource;
class FieldLink;

// Shows one field of the current record as read-only text; dates as YYYY-MM-DD.
class DbText : public QLabel
{
    Q_OBJECT

public:
    explicit DbText(QWidget *parent = nullptr);
    void setDataSource(DataSource *source);
    void setFieldName(const QString &name);

private:
    void showStored(const QString &text);

    FieldLink *m_link;
};
