#include "app/MainWindow.h"
#include "core/check/LinkHistory.h"
#include "core/register/SiteSchema.h"
#include "widgets/ColumnListBox.h"

#include <QComboBox>
#include <QPushButton>

#include <utility>

// How the site list follows one write of the register: the written site takes its place in site
// order (or keeps it), the deleted one leaves, and nothing else is read. The list ends as a fill
// from the register would leave it (app/SiteList.cpp), at a cost that does not grow with the
// register: a binary search over the items, comparing sort keys made of their Names as it goes,
// and one row put in or taken out. An import's writes are followed once, at its end.
//
// When the list shows what a fill would not (its results cleared, a narrowed list that a run has
// changed), or a narrowed list leaves out the site just written, the list is filled again instead.

// The first item that comes after `place` in site order: where a site with that place goes.
int MainWindow::siteListPlace(const SiteOrder::Place &place) const
{
    int low = 0;
    int high = m_siteList->count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (m_siteOrder.place(m_siteList->text(middle), m_siteList->key(middle)) < place)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The item of the site with this row id, found by the Name it is listed under; -1 when the list
// does not show it. Should the item not stand where that Name puts it (the register was changed
// behind the list's back), every item is looked at.
int MainWindow::siteListItem(qint64 rowId, const QString &listedName) const
{
    const int at = siteListPlace(m_siteOrder.place(listedName, rowId));
    if (m_siteList->key(at) == rowId)
        return at;
    for (int i = 0; i < m_siteList->count(); ++i) {
        if (m_siteList->key(i) == rowId)
            return i;
    }
    return -1;
}

// A new or changed site takes its place in site order, selected alone, with its stored result and
// its latest standing; the editors stay on it, where the post left the table. A narrowed list that
// leaves out the site just saved (a new one has no check yet) shows every site again, so that the
// saved site is seen where it belongs.
void MainWindow::followWrittenSite(const SiteRegister::WrittenSite &site)
{
    if (site.added)
        ++m_registerCount;
    if (m_siteRegister->importWriting()) {
        m_importChangedList = true;
        m_importLastWritten = site.rowId;
    } else if (m_siteListStale || !placeWrittenSite(site)) {
        refillShowingSite(site.rowId, site.name);
    }
    for (QPushButton *command : {m_runAllButton, m_runSelectedButton, m_importButton, m_exportButton, m_deleteAllButton,
             m_showLastResultsButton, m_clearResultsButton})
        command->setEnabled(true);
}

// Places the written site in the list; false when a narrowed list does not show it.
bool MainWindow::placeWrittenSite(const SiteRegister::WrittenSite &site)
{
    const SiteListFilter filter = siteListFilter();
    const LinkHistory &history = m_siteRegister->history();
    const std::optional<LinkCheckEntry> latest = history.latestEntry(site.rowId);
    const LinkCheckEntry *latestEntry = latest ? &*latest : nullptr;
    if (filter != SiteListFilter::AllSites) {
        const qint64 lastRunId = history.lastRunId();
        if (!filterShows(filter, latestEntry, lastRunId)
            || (filter == SiteListFilter::ChangedInLastRun && lastRunId != m_listedLastRunId))
            return false;
    }

    const SiteOrder::Place place = m_siteOrder.place(site.name, site.rowId);
    const int image = m_siteTable->integer(SiteSchema::ImageIndex);
    const int mark = standingMark(latestEntry);
    int item = site.added ? -1 : siteListItem(site.rowId, site.previousName.toString());
    // A Name changed in letter case only, or not at all, keeps its place.
    const bool keepsPlace = item >= 0
        && (item == 0 || m_siteOrder.place(m_siteList->text(item - 1), m_siteList->key(item - 1)) < place)
        && (item == m_siteList->count() - 1
            || place < m_siteOrder.place(m_siteList->text(item + 1), m_siteList->key(item + 1)));
    if (keepsPlace) {
        m_siteList->setText(item, site.name);
        m_siteList->setImageValue(item, image);
        m_siteList->setMarkValue(item, mark);
    } else {
        if (item >= 0)
            m_siteList->removeItem(item);
        item = siteListPlace(place);
        m_siteList->insertItem(item, image, site.name, site.rowId, mark);
    }
    m_siteList->clearSelection();
    m_siteList->setItemIndex(item);
    m_siteList->setSelected(item, true);
    showSiteListCount();
    return true;
}

// The list filled from the register, every site shown when the narrowed list leaves this one out,
// and this one selected alone with the table back on it.
void MainWindow::refillShowingSite(qint64 rowId, const QString &name)
{
    loadSiteList();
    int item = siteListItem(rowId, name);
    if (item < 0 && siteListFilter() != SiteListFilter::AllSites) {
        setSiteListFilter(SiteListFilter::AllSites);
        item = siteListItem(rowId, name);
    }
    if (item >= 0) {
        m_siteList->setItemIndex(item);
        m_siteList->setSelected(item, true);
    }
    m_siteTable->findRow(rowId);
}

// The deleted site leaves the list; nothing is selected, the first item has the focus and the
// table stands on the last item's site, as after a fill (on the register's first site when the
// list is empty).
void MainWindow::followDeletedSite(qint64 rowId, const QString &name)
{
    m_registerCount = std::max<qsizetype>(0, m_registerCount - 1);
    // The row id may be given to a new site: what was fetched for this one must not show over it.
    m_fetchedAddresses.remove(rowId);
    if (m_siteRegister->importWriting()) {
        // The fill waits for the import's end, but what it decides about the commands cannot:
        // a later edit may disable them again before the import ends.
        m_importChangedList = true;
        m_importLastWritten = -1;
        const bool hasSites = m_registerCount > 0;
        m_runAllButton->setEnabled(hasSites);
        m_deleteAllButton->setEnabled(hasSites);
        return;
    }
    // Deleting the last site a run checked makes an earlier run the last: the sites that one
    // changed are the ones "Changed in the last run" shows now.
    if (m_siteListStale
        || (siteListFilter() == SiteListFilter::ChangedInLastRun
            && m_siteRegister->history().lastRunId() != m_listedLastRunId)) {
        loadSiteList();
        return;
    }
    const int item = siteListItem(rowId, name);
    if (item >= 0)
        m_siteList->removeItem(item);
    m_siteList->clearSelection();
    m_siteList->setItemIndex(0);
    if (m_siteList->count() > 0)
        m_siteTable->findRow(m_siteList->key(m_siteList->count() - 1));
    else
        m_siteTable->first();
    showSiteListCount();
}

// What the list would show after the import's last write: every site of the register (every one
// when the import wrote one that a narrowed list leaves out), with its result, and the site last
// written selected alone. The table does not move: a site the import's pass refused may still be
// open as the pass left it.
void MainWindow::fillSiteListAfterImport()
{
    if (!std::exchange(m_importChangedList, false))
        return;
    const qint64 written = std::exchange(m_importLastWritten, -1);
    // Fills the list and returns the written site's item (-1 when the list does not show it).
    const auto fillFindingWritten = [this, written] {
        {
            ColumnListBox::UpdateBracket bracket(m_siteList);
            fillSiteList(true);
        }
        for (int i = 0; written >= 0 && i < m_siteList->count(); ++i) {
            if (m_siteList->key(i) == written)
                return i;
        }
        return -1;
    };
    int item = fillFindingWritten();
    if (item < 0 && written >= 0 && siteListFilter() != SiteListFilter::AllSites) {
        m_siteListFilterBox->setCurrentIndex(int(SiteListFilter::AllSites));
        item = fillFindingWritten();
    }
    if (item >= 0) {
        m_siteList->setItemIndex(item);
        m_siteList->setSelected(item, true);
    }
    showSiteListCount();
    // A site the pass refused is still being edited: the commands stay off until it is settled.
    if (m_siteTable->isEditing())
        disableCommandsWhileEditing();
}
