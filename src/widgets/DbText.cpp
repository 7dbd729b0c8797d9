#include "widgets/DbText.h"

#include "platform/Table.h"
#include "widgets/DataSource.h"

#include <QDate>

DbText::DbText(QWidget *parent) :
    QLabel(parent),
    m_link(new FieldLink(
        this, [this](const QString &text) { showStored(text); }, [] { return QString(); }))
{ }

void DbText::setDataSource(DataSource *source)
{
    m_link->setDataSource(source);
}

void DbText::setFieldName(const QString &name)
{
    m_link->setFieldName(name);
}

void DbText::showStored(const QString &text)
{
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // Year first and numeric: unambiguous in every locale and narrow enough for a small label.
    setText(date.isValid() ? date.toString(Qt::ISODate) : text);
}
