#include "app/MainWindow.h"
#include "core/check/LinkHistory.h"
#include "core/check/LinkQuality.h"
#include "core/check/ResultPicture.h"
#include "core/register/SiteSchema.h"
#include "platform/Clock.h"
#include "widgets/ColumnListBox.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTextDocument>

// Every change to the items is made inside the list's update bracket, closed on every way out
// (a refused implicit post included), so that the list is redrawn once, at the end.
using UpdateBracket = ColumnListBox::UpdateBracket;

// The mark beside a site's pictures: its link's standing in its latest check; grey before any.
int MainWindow::standingMark(const LinkCheckEntry *latest)
{
    return int(latest ? latest->quality.standing : LinkStanding::NotJudged);
}

// Whether a narrowed list shows a site, by its latest check (null: never checked).
bool MainWindow::filterShows(SiteListFilter filter, const LinkCheckEntry *latest, qint64 lastRunId)
{
    switch (filter) {
    case SiteListFilter::AllSites:
        return true;
    case SiteListFilter::ChangedInLastRun:
        return latest && lastRunId > 0 && latest->runId == lastRunId && latest->changed;
    case SiteListFilter::DoesNotCount:
        return latest && latest->quality.standing == LinkStanding::DoesNotCount;
    }
    return true;
}

// One item per record, in site order (core/register/SiteOrder: the user's language's order of the
// Names); when the list is narrowed ("Show:"), one per record that the choice keeps. The table ends
// on the last item's record (Show Last Results looks each one up). Run All and Run Selected work on
// the items, so a narrowed list is checked as it is shown; Delete All follows the register, which
// it empties whatever the list shows. After a write the list is not filled again: the written or
// deleted site alone takes its place or leaves (app/SiteListUpdates.cpp).
void MainWindow::loadSiteList()
{
    {
        UpdateBracket bracket(m_siteList);
        // Moving to the first record settles an edit in progress, as any walk through the register
        // does; it comes before the items are removed so that the list a post it makes changes
        // is the one replaced.
        m_siteTable->first();
        fillSiteList(false);
    }
    showLastResults();
    showSiteListCount();
}

// The items, in a bracket the caller holds: the Names read in one pass without loading every
// record into the editors, and sorted; with `withResults`, every item's stored result and latest
// standing too, read in one pass each (Show Last Results does it otherwise). The table does not
// move. Each item keeps its record's row id, which finds the record whatever its Name holds: a
// Name written by another program may be bytes that are not text, or null. Such a Name is shown
// with a replacement mark for each byte that cannot be read; the record keeps it.
void MainWindow::fillSiteList(bool withResults)
{
    const SiteListFilter filter = siteListFilter();
    m_siteList->clear();
    QList<qint64> rowIds;
    const QList<QVariant> names = m_siteRegister->readNames(&rowIds);
    m_registerCount = names.size();
    QHash<qint64, LinkCheckEntry> latest;
    qint64 lastRunId = 0;
    if (filter != SiteListFilter::AllSites || withResults) {
        const LinkHistory &history = m_siteRegister->history();
        latest = history.latestEntries();
        lastRunId = history.lastRunId();
    }
    m_listedLastRunId = lastRunId;
    QHash<qint64, int> stored;
    if (withResults) {
        QList<qint64> resultIds;
        const QList<QVariant> images = m_siteTable->fieldValues(SiteSchema::ImageIndex, &resultIds);
        stored.reserve(resultIds.size());
        for (qsizetype i = 0; i < resultIds.size(); ++i)
            stored.insert(resultIds.at(i), images.at(i).toInt());
    }
    const int notJudged = int(LinkStanding::NotJudged);
    for (const qsizetype i : m_siteOrder.sortedPositions(names, rowIds)) {
        const auto found = latest.constFind(rowIds.at(i));
        const LinkCheckEntry *entry = found == latest.constEnd() ? nullptr : &found.value();
        if (!filterShows(filter, entry, lastRunId))
            continue;
        if (withResults)
            m_siteList->addItem(stored.value(rowIds.at(i)), names.at(i).toString(), rowIds.at(i), standingMark(entry));
        else
            m_siteList->addItem(0, names.at(i).toString(), rowIds.at(i), notJudged);
    }
    m_siteList->setItemIndex(0);
    // A row id freed by a deletion may be given to a new site: what was fetched for the old one
    // must not show over it.
    if (!m_fetchedAddresses.isEmpty()) {
        const QSet<qint64> listed(rowIds.cbegin(), rowIds.cend());
        m_fetchedAddresses.removeIf([&listed](const auto &entry) { return !listed.contains(entry.key()); });
    }
    m_siteListStale = false;
}

