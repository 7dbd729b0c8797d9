/*
 * Drives the list's mouse and keyboard selection on top of QListView, writing every change
 * straight into the model's per-row flags rather than Qt's selection model, which is switched off.
 * A left press starts a gesture. It snapshots a base selection, an anchor row and whether the
 * range turns on or off, and each later move or auto-scroll tick rebuilds the selection from that
 * base through dragTo. Releasing ends the gesture and emits the box's clicked signal; keys emit it
 * when the focus or selection really changed. m_anchor outlives gestures and gives Shift its start
 * row.
 */
#include "widgets/ColumnListBoxView.h"

#include "widgets/ColumnListBoxModel.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

ColumnListBox::View::View(ColumnListBox *box) : QListView(box), m_box(box)
{
    // Qt's own selection, editing, dragging and auto-scroll are turned off because this class does
    // each of them itself; the 50 ms timer paces its own drag scrolling.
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

// Drops any gesture in progress and the anchor; later Shift actions then fall back to the focused
// or clicked row.
void ColumnListBox::View::forgetGesture()
{
    m_pressed = false;
    m_anchor = -1;
    m_scrollTimer.stop();
}

void ColumnListBox::View::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    m_lastDragPos = event->position().toPoint();
    // While the pointer is above or below the viewport the timer keeps scrolling one row per tick;
    // coming back inside stops it and the row under the pointer takes over.
    const bool outside = m_lastDragPos.y() < 0 || m_lastDragPos.y() >= viewport()->height();
    if (outside && !m_scrollTimer.isActive())
        m_scrollTimer.start();
    else if (!outside)
        m_scrollTimer.stop();
    const int row = rowForDrag(m_lastDragPos);
    if (row >= 0)
        dragTo(row);
}

void ColumnListBox::View::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Only a release that ends a left-button press counts, so a release after an abandoned gesture
    // or from another button emits nothing.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    m_scrollTimer.stop();
    emit m_box->clicked();
}

void ColumnListBox::View::keyPressEvent(QKeyEvent *event)
{
    Model *model = m_box->m_model;
    if (event->matches(QKeySequence::SelectAll)) {
        event->accept();
        if (model->setAllSelected(true))
            emit m_box->clicked();
        return;
    }

    // Space keeps the focus where it is and only acts on the selection; every other handled key
    // moves it through QListView's moveCursor.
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
        // An invalid answer leaves everything unchanged, though the key stays accepted.
        if (!next.isValid())
            return;
        target = next.row();
    } else if (target < 0) {
        return;
    }

    bool selectionChanged = false;
    if (shift) {
        // Shift selects from the anchor to the target, replacing the selection unless Ctrl is held
        // too; without an anchor it starts from the old focus. The anchor is left as it is, so
        // repeated Shift keys extend from one place. Example: anchor 2, focus 4, Shift+Down gives
        // target 5 and selects rows 2 to 5 alone.
        selectionChanged = selectRange(anchorOr(oldCurrent >= 0 ? oldCurrent : target), target, true, control);
    } else if (control) {
        // Ctrl with an arrow moves the focus alone; Ctrl+Space flips the focused row.
        if (!moves) {
            selectionChanged = model->setSelected(target, !model->isSelected(target));
            m_anchor = target;
        }
    } else {
        // A plain key, Space included, selects the target alone and makes it the new anchor.
        selectionChanged = selectRange(target, target, true, false);
        m_anchor = target;
    }
    m_box->setCurrentRow(target);
    scrollTo(model->index(target));
    // The signal is only emitted for a real change, so a key at the list's end with nothing to
    // change stays silent.
    if (selectionChanged || target != oldCurrent)
        emit m_box->clicked();
}

void ColumnListBox::View::press(QMouseEvent *event)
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
    // Ctrl alone flips: the drag sets every row it passes to the clicked row's new state;
    // otherwise the range is selected.
    m_gestureState = (control && !shift) ? !model->isSelected(row) : true;
    // With Ctrl the gesture builds on the selection as it was; without it, on an empty one, so a
    // plain click or Shift+click drops the rest.
    m_gestureBase = control ? model->selection() : std::vector<char>(model->selection().size(), 0);
    // Shift+click keeps the old anchor so repeated Shift+clicks measure from the same row.
    if (!shift)
        m_anchor = row;
    m_pressed = true;
    dragTo(row);
}

void ColumnListBox::View::dragTo(int row)
{
    Model *model = m_box->m_model;
    // Rows added or removed since the press leave the snapshot out of line with the model, so the
    // gesture is abandoned instead of being written to the wrong rows.
    if (m_gestureBase.size() != std::size_t(model->rowCount())) {
        m_pressed = false;
        return;
    }
    // Rebuilt from the base each time, so shrinking a drag unselects rows again. Example: base
    // empty, anchor 2, dragging to 5 selects rows 2 to 5; moving back to 3 leaves only 2 and 3.
    std::vector<char> selection = m_gestureBase;
    const auto [first, last] = std::minmax(m_gestureAnchor, row);
    std::fill(selection.begin() + first, selection.begin() + last + 1, char(m_gestureState ? 1 : 0));
    model->setSelection(std::move(selection));
    m_box->setCurrentRow(row);
}

void ColumnListBox::View::autoScrollStep()
{
    // The gesture may have ended since the last tick; the timer then stops itself.
    if (!m_pressed) {
        m_scrollTimer.stop();
        return;
    }
    const int rows = m_box->m_model->rowCount();
    const int current = currentIndex().row();
    if (rows == 0 || current < 0)
        return;
    // Above the viewport steps up, below it steps down, one row per tick from the focused row. At
    // either end the clamp gives back the focused row and the tick does nothing, e.g. with 10
    // rows, focus on 9 and the pointer below the list.
    const int step = m_lastDragPos.y() < 0 ? -1 : 1;
    const int row = std::clamp(current + step, 0, rows - 1);
    if (row == current)
        return;
    dragTo(row);
    scrollTo(m_box->m_model->index(row));
}

int ColumnListBox::View::rowForDrag(const QPoint &pos) const
{
    const int rows = m_box->m_model->rowCount();
    if (rows == 0)
        return -1;
    // The pointer is clamped into the viewport so a drag past its sides or ends still finds the
    // nearest row; an empty spot below the last row maps to the last row.
    const QPoint inside(std::clamp(pos.x(), 0, std::max(viewport()->width() - 1, 0)),
        std::clamp(pos.y(), 0, std::max(viewport()->height() - 1, 0)));
    const QModelIndex index = indexAt(inside);
    return index.isValid() ? index.row() : rows - 1; // below the last row
}

int ColumnListBox::View::anchorOr(int fallback) const
{
    // The anchor is checked against the row count because rows may have been removed since it was
    // set.
    return (m_anchor >= 0 && m_anchor < m_box->m_model->rowCount()) ? m_anchor : fallback;
}

bool ColumnListBox::View::selectRange(int from, int to, bool on, bool keepOthers)
{
    Model *model = m_box->m_model;
    // from and to must be valid rows, since the fill is unchecked; the result says whether any
    // flag changed.
    std::vector<char> selection = keepOthers ? model->selection() : std::vector<char>(model->selection().size(), 0);
    const auto [first, last] = std::minmax(from, to);
    std::fill(selection.begin() + first, selection.begin() + last + 1, char(on ? 1 : 0));
    return model->setSelection(std::move(selection));
}
