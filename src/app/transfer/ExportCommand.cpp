#include "app/MainWindow.h"
#include "app/transfer/ExportWizard.h"

// Export...: the wizard does the whole export, reading the register and never changing it. The
// wizard stays with the window, so that the next export starts from this one's choices.
void MainWindow::exportSites()
{
    if (!m_exportWizard)
        m_exportWizard = new ExportWizard(m_siteTable, this);
    m_exportWizard->execute();
}
