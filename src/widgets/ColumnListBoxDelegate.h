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
    int imageColumnWidth = 60;
    int textColumnWidth = 0;
    int itemHeight = 16;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text column of a row: beside the picture, as wide as set, but never beyond the row (the
    // viewport), so that a narrow list elides the text instead of cutting it off at its edge.
    QRect textColumnIn(const QRect &rowRect) const;

    QString shownText(const QString &text, const QFontMetrics &metrics, const QRect &rowRect) const;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override;
};
