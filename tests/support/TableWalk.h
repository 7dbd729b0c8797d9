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

// Every record's values of `fields`, joined by '|', in the table's order: one string per record,
// so that a whole register compares in one QCOMPARE.
inline QStringList joinedRows(Table *table, const QStringList &fields)
{
    QList<QList<QVariant>> columns;
    for (const QString &field : fields)
        columns << table->fieldValues(field);
    QStringList rows;
    for (qsizetype row = 0; !columns.isEmpty() && row < columns.first().size(); ++row) {
        QStringList values;
        for (const auto &column : columns)
            values << column.at(row).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}
