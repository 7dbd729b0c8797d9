#include "transfer/ImportRun.h"

#include "app/PellwickForm.h"
#include "register/SiteSchema.h"
#include "transfer/ImportValues.h"
#include "transfer/formats/SourceReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <utility>

namespace {

// While the rows go in, the record editors (and every other view of the table) keep what they
// show: the run's thousands of look-ups and writes would otherwise redraw them each time, and
// an editor must never hand its text to a row. At the end they show the record the table is on.
class FrozenViews
{
public:
    explicit FrozenViews(Table *table) : m_table(table), m_wasBlocked(table->blockSignals(true)) {}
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

// While rows go in, a rule that refuses one hands its message to the run, which tells the user
// which row it was.
class RefusalsToRun
{
public:
    RefusalsToRun(TPellwickForm *form, std::function<void(const QString &)> handler)
        : m_form(form), m_previous(std::exchange(form->RefusalHandler, std::move(handler)))
    {
    }
    ~RefusalsToRun() { m_form->RefusalHandler = std::move(m_previous); }
    RefusalsToRun(const RefusalsToRun &) = delete;
    RefusalsToRun &operator=(const RefusalsToRun &) = delete;

private:
    TPellwickForm *m_form;
    std::function<void(const QString &)> m_previous;
};

// The window is redrawn, and Cancel looked at, this often while rows go in.
constexpr qint64 RefreshMilliseconds = 40;

} // namespace

int ImportMapping::column(const QString &field) const
{
    const int index = int(fields.indexOf(field));
    return index < 0 ? -1 : columns.at(index);
}

ImportMapping mapImportColumns(const QStringList &fieldList, const Table &table, const QStringList &titles,
                               const QStringList &names, bool hasTitles)
{
    const auto matches = [](const QString &text, const QString &field, const QString &caption) {
        return text.compare(field, Qt::CaseInsensitive) == 0 || text.compare(caption, Qt::CaseInsensitive) == 0;
    };
    ImportMapping mapping;
    for (const QString &entry : fieldList) {
        const QString field = entry.section(QLatin1Char('='), 0, 0);
        int column = -1;
        if (!hasTitles) {
            const int position = int(mapping.fields.size());
            column = position < titles.size() ? position : -1;
        } else {
            const QString caption = table.displayLabel(field);
            for (int i = 0; i < titles.size() && column < 0; ++i) {
                if (matches(titles.at(i), field, caption) || matches(names.value(i), field, caption))
                    column = i;
            }
        }
        mapping.fields << field;
        mapping.columns << column;
        mapping.entries << field + QLatin1Char('=') + (column >= 0 ? titles.at(column) : QString());
    }
    return mapping;
}

ImportRun::ImportRun(TPellwickForm *form, SourceReader &reader, ImportMapping mapping)
    : m_form(form), m_table(form->LinkCheckTable), m_reader(reader), m_mapping(std::move(mapping)),
      m_nameColumn(m_mapping.column(SiteSchema::Name))
{
}

ImportRun::Outcome ImportRun::run(ImportProgress *progress)
{
    // A record the user was still entering is settled first, as any move of the table settles
    // it; should the rules refuse it, nothing is imported and it stays open as typed.
    if (m_table->isEditing())
        m_table->first();

    if (progress) {
        progress->setCounts(m_counts);
        progress->show();
        QCoreApplication::processEvents();
    }
    Outcome outcome = Outcome::Finished;
    {
        FrozenViews frozen(m_table);
        const RefusalsToRun refusals(m_form, [this](const QString &message) {
            m_lastRefusal = message;
            m_refusals.tell(m_counts.processed, m_rowName, message);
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
                importRow(values);
            } catch (const PlatformError &error) {
                // Not a rule's refusal (those are silent by now) but the register itself failing:
                // the rows that follow would fail the same way.
                m_failure = error.message();
                m_refusals.add(m_counts.processed, m_rowName, m_failure);
                outcome = Outcome::StoreFailed;
                break;
            }
            if (progress && sinceRefresh.elapsed() >= RefreshMilliseconds) {
                progress->setCounts(m_counts);
                QCoreApplication::processEvents();
                sinceRefresh.restart();
            }
        }
        m_table->first();
    }
    if (progress) {
        progress->setCounts(m_counts);
        progress->finish();
        QCoreApplication::processEvents();
        progress->hide();
    }
    return outcome;
}

QStringList ImportRun::finishedFields() const
{
    QStringList finished;
    for (const QString &field : ImportValues::normalisedFields()) {
        if (m_mapping.column(field) >= 0)
            finished << field;
    }
    return finished;
}

void ImportRun::importRow(const QStringList &rawValues)
{
    ++m_counts.processed;
    m_lastRefusal.clear();
    QStringList values;
    values.reserve(rawValues.size());
    for (const QString &value : rawValues)
        values << ImportValues::withoutFormulaGuard(value);
    // The site to update has this very Name; one that differs only in letter case is not it, and
    // the register's unique names then refuse the row as a duplicate.
    const QString name = m_nameColumn >= 0 ? values.value(m_nameColumn) : QString();
    m_rowName = name;
    const bool existing = !name.isEmpty() && m_table->findKey(name) && m_table->text(SiteSchema::Name) == name;
    try {
        if (existing)
            m_table->edit();
        else
            m_table->insert();
        for (int i = 0; i < m_mapping.fields.size(); ++i) {
            const int column = m_mapping.columns.at(i);
            if (column >= 0)
                m_table->setText(m_mapping.fields.at(i), values.value(column));
        }
        ImportValues::finishWrittenFields(*m_table, finishedFields());
        m_table->post();
    } catch (const SilentAbort &) {
        // A record rule refused the row and has told the user why.
        m_table->cancel();
        ++m_counts.failed;
        m_refusals.add(m_counts.processed, name, m_lastRefusal);
        return;
    } catch (const PlatformError &) {
        m_table->cancel();
        ++m_counts.failed;
        throw;
    }
    m_written.insert(m_table->text(SiteSchema::Name));
    ++(existing ? m_counts.updated : m_counts.added);
}
