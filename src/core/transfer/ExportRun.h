#pragma once

#include "formats/TargetWriter.h"

#include <QList>
#include <QString>

#include <functional>

class LinkHistory;
class Table;

// Writes the register through one writer: the title row, then one row per record in site order
// (core/register/SiteOrder), as the window lists them. The records are read one by one by their
// row ids, outside the table's cursor, so the table never moves: its current
// record, an edit the user has not posted yet, the record editors and the site list are exactly
// as they were, and no record rule runs.
namespace ExportRun {

// One column per field of the table, in the table's order, titled with the field's caption: the
// one an import or anything else put on the table, else the register's own for the field.
QList<ExportColumn> tableColumns(const Table &table);

// The link quality columns an export may add after the register's fields, filled from each
// site's latest check in the history: LinkQuality ("counts", "does not count", "not judged"),
// LinkReasons, AnchorText, LinksToTarget, OutboundLinks, FinalUrl, LastChecked (ISO 8601, UTC)
// and FoundOrMissingSince. A site the history holds nothing for is "not judged" with the rest
// empty. The register has no fields of these names, so a column is one of them by its field.
QList<ExportColumn> qualityColumns();
bool isQualityColumn(const ExportColumn &column);

struct Outcome
{
    enum class Status { Written, Cancelled, Failed };
    Status status = Status::Written;
    int rows = 0; // records handed to the writer
    QString message; // Failed: what went wrong, naming the file
    QString notice; // Written: what the writer wants the user to know (values cut, another file type)
};

// Told now and then how many of `total` records have been written; returning false stops the
// run as cancelled.
using Progress = std::function<bool(int written, int total)>;

// Why `fileName` must not be written, empty when it may: the files of an open register (the
// database, its log and its lock files) are opened by SQLite alone. Writing one would destroy the
// register, and even opening and closing it would release SQLite's locks on it.
QString refusalOfTarget(const QString &fileName);

// A run that does not end Written leaves the writer unfinished; destroying it removes whatever
// it had staged, so that no partial file remains. Quality columns among `options.columns` are
// filled from `history` (each site's latest entry by its row id, and for FoundOrMissingSince
// one pass over every entry); without a history every site is "not judged".
Outcome run(const Table &table, TargetWriter &writer, const TargetOptions &options, const Progress &progress = {},
    const LinkHistory *history = nullptr);

} // namespace ExportRun
