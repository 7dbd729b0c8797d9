#include "app/PellwickForm.h"

#include "transfer/ExportWizard.h"

// Export...: the wizard does the whole export, reading the register and never changing it. The
// wizard stays with the window, so that the next export starts from this one's choices.
void TPellwickForm::JvXPButton8Click()
{
    if (!SMEWizardDlg1)
        SMEWizardDlg1 = new ExportWizard(LinkCheckTable, this);
    SMEWizardDlg1->Execute();
}
