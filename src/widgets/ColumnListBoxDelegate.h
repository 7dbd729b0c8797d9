#pragma once

#include "widgets/ColumnListBox.h"

#include <QAbstractItemDelegate>
#include <QFontMetrics>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyleOptionViewItem>

// Paints one row: background, picture, text, focus mark.
class ColumnListBox::Delegate final : public QAbstractItemDelegate
{
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    QList<QPixmap> images;
    QList<QPixmap> marks;
    int imageColumnWidth = 60;
    int textColumnWidth = 0;
    int itemHeight = 16;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the mark of `markValue` is drawn in a row; empty for a value without a picture.
    QRect markRectIn(const QRect &rowRect, int markValue) const;

    // Over a mark, the owner's mark tool tip; elsewhere the row's, as the view gives it.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // The text column of a row: beside the picture, as wide as set, but never beyond the row (the
    // viewport), so that a narrow list elides the text instead of cutting it off at its edge.
    QRect textColumnIn(const QRect &rowRect) const;

    QString shownText(const QString &text, const QFontMetrics &metrics, const QRect &rowRect) const;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override;
};