MainWindow::SiteListFilter MainWindow::siteListFilter() const
{
    switch (m_siteListFilterBox->currentIndex()) {
    case 1:
        return SiteListFilter::ChangedInLastRun;
    case 2:
        return SiteListFilter::DoesNotCount;
    default:
        return SiteListFilter::AllSites;
    }
}

// Chooses what the list shows, as a choice in "Show:" does, and refills it.
void MainWindow::setSiteListFilter(SiteListFilter filter)
{
    m_siteListFilterBox->setCurrentIndex(int(filter));
    loadSiteList();
}

// Run All needs a site in the list, Delete All one in the register. A narrowed list says so above
// its names, with how many of the register's sites it shows.
void MainWindow::showSiteListCount()
{
    m_runAllButton->setEnabled(m_siteList->count() > 0);
    m_deleteAllButton->setEnabled(m_registerCount > 0);
    QString caption = QStringLiteral("Name");
    if (siteListFilter() != SiteListFilter::AllSites)
        caption += QStringLiteral(" (%L1 of %L2)").arg(m_siteList->count()).arg(m_registerCount);
    m_listHeader->model()->setHeaderData(1, Qt::Horizontal, caption);
}

// The judgement of the site's latest check, one reason a line, why its page could not be fetched
// when it could not, then since when its link has been found or missing. A site never checked says
// so.
QStringList MainWindow::linkQualityLines(qint64 rowId) const
{
    if (rowId < 0 || !m_siteTable->isActive())
        return {};
    // (The register shows its first record while it is being opened, before the history's tables
    // are made; a register without them reads as having no entries.)
    const QList<LinkCheckEntry> entries = m_siteRegister->history().entries(rowId);
    if (entries.isEmpty())
        return describeQuality(LinkQuality()); // not judged yet
    QStringList lines = describeQuality(entries.constFirst().quality);
    if (!entries.constFirst().failure.isEmpty())
        lines << QStringLiteral("Fetch failed: %1").arg(entries.constFirst().failure);
    const QString since = describeSince(linkSince(entries), Clock::today());
    if (!since.isEmpty())
        lines << since;
    return lines;
}

// The same words as the record panel's. They may quote the partner's page, so they are escaped
// rather than read as markup.
QString MainWindow::linkStandingToolTip(qint64 rowId) const
{
    const QStringList lines = linkQualityLines(rowId);
    return lines.isEmpty() ? QString() : Qt::convertFromPlainText(lines.join(QLatin1Char('\n')), Qt::WhiteSpaceNormal);
}

// The record panel follows the table's current record. While a check run holds the panel still,
// the record it shows is kept, and a result stored for it is shown at once (followCheckedSite).
void MainWindow::showLinkQuality()
{
    m_linkQualityRowId = m_siteTable->isActive() ? m_siteTable->rowId() : -1;
    showLinkQualityLines(linkQualityLines(m_linkQualityRowId));
}

