/*
 * Drives the export wizard as a user would. exportThroughCommand queues a callback and then clicks
 * the main window's export button. The wizard runs modally, so the callback runs inside its event
 * loop: it picks the format, types the target path, lets the caller adjust the pages, steps to the
 * summary and finishes.
 */
#include "support/ExportDriver.h"

#include "app/MainWindow.h"
#include "app/transfer/ExportPages.h"
#include "app/transfer/ExportWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace ExportDriver {

void exportThroughCommand(MainWindow *mainWindow, TransferFormat format, const QString &target,
    const std::function<void(ExportWizard &)> &adjust)
{
    // The callback is queued before the click because the click does not return while the modal
    // wizard is open.
    QTimer::singleShot(0, mainWindow, [=] {
        auto *wizard = qobject_cast<ExportWizard *>(QApplication::activeModalWidget());
        if (!wizard)
            return;
        QListWidget *formats = wizard->formatPage()->formatList();
        formats->setCurrentRow(int(TransferFormats::exportFormats().indexOf(format)));
        wizard->next();
        if (format != TransferFormat::Clipboard) {
            QLineEdit *file = wizard->targetPage()->fileEdit();
            file->selectAll();
            QTest::keyClicks(file, QDir::toNativeSeparators(target));
        }
        if (adjust)
            adjust(*wizard);
        // Stops at the summary page, or earlier if a page keeps Next disabled.
        while (wizard->currentId() != ExportWizard::SummaryPageId && wizard->button(QWizard::NextButton)->isEnabled())
            wizard->next();
        wizard->button(QWizard::FinishButton)->click();
        // If Finish left the wizard open, rejecting it ends the modal loop so the click returns.
        if (wizard->isVisible())
            wizard->reject();
    });
    QTest::mouseClick(mainWindow->exportButton(), Qt::LeftButton);
}

} // namespace ExportDriver
