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
    m_siteRegister->onFieldToCorrect = [this](SiteRegister::Field field) { focusField(field); };
    m_siteRegister->onEditStarting = [this] { disableCommandsWhileEditing(); };
    m_siteRegister->onSiteWritten = [this](const QString &name) { followWrittenSite(name); };
    m_siteRegister->onSiteDeleted = [this] { followDeletedSite(); };
    m_siteRegister->onReopened = [this] { loadSiteList(); };
}

void MainWindow::focusField(SiteRegister::Field field)
{
    switch (field) {
    case SiteRegister::Field::Name:
        m_nameEdit->setFocus();
        break;
    case SiteRegister::Field::Url:
        m_urlEdit->setFocus();
        break;
    case SiteRegister::Field::MinimumRequired:
        m_minimumRequiredEdit->setFocus();
        break;
    }
}

// While a record is being changed, nothing that reads or replaces the register as a whole may
// start; the results can still be shown or hidden.
void MainWindow::disableCommandsWhileEditing()
{
    for (QPushButton *command :
        {m_runAllButton, m_runSelectedButton, m_importButton, m_exportButton, m_deleteAllButton})
        command->setEnabled(false);
    m_showLastResultsButton->setEnabled(true);
    m_clearResultsButton->setEnabled(true);
}

// A new or renamed site takes its place in name order, selected, and the editors go back to it
// (the refill leaves the table on the last site). While importing, the table is on the written
// record already and the refill waits for the import's end.
void MainWindow::followWrittenSite(const QString &name)
{
    if (m_siteRegister->importWriting()) {
        deferSiteListRefill(name);
    } else {
        loadSiteList();
        // A narrowed list that leaves out the site just saved (a new one has no check yet) shows
        // every site again, so that the saved site is seen where it belongs.
        if (m_siteList->indexOf(name) < 0 && siteListFilter() != SiteListFilter::AllSites)
            setSiteListFilter(SiteListFilter::AllSites);
        const int row = m_siteList->indexOf(name);
        if (row >= 0) {
            m_siteList->setItemIndex(row);
            m_siteList->setSelected(row, true);
        }
        m_siteTable->findKey(name);
    }
    for (QPushButton *command : {m_runAllButton, m_runSelectedButton, m_importButton, m_exportButton, m_deleteAllButton,
             m_showLastResultsButton, m_clearResultsButton})
        command->setEnabled(true);
}

void MainWindow::followDeletedSite()
{
    if (m_siteRegister->importWriting()) {
        // The refill is put off, but what it decides about the commands cannot wait: a later
        // edit may disable them again before the import ends.
        deferSiteListRefill(QString());
        const bool hasSites = !m_siteTable->isEmpty();
        m_runAllButton->setEnabled(hasSites);
        m_deleteAllButton->setEnabled(hasSites);
        return;
    }
    loadSiteList();
}

// Delete All...: the register asks and empties itself; the list follows (onReopened).
void MainWindow::deleteAllSites()
{
    m_siteRegister->deleteAllSites();
}
