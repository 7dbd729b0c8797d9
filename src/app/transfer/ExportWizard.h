#pragma once

#include "core/transfer/ExportChoices.h"
#include "core/transfer/ExportRun.h"
#include "formats/TargetWriter.h"

#include <QHash>
#include <QWizard>

#include <functional>
#include <memory>

class ExportColumnsPage;
class ExportFormatPage;
class ExportOptionsPage;
class ExportSummaryPage;
class ExportTargetPage;
class LinkHistory;
class Table;

// The export wizard "Pellwick Export": the format, the target, the columns and the options, then
// the export run with its progress window. It reads the table and never changes it. It keeps the
// user's last choices for as long as it lives (the main window keeps it for the whole run of the
// program).
class ExportWizard : public QWizard
{
    Q_OBJECT

public:
    using WriterFactory = std::function<std::unique_ptr<TargetWriter>(TransferFormat)>;

    enum PageId { FormatPageId, TargetPageId, ColumnsPageId, OptionsPageId, SummaryPageId };
    enum Result { Finished = 1, Cancelled = 2 };

    // `makeWriter` gives the writer of a format, or null for a format that cannot be written here.
    explicit ExportWizard(Table *table, QWidget *parent = nullptr, WriterFactory makeWriter = makeTargetWriter);
    ~ExportWizard() override;

    // Shows the wizard modally, starting from the last choices; when the user finishes it, the
    // export is written before it returns. Finished or Cancelled.
    int execute();

    // The choices the pages show and change.
    ExportChoices &working() { return m_working; }
    const ExportChoices &working() const { return m_working; }
    // The choices of the last finished export (the initial ones before any).
    const ExportChoices &lastChoices() const { return m_last; }
    // Makes every page show `choices` (a named set loaded by the user).
    void showChoices(const ExportChoices &choices);

    // The table's columns with their current captions, in the table's order.
    QList<ExportColumn> tableColumns() const;
    // The columns the export writes, as the user arranged them, each with the title the chosen
    // format gets: its caption, or for a format that makes its field names from the titles, the
    // field's own name.
    QList<ExportColumn> exportColumns() const;
    // Whether the format has a writer here. MS Access never has: no program that writes its
    // databases is installed.
    bool isAvailable(TransferFormat format) const;
    // The outcome of the last export run.
    const ExportRun::Outcome &lastOutcome() const { return m_outcome; }

    ExportFormatPage *formatPage() const { return m_formatPage; }
    ExportTargetPage *targetPage() const { return m_targetPage; }
    ExportColumnsPage *columnsPage() const { return m_columnsPage; }
    ExportOptionsPage *optionsPage() const { return m_optionsPage; }
    ExportSummaryPage *summaryPage() const { return m_summaryPage; }

    // Finish writes the export; the wizard closes only when it was written. After a failure or a
    // cancelled run the user may change the target and try again.
    void accept() override;

signals:
    // The working choices changed on some page.
    void choicesChanged();

private:
    ExportRun::Outcome writeExport();
    void refreshAvailability();

    Table *m_table;
    // The check history beside the table, read through the table's own connection for the link
    // quality columns.
    std::unique_ptr<LinkHistory> m_history;
    WriterFactory m_makeWriter;
    ExportChoices m_working;
    ExportChoices m_last;
    ExportRun::Outcome m_outcome;
    QHash<int, bool> m_available;

    ExportFormatPage *m_formatPage;
    ExportTargetPage *m_targetPage;
    ExportColumnsPage *m_columnsPage;
    ExportOptionsPage *m_optionsPage;
    ExportSummaryPage *m_summaryPage;
};
