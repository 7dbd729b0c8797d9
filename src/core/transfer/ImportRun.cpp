#include "core/transfer/ImportRun.h"

#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/GroupedCommits.h"
#include "core/transfer/ImportValues.h"
#include "formats/SourceColumns.h"
#include "formats/SourceReader.h"

#include <QElapsedTimer>
#include <QUrl>

#include <utility>

namespace {

// While the rows go in, a window's record editors (and every other view of the table) keep what
// they show: the run's thousands of look-ups and writes would otherwise redraw them each time, and
// an editor must never hand its text to a row. At the end they show the record the table is on.
class FrozenViews
{
public:
    explicit FrozenViews(Table *table) : m_table(table), m_wasBlocked(table->blockSignals(true)) { }
    ~FrozenViews()
    {
        m_table->blockSignals(m_wasBlocked);
        emit m_table->stateChanged();
        emit m_table->recordChanged();
    }
    FrozenViews(const FrozenViews &) = delete;
    FrozenViews &operator=(const FrozenViews &) = delete;

private:
    Table *m_table;
    bool m_wasBlocked;
};

// The progress is reported (and a window redrawn) this often while rows go in.
constexpr qint64 RefreshMilliseconds = 40;

} // namespace

ImportMapping ImportMapping::of(const QStringList &fieldList, const QList<int> &columns, const QStringList &titles,
    bool nameFromHost, const QStringList &texts)
{
    ImportMapping mapping;
    mapping.nameFromHost = nameFromHost;
    for (qsizetype i = 0; i < fieldList.size(); ++i) {
        const QString field = fieldList.at(i).section(QLatin1Char('='), 0, 0);
        const int wanted = i < columns.size() ? columns.at(i) : -1;
        const bool isColumn = wanted >= 0 && wanted < titles.size();
        const bool isText = wanted == FixedText && !texts.value(i).isNull();
        const int column = isColumn || isText ? wanted : -1;
        mapping.fields << field;
        mapping.columns << column;
        mapping.texts << (column == FixedText ? texts.value(i) : QString());
        QString source;
        if (column >= 0)
            source = titles.at(column);
        else if (column == FixedText)
            source = QLatin1Char('"') + texts.value(i) + QLatin1Char('"');
        mapping.entries << field + QLatin1Char('=') + source;
    }
    return mapping;
}

bool ImportMapping::fills(qsizetype index) const
{
    const int source = columns.value(index, -1);
    return source >= 0 || source == FixedText;
}

int ImportMapping::column(const QString &field) const
{
    const int index = int(fields.indexOf(field));
    return index < 0 ? -1 : columns.at(index);
}

QString ImportMapping::value(qsizetype index, const QStringList &row) const
{
    const int source = columns.value(index, -1);
    if (source == FixedText)
        return texts.value(index);
    if (source < 0)
        return QString();
    if (nameFromHost && fields.at(index) == SiteSchema::Name)
        return hostName(row.value(source));
    return row.value(source);
}

QString ImportMapping::hostName(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return QString();
    // Link tools write whole addresses; a register's own are kept without the scheme.
    const QUrl url = text.contains(QLatin1String("://")) ? QUrl(text) : QUrl(QStringLiteral("http://") + text);
    QString host = url.host();
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host.remove(0, 4);
    return host;
}

ImportMapping mapImportColumns(const QStringList &fieldList, const Table &table, const QStringList &titles,
    const QStringList &names, bool hasTitles, const std::optional<FieldNames::Rules> &shortNames)
{
    QStringList fields;
    QStringList captions;
    for (const QString &entry : fieldList) {
        fields << entry.section(QLatin1Char('='), 0, 0);
        captions << table.displayLabel(fields.last());
    }
    QList<int> columns;
    if (hasTitles) {
        columns = SourceColumns::matchFields(fields, captions, titles, names, shortNames);
    } else {
        for (qsizetype position = 0; position < fields.size(); ++position)
            columns << (position < titles.size() ? int(position) : -1);
    }
    return ImportMapping::of(fieldList, columns, titles);
}

ImportRun::ImportRun(SiteRegister &siteRegister, SourceReader &reader, ImportMapping mapping) :
    m_register(siteRegister),
    m_table(siteRegister.table()),
    m_reader(reader),
    m_mapping(std::move(mapping)),
    m_nameIndex(m_mapping.fields.indexOf(SiteSchema::Name))
{
    for (const QString &field : ImportValues::normalisedFields()) {
        if (m_mapping.fills(m_mapping.fields.indexOf(field)))
            m_finishedFields << field;
    }
}

