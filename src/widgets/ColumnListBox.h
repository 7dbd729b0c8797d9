#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

// A list of items in two columns: a small picture chosen by the item's image value, and a text.
// Each item may also carry a mark: a second, smaller picture chosen by its mark value, drawn at the
// right edge of the image column, beside the picture, with a tool tip of its own.
//
// Items and rows
//   The box keeps two things apart: the *items* (what the program put in: image value and text,
//   in the order added) and the displayed *rows* (what the user sees and selects). Outside an
//   update bracket both are the same and every change shows at once. Inside a bracket
//   (beginUpdate() ... endUpdate(), nestable) changes go to the items only; the rows and their
//   selection stay as they are displayed. Closing the outermost bracket rebuilds the rows from the
//   items once; the rebuilt rows are all unselected, and the current item keeps its position.
//   So a long series of changes costs one redraw, at the end.
//
// Selection
//   Several rows at once, extended with Ctrl and Shift (click, Ctrl+click, Shift+click, drag,
//   arrows, Shift+arrows, Ctrl+Space, Ctrl+A). Selection belongs to the displayed rows: reading or
//   setting it inside a bracket works on the rows as displayed. Selecting is kept in a flag per
//   row, so reading and setting one row is O(1) even with a hundred thousand rows.
//
// What it deliberately lacks: sorting, grid lines, editing, and jumping to an item by typing its
// first letters. A tool tip set on the box itself applies to the whole list, except over a row for
// which the owner's row tool tip (setRowToolTip) has something to say.
//
// Indexes outside the valid range are tolerated: reads give an empty text, -1 or false, writes
// are ignored.
class ColumnListBox : public QWidget
{
    Q_OBJECT

public:
    explicit ColumnListBox(QWidget *parent = nullptr);
    ~ColumnListBox() override;

    // --- Look ---

    // The pictures drawn in the image column, indexed by image value. A value without a picture
    // (negative or past the end) draws nothing.
    void setImages(const QList<QPixmap> &images);
    QList<QPixmap> images() const;

    // Width of the image column in pixels (default 60). The picture is drawn 2 pixels in from the
    // column's left edge and 1 pixel below the row's top, clipped to the column.
    void setImageColumnWidth(int width);
    int imageColumnWidth() const;

    // Width of the text column in pixels; 0 or less (the default) makes it take the rest of the
    // row. Text is left-aligned and cut with "..." at the end when it does not fit.
    void setTextColumnWidth(int width);
    int textColumnWidth() const;

    // Height of every row in pixels (default 16).
    void setItemHeight(int height);
    int itemHeight() const;

    // Asked for a row's tool tip when the pointer rests on it, with the row's key and text; an
    // empty answer shows the box's own tool tip. None (the default): always the box's own.
    using RowToolTip = std::function<QString(qint64 key, const QString &text)>;
    void setRowToolTip(RowToolTip rowToolTip);

    // The marks, indexed by mark value. A mark is drawn at the right edge of the image column, 2
    // pixels in from it, centred in the row's height and clipped to the column; a value without a
    // picture (negative, the default, or past the end) draws nothing. Keep the marks narrower than
    // the room the pictures leave in the column, or they are drawn over them.
    void setMarks(const QList<QPixmap> &marks);
    QList<QPixmap> marks() const;

    // Asked for the tool tip of a row's mark when the pointer rests on the mark, with the row's
    // key and text; an empty answer (or none set, the default) shows the row's tool tip there.
    using MarkToolTip = std::function<QString(qint64 key, const QString &text)>;
    void setMarkToolTip(MarkToolTip markToolTip);

    // --- Items (visible at once outside a bracket, at the outermost endUpdate() inside one) ---

