#include "core/transfer/ExportRun.h"

#include "core/register/SiteSchema.h"
#include "platform/LockedFiles.h"
#include "platform/Table.h"

#include <QDate>
#include <QDir>

namespace {

ExportColumn::Kind columnKind(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return ExportColumn::Kind::Text;
    case FieldType::Memo:
        return ExportColumn::Kind::Memo;
    case FieldType::Integer:
        return ExportColumn::Kind::Integer;
    case FieldType::Date:
        return ExportColumn::Kind::Date;
    }
    return ExportColumn::Kind::Text;
}

// The value as writers take it: text as QString, numbers as int (nothing for none), dates as
// QDate (a null date for none). The table keeps dates as ISO text.
QVariant exportValue(const QVariant &stored, ExportColumn::Kind kind)
{
    switch (kind) {
    case ExportColumn::Kind::Text:
    case ExportColumn::Kind::Memo:
        return QVariant(stored.toString());
    case ExportColumn::Kind::Integer:
        return stored.isNull() ? QVariant() : QVariant(stored.toInt());
    case ExportColumn::Kind::Date:
        return QVariant(QDate::fromString(stored.toString(), Qt::ISODate));
    }
    return stored;
}

// How often the progress is told: often enough for a moving bar, rarely enough to cost nothing.
constexpr int ProgressStep = 256;

} // namespace

namespace ExportRun {

QList<ExportColumn> tableColumns(const Table &table)
{
    QList<ExportColumn> columns;
    for (const FieldDef &field : table.fieldDefs()) {
        ExportColumn column;
        column.field = field.name;
        // A caption an import gave the field stands; without one, the field's own caption
        // rather than its bare name.
        const QString label = table.displayLabel(field.name);
        column.title = label != field.name ? label : SiteSchema::caption(field.name);
        column.kind = columnKind(field.type);
        column.size = field.type == FieldType::String ? field.size : 0;
        columns << column;
    }
    return columns;
}

QString refusalOfTarget(const QString &fileName)
{
    if (fileName.isEmpty() || LockedFiles::match(fileName).isEmpty())
        return {};
    return QStringLiteral(
        "%1 belongs to the register Pellwick has open and cannot be exported to. Choose another file.")
        .arg(QDir::toNativeSeparators(fileName));
}

Outcome run(const Table &table, TargetWriter &writer, const TargetOptions &options, const Progress &progress)
{
    Outcome outcome;
    auto failed = [&outcome](const QString &message) {
        outcome.status = Outcome::Status::Failed;
        outcome.message = message;
        return outcome;
    };

    QStringList fields;
    for (const ExportColumn &column : options.columns)
        fields << column.field;

    try {
        const int total = table.recordCount();
        if (progress && !progress(0, total)) {
            outcome.status = Outcome::Status::Cancelled;
            return outcome;
        }
        if (!writer.begin(options))
            return failed(writer.error().message);

        QVariantList row(options.columns.size());
        bool writeFailed = false;
        bool cancelled = false;
        table.readRecords(fields, [&](const QList<QVariant> &values) {
            for (int i = 0; i < values.size(); ++i)
                row[i] = exportValue(values.at(i), options.columns.at(i).kind);
            if (!writer.writeRow(row)) {
                writeFailed = true;
                return false;
            }
            ++outcome.rows;
            if (progress && outcome.rows % ProgressStep == 0 && !progress(outcome.rows, total)) {
                cancelled = true;
                return false;
            }
            return true;
        });
        if (writeFailed)
            return failed(writer.error().message);
        if (cancelled) {
            outcome.status = Outcome::Status::Cancelled;
            return outcome;
        }
        if (progress && !progress(outcome.rows, total)) {
            outcome.status = Outcome::Status::Cancelled;
            return outcome;
        }
        if (!writer.finish()) {
            if (writer.error().kind == FormatError::Kind::Cancelled) {
                outcome.status = Outcome::Status::Cancelled;
                return outcome;
            }
            return failed(writer.error().message);
        }
        outcome.notice = writer.notice();
    } catch (const PlatformError &error) {
        // The register could not be read: the target is left unfinished like any other failure.
        return failed(error.message());
    }
    return outcome;
}

} // namespace ExportRun
