#pragma once

#include "core/transfer/ImportRefusals.h"
#include "core/transfer/ImportRunProgress.h"
#include "formats/FieldNames.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class GroupedCommits;
class PlatformError;
class SiteRegister;
class SourceReader;
class Table;

// Which source column feeds each field the import may fill.
struct ImportMapping
{
    // The field list as the window gave it ("Name=", "URL=", ...), each entry completed with the
    // title of the column that feeds the field ("Name=Site"), or left open when none does.
    QStringList entries;
    QStringList fields;
    QList<int> columns; // per field: the source column, -1 for none
    // Name is the host of the address in its column (a source of page addresses and no names).
    bool nameFromHost = false;
    // A field whose column is FixedText takes the same text from every row: its entry here.
    static constexpr int FixedText = -2;
    QStringList texts;

    // A mapping of `fields` (or the window's field list: "Name=", ...) to `columns` of a source
    // titled `titles`.
    static ImportMapping of(const QStringList &fieldList, const QList<int> &columns, const QStringList &titles,
        bool nameFromHost = false, const QStringList &texts = {});
    // The column that feeds `field`, or -1.
    int column(const QString &field) const;
    // Whether the field at `index` of `fields` is filled at all (by a column or a fixed text).
    bool fills(qsizetype index) const;
    // The value a row gives the field at `index` of `fields`; null when nothing fills it.
    QString value(qsizetype index, const QStringList &row) const;
    // The host of a page address, without a leading "www."; empty when the text holds none.
    static QString hostName(const QString &address);
};

// A source with column titles: each field takes the first column whose title (or field name,
// where the source keeps one beside the title) is the field's name or its caption on `table`,
// letter case ignored; columns that match no field are left out. A table whose field names are
// short (`shortNames`: dBase, Paradox) also matches names cut or changed by those rules, when
// exactly one field fits. A source without titles: the columns feed the fields in the order of
// the list.
ImportMapping mapImportColumns(const QStringList &fieldList, const Table &table, const QStringList &titles,
    const QStringList &names, bool hasTitles, const std::optional<FieldNames::Rules> &shortNames = std::nullopt);

// Brings the rows of one source into the register. Each row updates the site whose Name is the
// row's Name exactly (letter case counts), or else becomes a new site; every write passes through
// the record rules, whose refusal (told through the register's UserMessages with the row's number
// and Name) skips the row. The rows are committed in groups (GroupedCommits): a run broken off by
// a crash loses at most the open group, and one that fails to commit a group says so and counts
// its rows as failed. Each row is written finished: a formula guard taken off its values,
// the prefixes taken off the page and Minimum Required it brings, so that a run broken off at any
// point leaves only finished sites. Whatever shows the register's table (a window's record
// editors) keeps showing the record it showed until the run is over, and the register is on its
// first site afterwards.
class ImportRun
{
public:
    enum class Outcome {
        Finished, // every row was read
        Cancelled, // the user stopped it; the rows written so far stay
        SourceFailed, // the source could not be read to its end; the rows written so far stay
        StoreFailed, // the register refused a write for a reason other than a record rule
    };

    ImportRun(SiteRegister &siteRegister, SourceReader &reader, ImportMapping mapping);

    // `progress` may be null (nothing reported, nothing to cancel).
    Outcome run(ImportRunProgress *progress);

    const ImportCounts &counts() const { return m_counts; }
    // The refused rows, for the summary.
    const ImportRefusals &refusals() const { return m_refusals; }
    // The Names of the sites the run wrote, and the fields it finished on each of them: the pass
    // after the run leaves those fields alone.
    const QSet<QString> &writtenNames() const { return m_written; }
    const QStringList &finishedFields() const { return m_finishedFields; }
    // What stopped a run that failed, naming the file or the register.
    QString failure() const { return m_failure; }

private:
    void importRow(const QStringList &values, GroupedCommits &commits);
    void storeFailed(const PlatformError &error);
    void groupLost();

    SiteRegister &m_register;
    Table *m_table;
    SourceReader &m_reader;
    ImportMapping m_mapping;
    qsizetype m_nameIndex = -1; // of Name in the mapping's fields
    QStringList m_finishedFields; // the fields each row brings that are finished as it is written
    ImportCounts m_counts;
    QString m_failure;
    ImportRefusals m_refusals;
    QString m_rowName; // the Name of the row in hand
    QString m_lastRefusal; // the message of the rule that refused the row in hand
    QSet<QString> m_written;
    // Since the open group of rows began: the counts before it and the Names it added to
    // m_written, taken back should its commit fail; then how many written rows were lost.
    ImportCounts m_groupStart;
    QStringList m_groupNewNames;
    int m_rowsLost = 0;
};
