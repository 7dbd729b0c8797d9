#include "app/MainWindow.h"
#include "platform/Clock.h"
#include "core/register/PrefixNormalisation.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/ImportValues.h"
#include "app/transfer/ImportWizard.h"
#include "widgets/ColumnListBox.h"
#include "widgets/MessageBoxes.h"

#include <QPushButton>

// Import...: the wizard brings rows of another program's file into the register, each through
// the record rules, then one pass over the whole register fills what a site needs and removes the
// prefixes the rows came with. While `importing` is set the rules store values as they come (the
// pass normalises them) and put the site list refill off until the end.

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

const QString FillText = QStringLiteral("*****");

} // namespace

void MainWindow::setImportCaptions()
{
    for (const ImportField &field : importFields())
        siteTable->setDisplayLabel(field.name, field.caption);
}

// The wizard is given only these six fields: the dates, the check results, the Preferred HTML
// Code and the notes are the program's own or the user's, never another file's.
void MainWindow::importFieldList(QObject *sender, QStringList &list)
{
    Q_UNUSED(sender);
    list.clear();
    for (const ImportField &field : importFields())
        list << field.name + QLatin1Char('=');
}

ImportWizard *MainWindow::ensureImportWizard()
{
    if (!importWizard) {
        importWizard = new ImportWizard(this);
        importWizard->fieldListProvider = [this](QStringList &list) { importFieldList(importWizard, list); };
    }
    return importWizard;
}

void MainWindow::importSites()
{
    // A record still being entered is settled before the wizard opens, as a click on another
    // site settles it; the import would otherwise start on it only after the whole wizard. Should
    // a rule refuse it, its message has been shown and the record stays open as typed.
    if (siteTable->isEditing()) {
        try {
            siteTable->post();
        } catch (const SilentAbort &) {
            return;
        }
    }
    setImportCaptions();
    importing = true;
    try {
        if (ensureImportWizard()->execute() == ImportWizard::Finished)
            importFixUpPass();
    } catch (...) {
        // A refused post of the pass ends the command there, its record left open as the pass
        // made it; the list shows the register as it stands.
        importing = false;
        try {
            refillDeferredSiteList();
        } catch (const PlatformError &) {
            // The failure on its way out says more than this one.
        }
        throw;
    }
    importing = false;
    refillDeferredSiteList();
}

// Every site of the register, not only the imported ones: an empty Name cannot be shown or
// checked, so the site goes; an empty page or Minimum Required is filled with a text the user
// will notice; the prefixes that rows brought in are removed as a post outside an import removes
// them; and every site is written once, so Added shows the day of the import. The fields the run
// finished on the sites it wrote have lost their prefixes already and are left as they are.
void MainWindow::importFixUpPass()
{
    const QSet<QString> written = importWizard ? importWizard->lastWrittenNames() : QSet<QString>();
    const QStringList finishedByRun = importWizard ? importWizard->lastFinishedFields() : QStringList();
    bool nameMissing = false;
    bool urlFilled = false;
    bool shortCheckFilled = false;
    Table *table = siteTable;
    table->first();
    while (!table->eof()) {
        if (table->text(SiteSchema::Name).isEmpty()) {
            table->remove();
            nameMissing = true;
            // Empty Names come first in name order, so every site before this one was deleted
            // too: the site that followed it is now the first. (The list refill after a delete
            // may have moved the table elsewhere.)
            table->first();
            continue;
        }
        table->edit();
        if (table->text(SiteSchema::URL).isEmpty()) {
            table->setText(SiteSchema::URL, FillText);
            urlFilled = true;
        }
        if (table->text(SiteSchema::ShortCheck).isEmpty()) {
            table->setText(SiteSchema::ShortCheck, FillText);
            shortCheckFilled = true;
        }
        if (table->text(SiteSchema::Added).isEmpty())
            table->setDate(SiteSchema::Added, Clock::today());
        const bool writtenByRun = written.contains(table->text(SiteSchema::Name));
        for (const QString &field : ImportValues::normalisedFields()) {
            if (!(writtenByRun && finishedByRun.contains(field)))
                table->setText(field, normalisePrefix(table->text(field)));
        }
        // A value that was nothing but a prefix is empty now, and the rules refuse it: the
        // command ends here with this site open, as the pass left it.
        table->post();
        table->next();
    }
    if (nameMissing || urlFilled || shortCheckFilled)
        MessageBoxes::show(QStringLiteral("Some records added are missing required fields.\r\n"
                                          "These fields were filled with the text \"*****\"."),
                           QStringLiteral("Warning"));
}

void MainWindow::deferSiteListRefill(const QString &selectName)
{
    siteListRefillDeferred = true;
    deferredListSelection = selectName;
}

// What the put-off refills would have left: every site with its stored result, in name order, the
// site last written selected, and the caseless Names the rules check read afresh. The register is read in one pass and the table does not move, as a
// refused site of the pass may still be open.
void MainWindow::refillDeferredSiteList()
{
    if (!siteListRefillDeferred)
        return;
    siteListRefillDeferred = false;
    const QList<QVariant> names = siteTable->fieldValues(SiteSchema::Name);
    const QList<QVariant> images = siteTable->fieldValues(SiteSchema::ImageIndex);
    {
        ColumnListBox::UpdateBracket bracket(siteList);
        siteList->clear();
        siteNames.clear();
        for (int i = 0; i < names.size(); ++i) {
            siteList->addItem(images.value(i).toInt(), names.at(i).toString());
            siteNames.add(names.at(i).toString());
        }
        siteList->setItemIndex(0);
    }
    if (deferredListSelection.isEmpty())
        return;
    const int row = siteList->indexOf(deferredListSelection);
    if (row >= 0) {
        siteList->setItemIndex(row);
        siteList->setSelected(row, true);
    }
}
