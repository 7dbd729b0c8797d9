#include "widgets/ColumnListBox.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

enum Role {
    ImageValueRole = Qt::UserRole + 1,
    SelectedRole,
};

// Cuts `text` at a character boundary so that it fits `width` with an ellipsis ("…") appended.
QString elidedWithDots(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("\u2026");
    const int room = width - metrics.horizontalAdvance(dots);
    if (room <= 0)
        return dots;

    // Cut only between whole characters (a base letter and its accents, a surrogate pair stay
    // together).
    std::vector<int> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        cuts.push_back(int(at));

    // The advance of a prefix grows with its length, so the longest fitting cut is found by halving.
    int best = 0;
    std::size_t low = 0;
    std::size_t high = cuts.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (metrics.horizontalAdvance(text.left(cuts[middle])) <= room) {
            best = cuts[middle];
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return text.left(best) + dots;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The displayed rows. Their selection is a flag per row rather than Qt's selection model: that
// model stores ranges of persistent indexes and searches them linearly, so a program that selects
// many rows one by one (restoring a selection after a rebuild, say) would take quadratic time.

class ColumnListBox::Model final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Entry &entry = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return entry.text;
        case ImageValueRole:
            return entry.imageValue;
        case SelectedRole:
            return bool(m_selected[std::size_t(index.row())]);
        case Qt::ToolTipRole:
            if (rowToolTip)
                return rowToolTip(entry.key, entry.text);
            return {};
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    const Entry &row(int row) const { return m_rows.at(row); }

    RowToolTip rowToolTip;

    // Shows `entries` in place of every row, none selected.
    void replaceAll(const QList<Entry> &entries)
    {
        beginResetModel();
        m_rows = entries; // shares the data until one side changes
        m_selected.assign(std::size_t(m_rows.size()), 0);
        m_selectedCount = 0;
        endResetModel();
    }

    void append(const Entry &entry)
    {
        const int at = int(m_rows.size());
        beginInsertRows(QModelIndex(), at, at);
        m_rows.append(entry);
        m_selected.push_back(0);
        endInsertRows();
    }

    void setImageValue(int row, int value)
    {
        if (m_rows.at(row).imageValue == value)
            return;
        m_rows[row].imageValue = value;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {ImageValueRole});
    }

    bool isSelected(int row) const { return m_selected[std::size_t(row)] != 0; }
    int selectedCount() const { return m_selectedCount; }
    const std::vector<char> &selection() const { return m_selected; }

    // Each setter returns whether any row changed.
    bool setSelected(int row, bool on)
    {
        char &flag = m_selected[std::size_t(row)];
        if (bool(flag) == on)
            return false;
        flag = on ? 1 : 0;
        m_selectedCount += on ? 1 : -1;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {SelectedRole});
        return true;
    }

    bool setSelection(std::vector<char> selection)
    {
        if (selection.size() != m_selected.size())
            return false;
        int first = -1;
        int last = -1;
        int count = 0;
        for (std::size_t i = 0; i < selection.size(); ++i) {
            selection[i] = selection[i] ? 1 : 0;
            count += selection[i];
            if (selection[i] != m_selected[i]) {
                if (first < 0)
                    first = int(i);
                last = int(i);
            }
        }
        if (first < 0)
            return false;
        m_selected = std::move(selection);
        m_selectedCount = count;
        emit dataChanged(index(first), index(last), {SelectedRole});
        return true;
    }

    bool setAllSelected(bool on)
    {
        return setSelection(std::vector<char>(m_selected.size(), on ? 1 : 0));
    }

private:
    QList<Entry> m_rows;
    std::vector<char> m_selected;
    int m_selectedCount = 0;
};

// ---------------------------------------------------------------------------------------------
// Paints one row: background, picture, text, focus mark.

