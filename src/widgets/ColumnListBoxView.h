#pragma once

#include "widgets/ColumnListBox.h"

#include <QListView>
#include <QPoint>
#include <QTimer>

#include <vector>

// The view: Qt's list view for layout, scrolling and painting, with the list box's own mouse and
// keyboard selection on the per-row flags of the model.
class ColumnListBox::View final : public QListView
{
public:
    explicit View(ColumnListBox *box);

    // Typing letters never moves the focus in this list.
    void keyboardSearch(const QString &) override { }

    // A rebuild invalidates any gesture in progress and the Shift anchor.
    void forgetGesture();

protected:
    // Every row has the same size whatever its text, picture, mark or selection, so a change of
    // these only repaints its rows. (Qt's list view would lay every row out again, which costs
    // milliseconds per change on a list of a hundred thousand sites.)
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override
    {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
    void mousePressEvent(QMouseEvent *event) override { press(event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { press(event); }
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void press(QMouseEvent *event);
    // Applies the gesture in progress with its far end at `row`.
    void dragTo(int row);
    void autoScrollStep();
    // The row under a dragging pointer, held inside the list.
    int rowForDrag(const QPoint &pos) const;
    int anchorOr(int fallback) const;
    // Selects (or deselects) the rows from `from` to `to`; `keepOthers` leaves the rest as they are.
    bool selectRange(int from, int to, bool on, bool keepOthers);

    ColumnListBox *m_box;
    QTimer m_scrollTimer;
    QPoint m_lastDragPos;
    int m_anchor = -1;
    bool m_pressed = false;
    int m_gestureAnchor = 0;
    bool m_gestureState = true;
    std::vector<char> m_gestureBase;
};
