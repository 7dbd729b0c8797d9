#include "app/MainWindow.h"
#include "app/transfer/ImportWizard.h"
#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/ImportFixUpPass.h"

#include <QPushButton>

// Import...: the wizard brings rows of another program's file into the register, each through
// the record rules (the run is core/transfer/ImportRun), then one pass over the whole register
// fills what a site needs and removes the prefixes the rows came with
// (core/transfer/ImportFixUpPass). While the register knows an import is writing, its rules store
// values as they come (the pass normalises them), and the site list is filled once at the end
// (app/SiteListUpdates.cpp).

namespace {

// The fields the import may fill, in the order their columns are looked for, with the captions
// under which the wizard also recognises them (and the export titles them).
struct ImportField
{
    const QString &name;
    QString caption;
};

const QList<ImportField> &importFields()
{
    static const QList<ImportField> fields{
        {SiteSchema::Name, SiteSchema::caption(SiteSchema::Name)},
        {SiteSchema::URL, SiteSchema::caption(SiteSchema::URL)},
        {SiteSchema::ContactName, SiteSchema::caption(SiteSchema::ContactName)},
        {SiteSchema::Contactemail, SiteSchema::caption(SiteSchema::Contactemail)},
        {SiteSchema::ContactCompany, SiteSchema::caption(SiteSchema::ContactCompany)},
        {SiteSchema::ShortCheck, SiteSchema::caption(SiteSchema::ShortCheck)},
    };
    return fields;
}

} // namespace

void MainWindow::setImportCaptions()
{
    for (const ImportField &field : importFields())
        m_siteTable->setDisplayLabel(field.name, field.caption);
}

// The wizard is given only these six fields: the dates, the check results, the Preferred HTML
// Code and the notes are the program's own or the user's, never another file's.
void MainWindow::importFieldList(QStringList &list) const
{
    list.clear();
    for (const ImportField &field : importFields())
        list << field.name + QLatin1Char('=');
}

ImportWizard *MainWindow::ensureImportWizard()
{
    if (!m_importWizard) {
        m_importWizard = new ImportWizard(this);
        m_importWizard->fieldListProvider = [this](QStringList &list) { importFieldList(list); };
    }
    return m_importWizard;
}

void MainWindow::importSites()
{
    // A record still being entered is settled before the wizard opens, as a click on another
    // site settles it; the import would otherwise start on it only after the whole wizard. Should
    // a rule refuse it, its message has been shown and the record stays open as typed.
    if (m_siteTable->isEditing()) {
        try {
            m_siteTable->post();
        } catch (const SilentAbort &) {
            return;
        }
    }
    setImportCaptions();
    m_siteRegister->setImportWriting(true);
    try {
        if (ensureImportWizard()->execute() == ImportWizard::Finished)
            runImportFixUpPass(
                *m_siteRegister, m_importWizard->lastWrittenNames(), m_importWizard->lastFinishedFields());
    } catch (...) {
        // A refused post of the pass ends the command there, its record left open as the pass
        // made it; the list shows the register as it stands.
        m_siteRegister->setImportWriting(false);
        try {
            fillSiteListAfterImport();
        } catch (const PlatformError &) {
            // The failure on its way out says more than this one.
        }
        throw;
    }
    m_siteRegister->setImportWriting(false);
    fillSiteListAfterImport();
}
