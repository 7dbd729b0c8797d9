#include "app/PellwickForm.h"
#include "platform/Clock.h"
#include "register/PrefixNormalisation.h"
#include "register/SiteSchema.h"
#include "transfer/ImportValues.h"
#include "transfer/ImportWizard.h"
#include "platform/widgets/ColumnListBox.h"
#include "platform/widgets/MessageBoxes.h"

#include <QPushButton>

// Import...: the wizard brings rows of another program's file into the register, each through
// the record rules, then one pass over the whole register fills what a site needs and removes the
// prefixes the rows came with. While `Importing` is set the rules store values as they come (the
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

void TPellwickForm::SetImportCaptions()
{
    for (const ImportField &field : importFields())
        LinkCheckTable->setDisplayLabel(field.name, field.caption);
}

// The wizard is given only these six fields: the dates, the check results, the Preferred HTML
// Code and the notes are the program's own or the user's, never another file's.
void TPellwickForm::SMIWizardDlg1GetFieldList(QObject *sender, QStringList &list)
{
    Q_UNUSED(sender);
    list.clear();
    for (const ImportField &field : importFields())
        list << field.name + QLatin1Char('=');
}

ImportWizard *TPellwickForm::GetImportWizard()
{
    if (!SMIWizardDlg1) {
        SMIWizardDlg1 = new ImportWizard(this);
        SMIWizardDlg1->OnGetFieldList = [this](QStringList &list) { SMIWizardDlg1GetFieldList(SMIWizardDlg1, list); };
    }
    return SMIWizardDlg1;
}

void TPellwickForm::JvXPButton7Click()
{
    // A record still being entered is settled before the wizard opens, as a click on another
    // site settles it; the import would otherwise start on it only after the whole wizard. Should
    // a rule refuse it, its message has been shown and the record stays open as typed.
    if (LinkCheckTable->isEditing()) {
        try {
            LinkCheckTable->post();
        } catch (const SilentAbort &) {
            return;
        }
    }
    SetImportCaptions();
    Importing = true;
    try {
        if (GetImportWizard()->Execute() == ImportWizard::Finished)
            ImportFixUpPass();
    } catch (...) {
        // A refused post of the pass ends the command there, its record left open as the pass
        // made it; the list shows the register as it stands.
        Importing = false;
        try {
            RefillDeferredSiteList();
        } catch (const PlatformError &) {
            // The failure on its way out says more than this one.
        }
        throw;
    }
    Importing = false;
    RefillDeferredSiteList();
}

// Every site of the register, not only the imported ones: an empty Name cannot be shown or
// checked, so the site goes; an empty page or Minimum Required is filled with a text the user
// will notice; the prefixes that rows brought in are removed as a post outside an import removes
// them; and every site is written once, so Added shows the day of the import. The fields the run
// finished on the sites it wrote have lost their prefixes already and are left as they are.
void TPellwickForm::ImportFixUpPass()
{
    const QSet<QString> written = SMIWizardDlg1 ? SMIWizardDlg1->lastWrittenNames() : QSet<QString>();
    const QStringList finishedByRun = SMIWizardDlg1 ? SMIWizardDlg1->lastFinishedFields() : QStringList();
    bool nameMissing = false;
    bool urlFilled = false;
    bool shortCheckFilled = false;
    Table *table = LinkCheckTable;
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
                table->setText(field, NormalisePrefix(table->text(field)));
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

void TPellwickForm::DeferSiteListRefill(const QString &selectName)
{
    SiteListRefillDeferred = true;
    DeferredListSelection = selectName;
}

// What the put-off refills would have left: every site with its stored result, in name order, the
// site last written selected, and the caseless Names the rules check read afresh. The register is read in one pass and the table does not move, as a
// refused site of the pass may still be open.
void TPellwickForm::RefillDeferredSiteList()
{
    if (!SiteListRefillDeferred)
        return;
    SiteListRefillDeferred = false;
    const QList<QVariant> names = LinkCheckTable->fieldValues(SiteSchema::Name);
    const QList<QVariant> images = LinkCheckTable->fieldValues(SiteSchema::ImageIndex);
    {
        ColumnListBox::UpdateBracket bracket(ColumnListBox1);
        ColumnListBox1->clear();
        SiteNames.clear();
        for (int i = 0; i < names.size(); ++i) {
            ColumnListBox1->addItem(images.value(i).toInt(), names.at(i).toString());
            SiteNames.add(names.at(i).toString());
        }
        ColumnListBox1->setItemIndex(0);
    }
    if (DeferredListSelection.isEmpty())
        return;
    const int row = ColumnListBox1->indexOf(DeferredListSelection);
    if (row >= 0) {
        ColumnListBox1->setItemIndex(row);
        ColumnListBox1->setSelected(row, true);
    }
}
