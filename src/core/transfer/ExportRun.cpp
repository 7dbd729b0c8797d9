#include "core/transfer/ExportRun.h"

#include "core/check/LinkHistory.h"
#include "core/register/SiteOrder.h"
#include "core/register/SiteSchema.h"
#include "platform/LockedFiles.h"
#include "platform/Table.h"

#include <QDate>
#include <QDir>

#include <array>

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

enum class Quality { Standing, Reasons, AnchorText, LinksToTarget, OutboundLinks, FinalUrl, LastChecked, Since };

struct QualityColumn
{
    Quality what;
    const char *field;
    ExportColumn::Kind kind;
    int size; // Text columns: the longest value
};

// Free text from the partner's page, and addresses, can be of any length: memos, so that no
// format cuts them.
const std::array<QualityColumn, 8> QualityColumns{{
    {Quality::Standing, "LinkQuality", ExportColumn::Kind::Text, 14},
    {Quality::Reasons, "LinkReasons", ExportColumn::Kind::Memo, 0},
    {Quality::AnchorText, "AnchorText", ExportColumn::Kind::Memo, 0},
    {Quality::LinksToTarget, "LinksToTarget", ExportColumn::Kind::Integer, 0},
    {Quality::OutboundLinks, "OutboundLinks", ExportColumn::Kind::Integer, 0},
    {Quality::FinalUrl, "FinalUrl", ExportColumn::Kind::Memo, 0},
    {Quality::LastChecked, "LastChecked", ExportColumn::Kind::Text, 20},
    {Quality::Since, "FoundOrMissingSince", ExportColumn::Kind::Text, 60},
}};

const QualityColumn *qualityColumnOf(const QString &field)
{
    for (const QualityColumn &column : QualityColumns) {
        if (field == QLatin1String(column.field))
            return &column;
    }
    return nullptr;
}

// One quality value of a site, as writers take values; `entry` is null for a site without one.
QVariant qualityValue(Quality what, const LinkCheckEntry *entry, const QString &since)
{
    if (what == Quality::Standing)
        return standingInWords(entry ? entry->quality.standing : LinkStanding::NotJudged);
    if (!entry) {
        const bool number = what == Quality::LinksToTarget || what == Quality::OutboundLinks;
        return number ? QVariant() : QVariant(QString());
    }
    switch (what) {
    case Quality::Standing:
        break;
    case Quality::Reasons:
        return describeQuality(entry->quality).join(QLatin1String("; "));
    case Quality::AnchorText:
        return entry->quality.anchorText;
    case Quality::LinksToTarget:
        return entry->quality.linksToTarget;
    case Quality::OutboundLinks:
        return entry->quality.outboundLinks;
    case Quality::FinalUrl:
        return entry->finalUrl;
    case Quality::LastChecked:
        return entry->checkedAt.toUTC().toString(Qt::ISODate);
    case Quality::Since:
        return since;
    }
    return QVariant(QString());
}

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

QList<ExportColumn> qualityColumns()
{
    QList<ExportColumn> columns;
    for (const QualityColumn &quality : QualityColumns) {
        ExportColumn column;
        column.field = QLatin1String(quality.field);
        column.title = column.field;
        column.kind = quality.kind;
        column.size = quality.size;
        columns << column;
    }
    return columns;
}

bool isQualityColumn(const ExportColumn &column)
{
    return qualityColumnOf(column.field) != nullptr;
}

QString refusalOfTarget(const QString &fileName)
{
    if (fileName.isEmpty() || LockedFiles::match(fileName).isEmpty())
        return {};
    return QStringLiteral(
        "%1 belongs to the register Pellwick has open and cannot be exported to. Choose another file.")
        .arg(QDir::toNativeSeparators(fileName));
}

Outcome run(const Table &table, TargetWriter &writer, const TargetOptions &options, const Progress &progress,
    const LinkHistory *history)
{
    Outcome outcome;
    auto failed = [&outcome](const QString &message) {
        outcome.status = Outcome::Status::Failed;
        outcome.message = message;
        return outcome;
    };

    // Each column comes from a field of the table, read in one walk, or from the site's checks.
    QStringList tableFieldNames;
    for (const FieldDef &field : table.fieldDefs())
        tableFieldNames << field.name;
    QStringList fields;
    QList<int> fieldIndex; // per column: its place among `fields`, or -1 for a quality column
    QList<Quality> qualityOf(options.columns.size(), Quality::Standing);
    bool anyQuality = false;
    bool needsSince = false;
    for (qsizetype i = 0; i < options.columns.size(); ++i) {
        const ExportColumn &column = options.columns.at(i);
        const QualityColumn *quality
            = tableFieldNames.contains(column.field, Qt::CaseInsensitive) ? nullptr : qualityColumnOf(column.field);
        if (quality) {
            fieldIndex << -1;
            qualityOf[i] = quality->what;
            anyQuality = true;
            needsSince = needsSince || quality->what == Quality::Since;
        } else {
            fieldIndex << int(fields.size());
            fields << column.field;
        }
    }

    try {
        const int total = table.recordCount();
        if (progress && !progress(0, total)) {
            outcome.status = Outcome::Status::Cancelled;
            return outcome;
        }
        // Every site's latest check in one read, rather than one read per site.
        QHash<qint64, LinkCheckEntry> latest;
        if (anyQuality && history)
            latest = history->latestEntries();
        QHash<qint64, LinkSince> sinces;
        if (needsSince && history)
            sinces = history->sinceOfEverySite();
        const QDate today = QDate::currentDate();
        if (!writer.begin(options))
            return failed(writer.error().message);

        QVariantList row(options.columns.size());
        bool writeFailed = false;
        bool cancelled = false;
        const auto writeRow = [&](qint64 rowId, const QList<QVariant> &values) {
            const auto found = anyQuality ? latest.constFind(rowId) : latest.constEnd();
            const LinkCheckEntry *entry = found == latest.constEnd() ? nullptr : &found.value();
            QString since;
            if (entry && needsSince)
                since = describeSince(sinces.value(rowId), today);
            for (qsizetype i = 0; i < row.size(); ++i) {
                const int at = fieldIndex.at(i);
                row[i] = at >= 0 ? exportValue(values.at(at), options.columns.at(i).kind)
                                 : qualityValue(qualityOf.at(i), entry, since);
            }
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
        };
        table.readRecordsByRowIds(SiteOrder().sortedRowIds(table), fields, writeRow);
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