class ColumnListBox::Delegate final : public QAbstractItemDelegate
{
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    QList<QPixmap> images;
    int imageColumnWidth = 60;
    int textColumnWidth = 0;
    int itemHeight = 16;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = index.data(SelectedRole).toBool();
        QPalette::ColorGroup group = QPalette::Active;
        if (!(option.state & QStyle::State_Enabled))
            group = QPalette::Disabled;
        else if (!(option.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const QRect rowRect = option.rect;

        painter->save();
        painter->fillRect(rowRect, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));

        const QRect imageColumn(rowRect.left(), rowRect.top(), imageColumnWidth, rowRect.height());
        const int value = index.data(ImageValueRole).toInt();
        if (value >= 0 && value < images.size()) {
            painter->save();
            painter->setClipRect(imageColumn, Qt::IntersectClip);
            painter->drawPixmap(imageColumn.left() + 2, imageColumn.top() + 1, images.at(value));
            painter->restore();
        }

        const QRect textColumn = textColumnIn(rowRect);
        const QRect textArea = textColumn.adjusted(2, 0, -2, 0);
        if (textArea.width() > 0) {
            painter->setFont(option.font);
            painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            const QString text = shownText(index.data(Qt::DisplayRole).toString(), option.fontMetrics, rowRect);
            painter->save();
            painter->setClipRect(textColumn, Qt::IntersectClip);
            painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            painter->restore();
        }

        if (option.state & QStyle::State_HasFocus) {
            // A dotted outline like a classic list box. The style's own focus frame is not used:
            // some styles fill it, which makes the focused row look selected.
            QPen pen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            pen.setStyle(Qt::DotLine);
            pen.setCosmetic(true);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(rowRect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    // The text column of a row: beside the picture, as wide as set, but never beyond the row (the
    // viewport), so that a narrow list elides the text instead of cutting it off at its edge.
    QRect textColumnIn(const QRect &rowRect) const
    {
        const int imageRight = rowRect.left() + imageColumnWidth - 1;
        int textRight = textColumnWidth > 0 ? imageRight + textColumnWidth : rowRect.right();
        textRight = std::min(textRight, rowRect.right());
        return QRect(QPoint(imageRight + 1, rowRect.top()), QPoint(textRight, rowRect.bottom()));
    }

    QString shownText(const QString &text, const QFontMetrics &metrics, const QRect &rowRect) const
    {
        const int width = textColumnIn(rowRect).width() - 4;
        return width > 0 ? elidedWithDots(text, metrics, width) : QString();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The view widens every row to its viewport; the hint only has to keep the columns whole.
        return QSize(imageColumnWidth + std::max(textColumnWidth, 0), itemHeight);
    }
};

// ---------------------------------------------------------------------------------------------
// The view: Qt's list view for layout, scrolling and painting, with the list box's own mouse and
// keyboard selection on the per-row flags of the model.

class ColumnListBox::View final : public QListView
{
public:
    explicit View(ColumnListBox *box) : QListView(box), m_box(box)
    {
        setSelectionMode(NoSelection);
        setUniformItemSizes(true);
        setEditTriggers(NoEditTriggers);
        setDragEnabled(false);
        setAutoScroll(false);
        setTabKeyNavigation(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scrollTimer.setInterval(50);
        QObject::connect(&m_scrollTimer, &QTimer::timeout, this, [this] { autoScrollStep(); });
    }

    // Typing letters never moves the focus in this list.
    void keyboardSearch(const QString &) override {}

    // A rebuild invalidates any gesture in progress and the Shift anchor.
    void forgetGesture()
    {
        m_pressed = false;
        m_anchor = -1;
        m_scrollTimer.stop();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { press(event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { press(event); }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->accept();
        if (!m_pressed || !(event->buttons() & Qt::LeftButton))
            return;
        m_lastDragPos = event->position().toPoint();
        const bool outside = m_lastDragPos.y() < 0 || m_lastDragPos.y() >= viewport()->height();
        if (outside && !m_scrollTimer.isActive())
            m_scrollTimer.start();
        else if (!outside)
            m_scrollTimer.stop();
        const int row = rowForDrag(m_lastDragPos);
        if (row >= 0)
            dragTo(row);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() != Qt::LeftButton || !m_pressed)
            return;
        m_pressed = false;
        m_scrollTimer.stop();
        emit m_box->clicked();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        Model *model = m_box->m_model;
        if (event->matches(QKeySequence::SelectAll)) {
            event->accept();
            if (model->setAllSelected(true))
                emit m_box->clicked();
            return;
        }

        CursorAction action = MoveDown;
        bool moves = true;
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left: // a one-column list treats left and right as up and down
            action = MoveUp;
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            action = MoveDown;
            break;
        case Qt::Key_PageUp:
            action = MovePageUp;
            break;
        case Qt::Key_PageDown:
            action = MovePageDown;
            break;
        case Qt::Key_Home:
            action = MoveHome;
            break;
        case Qt::Key_End:
            action = MoveEnd;
            break;
        case Qt::Key_Space:
            moves = false;
            break;
        default:
            // Everything else (Tab, Enter, F1, letters, Ctrl+C ...) belongs to the window.
            event->ignore();
            return;
        }
        event->accept();

        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        const bool control = event->modifiers().testFlag(Qt::ControlModifier);
        const int oldCurrent = currentIndex().row();
        int target = oldCurrent;
        if (moves) {
            const QModelIndex next = moveCursor(action, event->modifiers());
            if (!next.isValid())
                return;
            target = next.row();
        } else if (target < 0) {
            return;
        }

        bool selectionChanged = false;
        if (shift) {
            selectionChanged = selectRange(anchorOr(oldCurrent >= 0 ? oldCurrent : target), target, true, control);
        } else if (control) {
            // Ctrl with an arrow moves the focus alone; Ctrl+Space flips the focused row.
            if (!moves) {
                selectionChanged = model->setSelected(target, !model->isSelected(target));
                m_anchor = target;
            }
        } else {
            selectionChanged = selectRange(target, target, true, false);
            m_anchor = target;
        }
        m_box->setCurrentRow(target);
        scrollTo(model->index(target));
        if (selectionChanged || target != oldCurrent)
            emit m_box->clicked();
    }

private:
    void press(QMouseEvent *event)
    {
        event->accept();
        // Only the left button selects; the others leave the list as it is.
        if (event->button() != Qt::LeftButton)
            return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid())
            return;
        const int row = index.row();
        Model *model = m_box->m_model;
        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        const bool control = event->modifiers().testFlag(Qt::ControlModifier);

        // A plain click selects the row alone; Ctrl keeps the others and flips the row; Shift
        // selects from the anchor to the row, keeping the others only with Ctrl as well.
        m_gestureAnchor = shift ? anchorOr(row) : row;
        m_gestureState = (control && !shift) ? !model->isSelected(row) : true;
        m_gestureBase = control ? model->selection() : std::vector<char>(model->selection().size(), 0);
        if (!shift)
            m_anchor = row;
        m_pressed = true;
        dragTo(row);
    }

    // Applies the gesture in progress with its far end at `row`.
    void dragTo(int row)
    {
        Model *model = m_box->m_model;
        if (m_gestureBase.size() != std::size_t(model->rowCount())) {
            m_pressed = false;
            return;
        }
        std::vector<char> selection = m_gestureBase;
        const auto [first, last] = std::minmax(m_gestureAnchor, row);
        std::fill(selection.begin() + first, selection.begin() + last + 1, char(m_gestureState ? 1 : 0));
        model->setSelection(std::move(selection));
        m_box->setCurrentRow(row);
    }

    void autoScrollStep()
    {
        if (!m_pressed) {
            m_scrollTimer.stop();
            return;
        }
        const int rows = m_box->m_model->rowCount();
        const int current = currentIndex().row();
        if (rows == 0 || current < 0)
            return;
        const int step = m_lastDragPos.y() < 0 ? -1 : 1;
        const int row = std::clamp(current + step, 0, rows - 1);
        if (row == current)
            return;
        dragTo(row);
        scrollTo(m_box->m_model->index(row));
    }

    // The row under a dragging pointer, held inside the list.
    int rowForDrag(const QPoint &pos) const
    {
        const int rows = m_box->m_model->rowCount();
        if (rows == 0)
            return -1;
        const QPoint inside(std::clamp(pos.x(), 0, std::max(viewport()->width() - 1, 0)),
                            std::clamp(pos.y(), 0, std::max(viewport()->height() - 1, 0)));
        const QModelIndex index = indexAt(inside);
        return index.isValid() ? index.row() : rows - 1; // below the last row
    }

    int anchorOr(int fallback) const
    {
        return (m_anchor >= 0 && m_anchor < m_box->m_model->rowCount()) ? m_anchor : fallback;
    }

    // Selects (or deselects) the rows from `from` to `to`; `keepOthers` leaves the rest as they are.
    bool selectRange(int from, int to, bool on, bool keepOthers)
    {
        Model *model = m_box->m_model;
        std::vector<char> selection = keepOthers ? model->selection()
                                                 : std::vector<char>(model->selection().size(), 0);
        const auto [first, last] = std::minmax(from, to);
        std::fill(selection.begin() + first, selection.begin() + last + 1, char(on ? 1 : 0));
        return model->setSelection(std::move(selection));
    }

    ColumnListBox *m_box;
    QTimer m_scrollTimer;
    QPoint m_lastDragPos;
    int m_anchor = -1;
    bool m_pressed = false;
    int m_gestureAnchor = 0;
    bool m_gestureState = true;
    std::vector<char> m_gestureBase;
};

// ---------------------------------------------------------------------------------------------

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

void ColumnListBox::setImageColumnWidth(int width)
{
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

void ColumnListBox::addItem(int imageValue, const QString &text, qint64 key)
{
    const int at = int(m_items.size());
    m_items.append(Entry{imageValue, text, key});
    if (!m_indexByText.contains(text))
        m_indexByText.insert(text, at);
    if (!isUpdating())
        m_model->append(m_items.constLast());
}

void ColumnListBox::clear()
{
    m_items.clear();
    m_indexByText.clear();
    if (!isUpdating())
        rebuildRows();
}

QString ColumnListBox::text(int index) const
{
    return (index >= 0 && index < m_items.size()) ? m_items.at(index).text : QString();
}

qint64 ColumnListBox::key(int index) const
{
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
    m_items[index].imageValue = value;
    if (!isUpdating())
        m_model->setImageValue(index, value);
}

int ColumnListBox::indexOf(const QString &text) const
{
    return m_indexByText.value(text, -1);
}

bool ColumnListBox::isDisplayedRow(int row) const
{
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
    if (isUpdating() && m_hasPendingItemIndex)
        return m_pendingItemIndex;
    return m_view->currentIndex().row();
}

void ColumnListBox::setItemIndex(int index)
{
    if (isUpdating()) {
        m_pendingItemIndex = index;
        m_hasPendingItemIndex = true;
        if (isDisplayedRow(index))
            setCurrentRow(index);
        return;
    }
    setCurrentRow(isDisplayedRow(index) ? index : -1);
    if (isDisplayedRow(index))
        m_view->scrollTo(m_model->index(index));
}

void ColumnListBox::setCurrentRow(int row)
{
    // NoUpdate: the current row is only the focus mark; Qt's selection model stays unused.
    m_view->selectionModel()->setCurrentIndex(isDisplayedRow(row) ? m_model->index(row) : QModelIndex(),
                                              QItemSelectionModel::NoUpdate);
}

void ColumnListBox::beginUpdate()
{
    ++m_updateDepth;
}

void ColumnListBox::endUpdate()
{
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        rebuildRows();
}

bool ColumnListBox::isUpdating() const
{
    return m_updateDepth > 0;
}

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
    const QRect rowRect(0, 0, m_view->viewport()->width(), m_delegate->itemHeight);
    return m_delegate->shownText(m_model->row(row).text, m_view->fontMetrics(), rowRect);
}

int ColumnListBox::displayedImageValue(int row) const
{
    return isDisplayedRow(row) ? m_model->row(row).imageValue : -1;
}

QRect ColumnListBox::itemRect(int row) const
{
    return isDisplayedRow(row) ? m_view->visualRect(m_model->index(row)) : QRect();
}

QWidget *ColumnListBox::viewport() const
{
    return m_view->viewport();
}
