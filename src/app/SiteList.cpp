#include "app/MainWindow.h"
#include "core/check/ResultPicture.h"
#include "core/register/SiteSchema.h"
#include "widgets/ColumnListBox.h"

#include <QPushButton>
#include <QSet>

// Every change to the items is made inside the list's update bracket, closed on every way out
// (a refused implicit post included), so that the list is redrawn once, at the end.
using UpdateBracket = ColumnListBox::UpdateBracket;

// One item per record, in the register's name order. The table ends on the last item's record
// (Show Last Results looks each one up).
void MainWindow::loadSiteList()
{
    {
        UpdateBracket bracket(m_siteList);
        // Moving to the first record settles an edit in progress, as any walk through the register
        // does; it comes before the items are removed so that a post it makes (which rebuilds the
        // list itself) cannot leave the list holding its sites twice. The names are then read in
        // one pass, in the order a walk visits them, without loading every record into the editors.
        // Each item keeps its record's row id, which finds the record whatever its Name holds: a
        // Name written by another program may be bytes that are not text, or null. Such a Name is
        // shown with a replacement mark for each byte that cannot be read; the record keeps it.
        m_siteTable->first();
        m_siteList->clear();
        QList<qint64> rowIds;
        const QList<QVariant> names = m_siteRegister->readNames(&rowIds);
        for (qsizetype i = 0; i < names.size(); ++i)
            m_siteList->addItem(0, names.at(i).toString(), rowIds.at(i));
        m_siteList->setItemIndex(0);
        // A row id freed by a deletion may be given to a new site: what was fetched for the old
        // one must not show over it.
        if (!m_fetchedAddresses.isEmpty()) {
            const QSet<qint64> listed(rowIds.cbegin(), rowIds.cend());
            m_fetchedAddresses.removeIf([&listed](const auto &entry) { return !listed.contains(entry.key()); });
        }
    }
    showLastResults();
    const bool hasSites = m_siteList->count() > 0;
    m_runAllButton->setEnabled(hasSites);
    m_deleteAllButton->setEnabled(hasSites);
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
    // The first look-up settles an edit in progress; a post it makes rebuilds the list, so the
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
    if (lastFound > 0)
        m_siteTable->findRow(m_siteList->key(lastFound));
}

// Clear Results: grey pictures only; the stored results stay for Show Last Results.
void MainWindow::clearResults()
{
    UpdateBracket bracket(m_siteList);
    for (int i = 0; i < m_siteList->count(); ++i)
        m_siteList->setImageValue(i, storedValue(ResultPicture::NotChecked));
}
