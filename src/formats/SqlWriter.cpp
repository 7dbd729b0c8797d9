/*
 * Builds a SQL script in the three steps StreamTargetWriter calls in order. writeStart() writes a
 * generator comment, a CREATE TABLE with one typed column per export column, and BEGIN, and keeps
 * the INSERT prefix in m_insertStart. writeRecord() appends that prefix and one literal per
 * column. writeEnd() adds COMMIT. Every statement goes through put(), so it is buffered as UTF-8
 * until the base class flushes.
 */
#include "SqlWriter.h"

#include "WriterText.h"

#include <QDate>
#include <QSet>

SqlWriter::SqlWriter(QIODevice *device) : StreamTargetWriter(device)
{ }

// Doubling each double quote keeps a name whole as one identifier: a"b becomes "a""b".
QString SqlWriter::identifier(const QString &name)
{
    QString inner = WriterText::oneLine(name);
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Example: O'Brien becomes 'O''Brien', so the quote cannot close the literal early.
QString SqlWriter::stringLiteral(const QString &text)
{
    QString inner = WriterText::withoutControls(text, true);
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

bool SqlWriter::writeStart()
{
    // An empty table name falls back to LinkCheck, so the script always names a table.
    const QString table
        = identifier(options().sqlTableName.isEmpty() ? QStringLiteral("LinkCheck") : options().sqlTableName);
    // Column names must differ inside a table; a title used twice takes its field's name too.
    QStringList names;
    QSet<QString> seen;
    for (const ExportColumn &column : options().columns) {
        QString name = WriterText::oneLine(column.title).trimmed();
        if (name.isEmpty())
            name = column.field;
        // The seen set holds lower-case names, so a second column titled Name, or name, becomes
        // "Name (2)" and a third becomes "Name (3)". A blank title is numbered from the field's
        // name instead.
        for (int n = 2; seen.contains(name.toLower()); ++n)
            name = QStringLiteral("%1 (%2)").arg(
                column.title.trimmed().isEmpty() ? column.field : column.title.trimmed(), QString::number(n));
        seen.insert(name.toLower());
        names << identifier(name);
    }

    QString script = QStringLiteral("-- %1\n").arg(WriterText::oneLine(options().generator));
    script += QStringLiteral("CREATE TABLE %1 (\n").arg(table);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const ExportColumn &column = options().columns[i];
        QString type;
        switch (column.kind) {
        case ExportColumn::Kind::Text:
            // A Text column with size 40 becomes VARCHAR(40); a size of 0 gives unbounded TEXT.
            type = column.size > 0 ? QStringLiteral("VARCHAR(%1)").arg(column.size) : QStringLiteral("TEXT");
            break;
        case ExportColumn::Kind::Memo:
            type = QStringLiteral("TEXT");
            break;
        case ExportColumn::Kind::Integer:
            type = QStringLiteral("INTEGER");
            break;
        case ExportColumn::Kind::Date:
            type = QStringLiteral("DATE");
            break;
        }
        // A comma follows every column but the last, since a trailing comma before the closing
        // parenthesis is a syntax error.
        script += QStringLiteral("  %1 %2%3\n")
                      .arg(names[i], type, i + 1 < names.size() ? QStringLiteral(",") : QString());
    }
    script += QLatin1String(");\nBEGIN;\n");
    m_insertStart = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(table, names.join(QStringLiteral(", ")));
    return put(script);
}

bool SqlWriter::writeRecord(const QVariantList &values)
{
    QString statement = m_insertStart;
    // The loop runs over the columns, not the values, so a short row still fills every column;
    // values.value() returns an invalid QVariant for a missing entry, which is written as NULL.
    for (qsizetype i = 0; i < options().columns.size(); ++i) {
        if (i > 0)
            statement += QLatin1String(", ");
        const QVariant value = values.value(i);
        if (value.isNull() || !value.isValid()) {
            statement += QLatin1String("NULL");
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            statement += QString::number(value.toLongLong());
            break;
        case QMetaType::QDate:
            // An invalid date is written as NULL rather than as a literal the DATE column would
            // reject.
            statement += value.toDate().isValid()
                ? QLatin1Char('\'') + value.toDate().toString(Qt::ISODate) + QLatin1Char('\'')
                : QStringLiteral("NULL");
            break;
        default: {
            const QString text = value.toString();
            // Empty text is written as NULL, so an empty string and a missing value load the same
            // way.
            statement += text.isEmpty() ? QStringLiteral("NULL") : stringLiteral(text);
        }
        }
    }
    statement += QLatin1String(");\n");
    return put(statement);
}

bool SqlWriter::writeEnd()
{
    // Closes the transaction that writeStart() opened with BEGIN.
    return put(QByteArrayView("COMMIT;\n"));
}
