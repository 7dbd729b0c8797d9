/*
 * Keeps the box's items in a list of its own and mirrors them into the model's displayed rows.
 * Each change to the items goes straight to the model, unless an update bracket is open. Then only
 * the items change, and the outermost endUpdate() replaces all rows at once through rebuildRows().
 * A text-to-index cache lives beside the items and is rebuilt lazily once an edit makes it stale.
 * Selection and the current row belong to the model and the view, and they refer to displayed
 * rows, which can lag the items during a bracket.
 */
#include "widgets/ColumnListBox.h"

#include "widgets/ColumnListBoxDelegate.h"
#include "widgets/ColumnListBoxModel.h"
#include "widgets/ColumnListBoxView.h"

#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// The box itself: the items, the update bracket and the calls that reach the displayed rows. The
// rows are the model's (ColumnListBoxModel.h), painted by the delegate and shown, selected with
// the mouse and the keyboard, by the view.

ColumnListBox::ColumnListBox(QWidget *parent) : QWidget(parent)
{
    // Made in this order so that the view goes before the model and the delegate it uses.
    m_view = new View(this);
    m_model = new Model(this);
    m_delegate = new Delegate(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Focus given to the box goes to the view, which takes the keyboard.
    setFocusProxy(m_view);
}

ColumnListBox::~ColumnListBox() = default;

void ColumnListBox::setImages(const QList<QPixmap> &images)
{
    m_delegate->images = images;
    m_view->viewport()->update();
}

QList<QPixmap> ColumnListBox::images() const
{
    return m_delegate->images;
}

void ColumnListBox::setMarks(const QList<QPixmap> &marks)
{
    m_delegate->marks = marks;
    m_view->viewport()->update();
}

QList<QPixmap> ColumnListBox::marks() const
{
    return m_delegate->marks;
}

void ColumnListBox::setMarkToolTip(MarkToolTip markToolTip)
{
    m_model->markToolTip = std::move(markToolTip);
}

void ColumnListBox::setImageColumnWidth(int width)
{
    // Negative widths become 0. doItemsLayout() lays the rows out again so that the new width
    // takes effect.
    m_delegate->imageColumnWidth = std::max(width, 0);
    m_view->doItemsLayout();
}

int ColumnListBox::imageColumnWidth() const
{
    return m_delegate->imageColumnWidth;
}

void ColumnListBox::setTextColumnWidth(int width)
{
    m_delegate->textColumnWidth = std::max(width, 0);
    m_view->doItemsLayout();
}

int ColumnListBox::textColumnWidth() const
{
    return m_delegate->textColumnWidth;
}

void ColumnListBox::setItemHeight(int height)
{
    m_delegate->itemHeight = std::max(height, 1);
    m_view->doItemsLayout(); // the view caches the size of its uniform rows until laid out again
}

int ColumnListBox::itemHeight() const
{
    return m_delegate->itemHeight;
}

void ColumnListBox::setRowToolTip(RowToolTip rowToolTip)
{
    m_model->rowToolTip = std::move(rowToolTip);
}

int ColumnListBox::count() const
{
    return int(m_items.size());
}

void ColumnListBox::addItem(int imageValue, const QString &text, qint64 key, int markValue)
{
    const int at = int(m_items.size());
    m_items.append(Entry{imageValue, text, key, markValue});
    // An append shifts no other index, so the cache stays valid. It gains the text only when no
    // earlier item has it, because indexOf() answers the first match.
    if (!m_indexByTextStale && !m_indexByText.contains(text))
        m_indexByText.insert(text, at);
    if (!isUpdating())
        m_model->append(m_items.constLast());
}

void ColumnListBox::insertItem(int index, int imageValue, const QString &text, qint64 key, int markValue)
{
    if (index < 0 || index > m_items.size())
        return;
    // Inserting at the end is an append, which keeps the text cache valid.
    if (index == m_items.size()) {
        addItem(imageValue, text, key, markValue);
        return;
    }
    m_items.insert(index, Entry{imageValue, text, key, markValue});
    // Inserting before the end shifts the later indexes, so the cache is marked stale and rebuilt
    // on the next indexOf().
    m_indexByTextStale = true;
    if (!isUpdating()) {
        m_view->forgetGesture();
        m_model->insert(index, m_items.at(index));
    }
}

void ColumnListBox::removeItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items.remove(index);
    m_indexByTextStale = true;
    if (!isUpdating()) {
        m_view->forgetGesture();
        m_model->remove(index);
    }
}

