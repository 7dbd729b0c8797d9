#include "app/transfer/ExportWizard.h"

#include "app/transfer/ExportPages.h"
#include "app/transfer/WizardLook.h"
#include "core/check/LinkHistory.h"
#include "formats/DocConverter.h"
#include "platform/Table.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QProgressDialog>

ExportWizard::ExportWizard(Table *table, QWidget *parent, WriterFactory makeWriter) :
    QWizard(parent),
    m_table(table),
    m_history(std::make_unique<LinkHistory>(*table)),
    m_makeWriter(std::move(makeWriter)),
    m_working(ExportChoices::initial()),
    m_last(m_working)
{
    setObjectName(QStringLiteral("exportWizard"));
    setWindowTitle(QStringLiteral("Pellwick Export"));
    WizardLook::apply(this, WizardLook::ExportHelpTopic);

    m_formatPage = new ExportFormatPage(this);
    m_targetPage = new ExportTargetPage(this);
    m_columnsPage = new ExportColumnsPage(this);
    m_optionsPage = new ExportOptionsPage(this);
    m_summaryPage = new ExportSummaryPage(this);
    setPage(FormatPageId, m_formatPage);
    setPage(TargetPageId, m_targetPage);
    setPage(ColumnsPageId, m_columnsPage);
    setPage(OptionsPageId, m_optionsPage);
    setPage(SummaryPageId, m_summaryPage);
    setStartId(FormatPageId);
    setMinimumSize(720, 480);
}

ExportWizard::~ExportWizard() = default;

int ExportWizard::execute()
{
    m_working = m_last;
    m_outcome = {};
    refreshAvailability();
    restart();
    return exec() == QDialog::Accepted ? Finished : Cancelled;
}

void ExportWizard::showChoices(const ExportChoices &choices)
{
    m_working = choices;
    // Every page the user has already passed shows the new choices when visited again.
    for (int id : visitedIds()) {
        if (id != currentId())
            page(id)->initializePage();
    }
    currentPage()->initializePage();
    emit choicesChanged();
}

QList<ExportColumn> ExportWizard::tableColumns() const
{
    return ExportRun::tableColumns(*m_table);
}

QList<ExportColumn> ExportWizard::exportColumns() const
{
    QList<ExportColumn> columns = m_working.arrange(tableColumns());
    // Tables and scripts (dBase, Paradox, SQL) name their fields after the titles. Those names are
    // what other programs and the import read back, so they stay the register's own field names,
    // the same whether or not an import has given the fields captions.
    if (TransferFormats::descriptor(m_working.format).has(FormatDescriptor::FieldNamesAsTitles)) {
        for (ExportColumn &column : columns)
            column.title = column.field;
    }
    return columns;
}

bool ExportWizard::isAvailable(TransferFormat format) const
{
    return m_available.value(int(format), false);
}

void ExportWizard::refreshAvailability()
{
    m_available.clear();
    // A format without a writer of its own (MS Access) is listed only to say why it cannot be chosen.
    for (TransferFormat format : TransferFormats::exportFormats())
        m_available.insert(int(format), TransferFormats::descriptor(format).writer && m_makeWriter(format) != nullptr);
}

ExportRun::Outcome ExportWizard::writeExport()
{
    std::unique_ptr<TargetWriter> writer = m_makeWriter(m_working.format);
    if (!writer) {
        ExportRun::Outcome unavailable;
        unavailable.status = ExportRun::Outcome::Status::Failed;
        unavailable.message
            = QStringLiteral("%1 cannot be written here.").arg(TransferFormats::title(m_working.format));
        return unavailable;
    }

    TargetOptions options = m_working.options;
    options.columns = exportColumns();
    // Checked here as well as where the target is chosen (a named set of choices may bring it),
    // before the writer touches anything.
    if (!TransferFormats::descriptor(m_working.format).has(FormatDescriptor::NoFile)) {
        if (const QString refusal = ExportRun::refusalOfTarget(options.fileName); !refusal.isEmpty()) {
            ExportRun::Outcome refused;
            refused.status = ExportRun::Outcome::Status::Failed;
            refused.message = refusal;
            return refused;
        }
    }

    QProgressDialog progress(QStringLiteral("Writing the site records..."), QStringLiteral("Cancel"), 0, 1, this);
    progress.setWindowTitle(QStringLiteral("Exporting..."));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumWidth(360);
    progress.show();
    // A .doc target is converted by the office suite at the end, which takes seconds; the window
    // keeps painting meanwhile and Cancel stops the conversion.
    bool converting = false;
    const DocConverter::Watch watch([&progress, &converting] {
        if (!converting) {
            converting = true;
            progress.setLabelText(QStringLiteral("Converting the document with LibreOffice..."));
        }
        return !progress.wasCanceled();
    });
    const auto told = [&progress](int written, int total) {
        progress.setMaximum(qMax(total, 1));
        progress.setLabelText(QStringLiteral("Written %L1 of %L2 site records").arg(written).arg(total));
        progress.setValue(qMin(written, qMax(total, 1)));
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    const ExportRun::Outcome outcome = ExportRun::run(*m_table, *writer, options, told, m_history.get());
    // Unfinished, the writer takes its staged file with it.
    writer.reset();
    progress.close();
    return outcome;
}

void ExportWizard::accept()
{
    m_outcome = writeExport();
    switch (m_outcome.status) {
    case ExportRun::Outcome::Status::Written:
        m_last = m_working;
        QWizard::accept();
        if (!m_outcome.notice.isEmpty())
            MessageBoxes::show(m_outcome.notice, QStringLiteral("Warning"));
        return;
    case ExportRun::Outcome::Status::Cancelled:
        return;
    case ExportRun::Outcome::Status::Failed:
        MessageBoxes::show(
            QStringLiteral("The export was not written.\n%1").arg(m_outcome.message), QStringLiteral("Error"));
        return;
    }
}