    int count() const;
    // `key` is the owner's own number for the item (what the item stands for), kept and handed
    // back unchanged; the box does nothing else with it.
    void addItem(int imageValue, const QString &text, qint64 key = -1, int markValue = -1);
    // Puts an item in at `index` (0 to count()), moving the ones from there down a row; outside a
    // bracket the displayed rows follow, the selection and the focus staying with their rows.
    void insertItem(int index, int imageValue, const QString &text, qint64 key = -1, int markValue = -1);
    // Takes the item at `index` out; outside a bracket its row goes, with its selection.
    void removeItem(int index);
    // Removes every item. Outside a bracket this rebuilds the (now empty) display.
    void clear();
    QString text(int index) const;
    void setText(int index, const QString &text);
    qint64 key(int index) const; // -1 outside the valid range
    int imageValue(int index) const;
    void setImageValue(int index, int value);
    int markValue(int index) const; // -1 outside the valid range
    void setMarkValue(int index, int value);
    // The first item whose text equals `text` exactly (case-sensitive), or -1. Kept in a hash
    // alongside the items, so a lookup costs O(1) however long the list; after an item was put in
    // or taken out before the end, the first lookup makes the hash again.
    int indexOf(const QString &text) const;

    // --- Selection and current item (of the displayed rows) ---

    bool isSelected(int index) const;
    void setSelected(int index, bool selected);
    int selectedCount() const;
    void selectAll();
    void clearSelection();

    // The item with the keyboard focus, or -1. Setting it moves the focus mark (and scrolls the
    // row into view) without changing the selection. Set inside a bracket, it is the position
    // the focus takes when the bracket closes, even if that row is not displayed yet.
    int itemIndex() const;
    void setItemIndex(int index);

    // --- Update bracket ---

    void beginUpdate();
    // Closing the outermost bracket rebuilds the rows; an unmatched call does nothing.
    void endUpdate();
    bool isUpdating() const;

    // How often the displayed rows were replaced as a whole: at each outermost endUpdate() and at
    // each clear() outside a bracket. Incremental changes outside a bracket (adding an item,
    // changing an image value, selecting) do not count.
    int rebuildCount() const;

    // Holds a bracket open for its lifetime, so that it is closed on every way out of a scope,
    // exceptions included.
    class UpdateBracket
    {
    public:
        explicit UpdateBracket(ColumnListBox *box);
        ~UpdateBracket();
        UpdateBracket(const UpdateBracket &) = delete;
        UpdateBracket &operator=(const UpdateBracket &) = delete;

    private:
        ColumnListBox *m_box;
    };

    // --- What is displayed (for tests and diagnostics) ---

    int displayedCount() const;
    QString displayedText(int row) const;
    // A displayed row's text as it is drawn at the list's present width: cut with "…" when too
    // long for the part of the text column inside the list.
    QString drawnText(int row) const;
    int displayedImageValue(int row) const;
    int displayedMarkValue(int row) const;
    // The area of a displayed row in viewport() coordinates (empty when there is no such row).
    QRect itemRect(int row) const;
    // Where a displayed row's mark is drawn, in viewport() coordinates; empty when the row shows
    // no mark.
    QRect markRect(int row) const;
    // The widget that receives the mouse events of the rows.
    QWidget *viewport() const;

signals:
    // The user changed the selection or the current item: a mouse click on an item (press and
    // release, also after dragging a range) or a key that moved the focus or changed the selection
    // (arrows, Page Up/Down, Home, End, Space, Ctrl+A). Never emitted for changes the program
    // makes through this class's functions.
    void clicked();

private:
    class Model;
    class View;
    class Delegate;

    struct Entry
    {
        int imageValue = 0;
        QString text;
        qint64 key = -1;
        int markValue = -1;
    };

    bool isDisplayedRow(int row) const;
    void setCurrentRow(int row);
    void rebuildRows();

    View *m_view;
    Model *m_model;
    Delegate *m_delegate;
    QList<Entry> m_items;
    mutable QHash<QString, int> m_indexByText;
    mutable bool m_indexByTextStale = false;
    int m_updateDepth = 0;
    int m_rebuildCount = 0;
    // The focus position asked for inside a bracket; applied when the rows are rebuilt.
    int m_pendingItemIndex = -1;
    bool m_hasPendingItemIndex = false;
};
