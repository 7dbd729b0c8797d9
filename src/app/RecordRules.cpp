#include "app/MainWindow.h"
#include "platform/Clock.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"
#include "widgets/MessageBoxes.h"
#include "core/register/PrefixNormalisation.h"
#include "core/register/SiteSchema.h"

#include <QPushButton>

// The rules every change to the register passes through, whoever makes it: the user through the
// editors and the navigator, Use Default, the import and the check run. Three form flags tell
// them who is at work: `running` (a check run walks the sites), `keepAddedDate` (a check run
// writes its results, which are not the user's changes) and `importing` (the import writes rows
// as they come and normalises them in its own pass afterwards).

namespace {

const QString ErrorCaption = QStringLiteral("Error");

const QString DuplicateNameText =
    QStringLiteral("Duplicate Site Name found. Please create a unique Site Name, or Cancel (X) this addition.");

// Tells the user what is wrong, puts the cursor where it can be put right and refuses the post;
// the record stays open with everything typed into it.
[[noreturn]] void refuse(MainWindow *form, const QString &message, QWidget *editor)
{
    form->tellRefusal(message);
    editor->setFocus();
    throw SilentAbort();
}

} // namespace

// A new record starts with its name.
void MainWindow::beforeSiteInsert()
{
    nameEdit->setFocus();
}

// While a record is being changed, nothing that reads or replaces the register as a whole may
// start; the results can still be shown or hidden.
void MainWindow::beforeSiteEdit()
{
    if (running)
        return;
    for (QPushButton *command : {runAllButton, runSelectedButton, importButton, exportButton, deleteAllButton})
        command->setEnabled(false);
    showLastResultsButton->setEnabled(true);
    clearResultsButton->setEnabled(true);
}

void MainWindow::beforeSitePost()
{
    // Name, page and Minimum Required are what a check needs. A page or Minimum Required that is
    // nothing but a prefix ("http://", "www.") would be stored empty once the prefix is removed,
    // so it counts as blank too. While importing, values are stored as they come (the import
    // removes the prefixes in its own pass, which meets this same check), so only a truly empty
    // value is blank then. A check run writes only its results and is not checked.
    if (!running) {
        const auto blank = [this](const QString &field) {
            const QString value = siteTable->text(field);
            return value.isEmpty() || (!importing && normalisePrefix(value).isEmpty());
        };
        if (siteTable->text(SiteSchema::Name).isEmpty())
            refuse(this, QStringLiteral("Site Name cannot be blank."), nameEdit);
        if (blank(SiteSchema::URL))
            refuse(this, QStringLiteral("Find your link at... cannot be blank."), urlEdit);
        if (blank(SiteSchema::ShortCheck))
            refuse(this, QStringLiteral("Minimum Required cannot be blank."), minimumRequiredEdit);
    }

    // Added tells when the user last wrote the record; a check run's writes do not count.
    if (!keepAddedDate)
        siteTable->setDate(SiteSchema::Added, Clock::today());

    // A Name that another site holds in other letter case is refused here, in every script; the
    // store itself only tells A to Z apart (and then reports through the post-error event). A
    // record that keeps its own Name is never refused, whatever else the register holds.
    const QString name = siteTable->text(SiteSchema::Name);
    const QVariant ownName = siteTable->oldValue(SiteSchema::Name);
    const bool renamed = siteTable->state() == Table::State::Insert || ownName.toString() != name;
    if (renamed && siteNameTaken(name, ownName)) {
        nameEdit->setFocus();
        tellRefusal(DuplicateNameText);
        throw SilentAbort();
    }
    m_postedOldName = siteTable->state() == Table::State::Insert ? QVariant() : ownName;
    m_postedName = name;

    if (importing)
        return;
    for (const QString &field : {SiteSchema::ShortCheck, SiteSchema::URL}) {
        const QString value = siteTable->text(field);
        const QString normalised = normalisePrefix(value);
        if (normalised != value)
            siteTable->setText(field, normalised);
    }
}

// The store refuses a second site whose Name differs from an existing one at most in letter
// case, with its own wording; the user is told in terms of the Site Name instead. Any other
// failure keeps the store's message.
void MainWindow::siteTablePostError(const PlatformError &error, Table::ErrorAction &action)
{
    if (error.message() != SiteSchema::DuplicateKeyMessage)
        return;
    nameEdit->setFocus();
    tellRefusal(DuplicateNameText);
    action = Table::ErrorAction::Abort;
}

bool MainWindow::siteNameTaken(const QString &name, const QVariant &ownName) const
{
    return siteNames.heldByAnother(name, ownName);
}

void MainWindow::tellRefusal(const QString &message)
{
    if (refusalHandler)
        refusalHandler(message);
    else
        MessageBoxes::show(message, ErrorCaption);
}

// The list follows the register: a new or renamed site takes its place in name order, selected,
// and the editors go back to it (the refill leaves the table on the last site). A check run
// updates the list itself, item by item. An import writes row after row and has the list
// refilled once, at its end, as it would stand after its last write; the table is on the written
// record already.
void MainWindow::afterSitePost()
{
    // Most posts keep the Name (every write of a check run does): the folded set stays as it is.
    const bool nameKept = !m_postedOldName.isNull() && m_postedOldName.toString() == m_postedName;
    if (!nameKept) {
        if (!m_postedOldName.isNull())
            siteNames.remove(m_postedOldName.toString());
        siteNames.add(m_postedName);
    }
    m_postedOldName.clear();
    m_postedName.clear();
    if (running)
        return;
    // The record just written; its editor shows the same text whenever the editors follow the
    // table, and the field stays right when they do not.
    const QString name = siteTable->text(SiteSchema::Name);
    if (importing) {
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

void MainWindow::afterSiteDelete()
{
    if (running)
        return;
    if (importing) {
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

// Delete All: every site goes in one operation, after the user has agreed. An edit in progress
// is dropped, not posted. Should the register refuse to be emptied (another program holds it,
// say), nothing is deleted; the register is opened again and the list refilled so that the
// window stays usable, and the user is told why.
void MainWindow::deleteAllSites()
{
    // Enter alone must not empty the register: Cancel is the default answer.
    if (MessageBoxes::show(QStringLiteral("All records will be deleted.  Do you wish to continue?"),
                           QStringLiteral("Warning"), MessageBoxes::Buttons::OkCancel, MessageBoxes::Answer::Cancel)
        != MessageBoxes::Answer::Ok)
        return;

    siteTable->close();
    QString failure;
    try {
        siteTable->setExclusive(true);
        siteTable->emptyTable();
        siteTable->setExclusive(false);
    } catch (const PlatformError &error) {
        failure = error.message();
        // Emptying is one statement: when it fails nothing was removed, and ending the
        // exclusive use writes nothing.
        try {
            siteTable->setExclusive(false);
        } catch (const PlatformError &) {
        }
    }
    if (failure.isEmpty()) {
        siteTable->open();
        loadSiteList();
        return;
    }
    const QString refused = QStringLiteral("The sites could not be deleted: %1\nNo site was deleted.").arg(failure);
    try {
        siteTable->open();
        loadSiteList();
    } catch (const PlatformError &error) {
        throw PlatformError(refused + QLatin1Char('\n') + error.message());
    }
    throw PlatformError(refused);
}