void ColumnListBox::clear()
{
    // Clearing leaves an empty, valid cache. The rows are rebuilt now, or when the open bracket
    // ends.
    m_items.clear();
    m_indexByText.clear();
    m_indexByTextStale = false;
    if (!isUpdating())
        rebuildRows();
}

QString ColumnListBox::text(int index) const
{
    return (index >= 0 && index < m_items.size()) ? m_items.at(index).text : QString();
}

void ColumnListBox::setText(int index, const QString &text)
{
    // Setting the same text does nothing, so the cache is not made stale without need.
    if (index < 0 || index >= m_items.size() || m_items.at(index).text == text)
        return;
    m_items[index].text = text;
    m_indexByTextStale = true;
    if (!isUpdating())
        m_model->setText(index, text);
}

qint64 ColumnListBox::key(int index) const
{
    // Out-of-range indexes give -1 here and in the other value getters, and an empty string from
    // text().
    return (index >= 0 && index < m_items.size()) ? m_items.at(index).key : -1;
}

int ColumnListBox::imageValue(int index) const
{
    return (index >= 0 && index < m_items.size()) ? m_items.at(index).imageValue : -1;
}

void ColumnListBox::setImageValue(int index, int value)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Image and mark values do not touch the text cache, so it stays valid.
    m_items[index].imageValue = value;
    if (!isUpdating())
        m_model->setImageValue(index, value);
}

int ColumnListBox::markValue(int index) const
{
    return (index >= 0 && index < m_items.size()) ? m_items.at(index).markValue : -1;
}

void ColumnListBox::setMarkValue(int index, int value)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items[index].markValue = value;
    if (!isUpdating())
        m_model->setMarkValue(index, value);
}

int ColumnListBox::indexOf(const QString &text) const
{
    // With the items A, B, A, the backward walk inserts A→2, then B→1, then A→0, so indexOf("A")
    // is 0.
    if (m_indexByTextStale) {
        m_indexByText.clear();
        m_indexByText.reserve(m_items.size());
        for (int i = int(m_items.size()) - 1; i >= 0; --i)
            m_indexByText.insert(m_items.at(i).text, i); // the first of equal texts is inserted last
        m_indexByTextStale = false;
    }
    return m_indexByText.value(text, -1);
}

bool ColumnListBox::isDisplayedRow(int row) const
{
    // Displayed rows are the model's, and during an update bracket they can differ from the items.
    return row >= 0 && row < m_model->rowCount();
}

bool ColumnListBox::isSelected(int index) const
{
    return isDisplayedRow(index) && m_model->isSelected(index);
}

void ColumnListBox::setSelected(int index, bool selected)
{
    if (isDisplayedRow(index))
        m_model->setSelected(index, selected);
}

int ColumnListBox::selectedCount() const
{
    return m_model->selectedCount();
}

void ColumnListBox::selectAll()
{
    m_model->setAllSelected(true);
}

void ColumnListBox::clearSelection()
{
    m_model->setAllSelected(false);
}

int ColumnListBox::itemIndex() const
{
    // Inside a bracket, the row asked for is answered even when the rows do not hold it yet.
    if (isUpdating() && m_hasPendingItemIndex)
        return m_pendingItemIndex;
    return m_view->currentIndex().row();
}

