#pragma once

#include "platform/Table.h"

#include <QString>
#include <QStringList>

// The value of `field` in every record, walking from the first record to the end the way a
// reader of the whole table does. The table is left at its end.
inline QStringList walkValues(Table &table, const QString &field)
{
    QStringList values;
    table.first();
    while (!table.eof()) {
        values << table.text(field);
        table.next();
    }
    return values;
}