// In a small window a long judgement may need more room than the panel has: its tool tip then
// still gives every word.
void MainWindow::showLinkQualityLines(const QStringList &lines)
{
    const QString text = lines.join(QLatin1Char('\n'));
    m_linkQualityLabel->setText(text);
    m_linkQualityLabel->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

// A check run stored a site's result, and its history entry with it: the list item's mark
// follows its picture, and the record panel, when it shows that site.
void MainWindow::followCheckedSite(int item, qint64 rowId, LinkStanding standing)
{
    m_siteList->setMarkValue(item, int(standing));
    // A narrowed list keeps the sites it showed until it is filled again; the run may have changed
    // which ones the choice keeps.
    if (siteListFilter() != SiteListFilter::AllSites)
        m_siteListStale = true;
    if (rowId == m_linkQualityRowId)
        showLinkQualityLines(linkQualityLines(rowId));
}

// Over a site checked in this session, the list's hint also says which address the check fetched.
QString MainWindow::siteListToolTip(qint64 rowId) const
{
    const auto found = m_fetchedAddresses.constFind(rowId);
    if (found == m_fetchedAddresses.constEnd())
        return QString();
    QString text = m_siteList->toolTip() + QStringLiteral("\n\nLast check fetched %1").arg(found->fetched);
    if (!found->passedOver.isEmpty())
        text += QStringLiteral("\n(%1 could not be reached)").arg(found->passedOver);
    return text;
}

void MainWindow::siteListClicked()
{
    m_runSelectedButton->setEnabled(true);
    const int index = m_siteList->itemIndex();
    if (index >= 0 && index < m_siteList->count())
        m_siteTable->findRow(m_siteList->key(index));
}

// Show Last Results: every item takes the result stored with its site, and the table ends on the
// last item's record, as if each item's site had been looked up in turn. The results are read in
// one pass over the register rather than with one key search per item, which would load every
// record into the editors on the way.
void MainWindow::showLastResults()
{
    UpdateBracket bracket(m_siteList);
    if (m_siteList->count() == 0)
        return;
    // The first look-up settles an edit in progress; a post it makes changes the list, so the
    // items are read only after it. Each item looks up its record by the row id it was listed
    // with, which finds it whatever its Name holds.
    m_siteTable->findRow(m_siteList->key(0));
    const int count = m_siteList->count();
    QList<qint64> rowIds;
    const QList<QVariant> images = m_siteTable->fieldValues(SiteSchema::ImageIndex, &rowIds);
    QHash<qint64, int> stored;
    stored.reserve(rowIds.size());
    for (qsizetype i = 0; i < rowIds.size(); ++i)
        stored.insert(rowIds.at(i), images.at(i).toInt());

    // An item whose site is not in the register (any more) finds nothing and leaves the table on
    // the record found before it, so it shows that record's result.
    int shown = m_siteTable->integer(SiteSchema::ImageIndex);
    int lastFound = -1;
    for (int i = 0; i < count; ++i) {
        const auto found = stored.constFind(m_siteList->key(i));
        if (found != stored.constEnd()) {
            shown = found.value();
            lastFound = i;
        }
        m_siteList->setImageValue(i, shown);
    }

    // The marks, from each site's latest check, read for every site at once.
    const QHash<qint64, LinkCheckEntry> latest = m_siteRegister->history().latestEntries();
    for (int i = 0; i < count; ++i) {
        const auto found = latest.constFind(m_siteList->key(i));
        m_siteList->setMarkValue(i, standingMark(found == latest.constEnd() ? nullptr : &found.value()));
    }

    if (lastFound > 0)
        m_siteTable->findRow(m_siteList->key(lastFound));
}

// Clear Results: grey pictures and marks only; the stored results and the history stay for Show
// Last Results.
void MainWindow::clearResults()
{
    m_siteListStale = true;
    UpdateBracket bracket(m_siteList);
    for (int i = 0; i < m_siteList->count(); ++i) {
        m_siteList->setImageValue(i, storedValue(ResultPicture::NotChecked));
        m_siteList->setMarkValue(i, int(LinkStanding::NotJudged));
    }
}