ImportRun::Outcome ImportRun::run(ImportRunProgress *progress)
{
    // A record the user was still entering is settled first, as any move of the table settles
    // it; should the rules refuse it, nothing is imported and it stays open as typed.
    if (m_table->isEditing())
        m_table->first();

    if (progress)
        progress->runStarted(m_counts);
    Outcome outcome = Outcome::Finished;
    {
        FrozenViews frozen(m_table);
        GroupedCommits commits(m_register, [this] { groupLost(); });
        // A rule that refuses a row hands its message to the run, which tells the user which row
        // it was. The box may wait for the user a long time: the rows before go to the file first.
        const ScopedRefusalListener refusals(m_register, [this, &commits](const SiteRegister::Refusal &refusal) {
            m_lastRefusal = refusal.message.text;
            if (m_refusals.asks(refusal.message.text))
                commits.commit();
            m_refusals.tell(m_register.messages(), m_counts.processed, m_rowName, refusal.message.text);
        });
        QElapsedTimer sinceRefresh;
        sinceRefresh.start();
        QStringList values;
        while (true) {
            if (progress && progress->cancelRequested()) {
                outcome = Outcome::Cancelled;
                break;
            }
            if (!m_reader.readRow(values)) {
                if (m_reader.error()) {
                    m_failure = m_reader.error().message;
                    outcome = Outcome::SourceFailed;
                }
                break;
            }
            // Reading may have taken long enough for the user to cancel meanwhile.
            if (progress && progress->cancelRequested()) {
                outcome = Outcome::Cancelled;
                break;
            }
            try {
                importRow(values, commits);
            } catch (const PlatformError &error) {
                // Not a rule's refusal (those are silent by now) but the register itself failing:
                // the rows that follow would fail the same way.
                storeFailed(error);
                m_refusals.add(m_counts.processed, m_rowName, error.message());
                outcome = Outcome::StoreFailed;
                break;
            }
            if (progress && sinceRefresh.elapsed() >= RefreshMilliseconds) {
                progress->rowsImported(m_counts);
                sinceRefresh.restart();
            }
        }
        // Whatever ended the run, the rows written so far are kept.
        try {
            commits.commit();
        } catch (const PlatformError &error) {
            storeFailed(error);
            outcome = Outcome::StoreFailed;
        }
        m_table->first();
    }
    if (progress)
        progress->runEnded(m_counts);
    return outcome;
}

void ImportRun::storeFailed(const PlatformError &error)
{
    if (!m_failure.isEmpty())
        m_failure += QLatin1Char('\n');
    m_failure += error.message();
    if (m_rowsLost > 0) {
        m_failure += QStringLiteral(
            "\nThe %L1 rows written just before were not kept; import the file again to bring them in.")
                         .arg(m_rowsLost);
        m_rowsLost = 0;
    }
}

// The rows of a group whose commit failed are not in the register: they count as failed, and the
// pass after the run finds no site of theirs finished.
void ImportRun::groupLost()
{
    m_rowsLost = m_counts.added - m_groupStart.added + m_counts.updated - m_groupStart.updated;
    m_counts.added = m_groupStart.added;
    m_counts.updated = m_groupStart.updated;
    m_counts.failed += m_rowsLost;
    for (const QString &name : std::as_const(m_groupNewNames))
        m_written.remove(name);
    m_groupNewNames.clear();
}

void ImportRun::importRow(const QStringList &rawValues, GroupedCommits &commits)
{
    ++m_counts.processed;
    m_lastRefusal.clear();
    QStringList values;
    values.reserve(rawValues.size());
    for (const QString &value : rawValues)
        values << ImportValues::withoutFormulaGuard(value);
    // The site to update has this very Name; one that differs only in letter case is not it, and
    // the register's unique names then refuse the row as a duplicate.
    const QString name = m_mapping.value(m_nameIndex, values);
    m_rowName = name;
    try {
        if (!commits.isOpen()) {
            m_groupStart = m_counts;
            m_groupNewNames.clear();
        }
        commits.rowStarting();
    } catch (const PlatformError &) {
        ++m_counts.failed;
        throw;
    }
    // The caseless Names in memory say whether any site could be the one: most rows of a large
    // file are new, and those need no search of the store.
    const bool existing = !name.isEmpty() && m_register.siteNameHeld(name) && m_table->findKey(name)
        && m_table->text(SiteSchema::Name) == name;
    try {
        if (existing)
            m_table->edit();
        else
            m_table->insert();
        for (qsizetype i = 0; i < m_mapping.fields.size(); ++i) {
            if (m_mapping.fills(i))
                m_table->setText(m_mapping.fields.at(i), m_mapping.value(i, values));
        }
        ImportValues::finishWrittenFields(*m_table, m_finishedFields);
        m_table->post();
    } catch (const SilentAbort &) {
        // A record rule refused the row and has told the user why.
        m_table->cancel();
        ++m_counts.failed;
        m_refusals.add(m_counts.processed, name, m_lastRefusal);
        commits.rowDone();
        return;
    } catch (const PlatformError &) {
        m_table->cancel();
        ++m_counts.failed;
        throw;
    }
    const QString written = m_table->text(SiteSchema::Name);
    if (!m_written.contains(written)) {
        m_written.insert(written);
        m_groupNewNames << written;
    }
    ++(existing ? m_counts.updated : m_counts.added);
    commits.rowDone();
}