void ColumnListBox::setItemIndex(int index)
{
    // Inside a bracket, the index is kept for rebuildRows(). It is applied at once only if the
    // current rows already have it, and scrolling waits for the rebuild.
    if (isUpdating()) {
        m_pendingItemIndex = index;
        m_hasPendingItemIndex = true;
        if (isDisplayedRow(index))
            setCurrentRow(index);
        return;
    }
    // Outside a bracket, an index that is not among the rows clears the current row.
    setCurrentRow(isDisplayedRow(index) ? index : -1);
    if (isDisplayedRow(index))
        m_view->scrollTo(m_model->index(index));
}

void ColumnListBox::setCurrentRow(int row)
{
    // NoUpdate: the current row is only the focus mark; Qt's selection model stays unused.
    m_view->selectionModel()->setCurrentIndex(
        isDisplayedRow(row) ? m_model->index(row) : QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ColumnListBox::beginUpdate()
{
    ++m_updateDepth;
}

void ColumnListBox::endUpdate()
{
    // An unmatched endUpdate() is ignored, so the depth never goes below 0. Only the outermost end
    // rebuilds.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        rebuildRows();
}

bool ColumnListBox::isUpdating() const
{
    return m_updateDepth > 0;
}

// Holds a bracket open for the object's lifetime, so the rows are rebuilt even when the scope is
// left early.
ColumnListBox::UpdateBracket::UpdateBracket(ColumnListBox *box) : m_box(box)
{
    m_box->beginUpdate();
}

ColumnListBox::UpdateBracket::~UpdateBracket()
{
    m_box->endUpdate();
}

int ColumnListBox::rebuildCount() const
{
    return m_rebuildCount;
}

void ColumnListBox::rebuildRows()
{
    // The focus is the row asked for during the bracket, else the view's current row. It is read
    // before the rows are replaced.
    const int focus = m_hasPendingItemIndex ? m_pendingItemIndex : m_view->currentIndex().row();
    const bool focusWasAsked = m_hasPendingItemIndex;
    m_hasPendingItemIndex = false;
    m_pendingItemIndex = -1;

    m_view->forgetGesture();
    m_model->replaceAll(m_items);
    ++m_rebuildCount;

    // The focus keeps its row (the last row when the list got shorter); the view keeps its
    // scroll position by itself. A focus row asked for inside the bracket is scrolled into view.
    const int rows = m_model->rowCount();
    // A focus of 7 over 5 rows lands on row 4. With no rows, or no focus, no row is current.
    const int row = (focus < 0 || rows == 0) ? -1 : std::min(focus, rows - 1);
    setCurrentRow(row);
    if (focusWasAsked && row >= 0)
        m_view->scrollTo(m_model->index(row));
}

int ColumnListBox::displayedCount() const
{
    return m_model->rowCount();
}

QString ColumnListBox::displayedText(int row) const
{
    return isDisplayedRow(row) ? m_model->row(row).text : QString();
}

QString ColumnListBox::drawnText(int row) const
{
    if (!isDisplayedRow(row))
        return QString();
    // The text is shortened the way the delegate shows it, in a row as wide as the viewport and
    // one item high.
    const QRect rowRect(0, 0, m_view->viewport()->width(), m_delegate->itemHeight);
    return m_delegate->shownText(m_model->row(row).text, m_view->fontMetrics(), rowRect);
}

int ColumnListBox::displayedImageValue(int row) const
{
    return isDisplayedRow(row) ? m_model->row(row).imageValue : -1;
}

int ColumnListBox::displayedMarkValue(int row) const
{
    return isDisplayedRow(row) ? m_model->row(row).markValue : -1;
}

QRect ColumnListBox::itemRect(int row) const
{
    return isDisplayedRow(row) ? m_view->visualRect(m_model->index(row)) : QRect();
}

QRect ColumnListBox::markRect(int row) const
{
    // The delegate finds the mark's rectangle inside the row's rectangle from the row's mark
    // value.
    return isDisplayedRow(row) ? m_delegate->markRectIn(itemRect(row), m_model->row(row).markValue) : QRect();
}

QWidget *ColumnListBox::viewport() const
{
    return m_view->viewport();
}
