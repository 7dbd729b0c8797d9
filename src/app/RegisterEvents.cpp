#include "app/MainWindow.h"
#include "core/register/SiteRegister.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"

#include <QPushButton>

// How the window follows the register (core/register/SiteRegister): the rules themselves live
// there, for every writer; here the cursor goes where a rule sends it, the commands are switched
// and the list is refilled. A check run keeps the list itself, item by item (the register says
// nothing of its writes). An import writes row after row and has the list refilled once, at its
// end, as it would stand after its last write.

void MainWindow::connectRegister()
{
    siteRegister->onFieldToCorrect = [this](SiteRegister::Field field) { focusField(field); };
    siteRegister->onEditStarting = [this] { disableCommandsWhileEditing(); };
    siteRegister->onSiteWritten = [this](const QString &name) { followWrittenSite(name); };
    siteRegister->onSiteDeleted = [this] { followDeletedSite(); };
    siteRegister->onReopened = [this] { loadSiteList(); };
}

void MainWindow::focusField(SiteRegister::Field field)
{
    switch (field) {
    case SiteRegister::Field::Name:
        nameEdit->setFocus();
        break;
    case SiteRegister::Field::Url:
        urlEdit->setFocus();
        break;
    case SiteRegister::Field::MinimumRequired:
        minimumRequiredEdit->setFocus();
        break;
    }
}

// While a record is being changed, nothing that reads or replaces the register as a whole may
// start; the results can still be shown or hidden.
void MainWindow::disableCommandsWhileEditing()
{
    for (QPushButton *command : {runAllButton, runSelectedButton, importButton, exportButton, deleteAllButton})
        command->setEnabled(false);
    showLastResultsButton->setEnabled(true);
    clearResultsButton->setEnabled(true);
}

// A new or renamed site takes its place in name order, selected, and the editors go back to it
// (the refill leaves the table on the last site). While importing, the table is on the written
// record already and the refill waits for the import's end.
void MainWindow::followWrittenSite(const QString &name)
{
    if (siteRegister->importWriting()) {
        deferSiteListRefill(name);
    } else {
        loadSiteList();
        const int row = siteList->indexOf(name);
        if (row >= 0) {
            siteList->setItemIndex(row);
            siteList->setSelected(row, true);
        }
        siteTable->findKey(name);
    }
    for (QPushButton *command :
         {runAllButton, runSelectedButton, importButton, exportButton, deleteAllButton, showLastResultsButton, clearResultsButton})
        command->setEnabled(true);
}

void MainWindow::followDeletedSite()
{
    if (siteRegister->importWriting()) {
        // The refill is put off, but what it decides about the commands cannot wait: a later
        // edit may disable them again before the import ends.
        deferSiteListRefill(QString());
        const bool hasSites = !siteTable->isEmpty();
        runAllButton->setEnabled(hasSites);
        deleteAllButton->setEnabled(hasSites);
        return;
    }
    loadSiteList();
}

// Delete All...: the register asks and empties itself; the list follows (onReopened).
void MainWindow::deleteAllSites()
{
    siteRegister->deleteAllSites();
}
