#include "app/MainWindow.h"
#include "core/register/SiteRegister.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"

#include <QPushButton>

// How the window follows the register (core/register/SiteRegister): the rules themselves live
// there, for every writer; here the cursor goes where a rule sends it, the commands are switched
// and the list follows each written or deleted site (app/SiteListUpdates.cpp), the user's writes
// and an import's alike. A check run keeps the list itself, item by item (the register says
// nothing of its writes).

void MainWindow::connectRegister()
{
    m_siteRegister->onFieldToCorrect = [this](SiteRegister::Field field) { focusField(field); };
    m_siteRegister->onEditStarting = [this] { disableCommandsWhileEditing(); };
    m_siteRegister->onSiteWritten = [this](const SiteRegister::WrittenSite &site) { followWrittenSite(site); };
    m_siteRegister->onSiteDeleted = [this](qint64 rowId, const QString &name) { followDeletedSite(rowId, name); };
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

// Delete All...: the register asks and empties itself; the list follows (onReopened).
void MainWindow::deleteAllSites()
{
    m_siteRegister->deleteAllSites();
}
