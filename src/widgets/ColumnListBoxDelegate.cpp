#include "widgets/ColumnListBoxDelegate.h"

#include "widgets/ColumnListBoxModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace {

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

void ColumnListBox::Delegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = index.data(Model::SelectedRole).toBool();
    QPalette::ColorGroup group = QPalette::Active;
    if (!(option.state & QStyle::State_Enabled))
        group = QPalette::Disabled;
    else if (!(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const QRect rowRect = option.rect;

    painter->save();
    painter->fillRect(rowRect, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));

    const QRect imageColumn(rowRect.left(), rowRect.top(), imageColumnWidth, rowRect.height());
    const int value = index.data(Model::ImageValueRole).toInt();
    if (value >= 0 && value < images.size()) {
        painter->save();
        painter->setClipRect(imageColumn, Qt::IntersectClip);
        painter->drawPixmap(imageColumn.left() + 2, imageColumn.top() + 1, images.at(value));
        painter->restore();
    }

    const QRect mark = markRectIn(rowRect, index.data(Model::MarkValueRole).toInt());
    if (!mark.isEmpty()) {
        painter->save();
        painter->setClipRect(imageColumn, Qt::IntersectClip);
        painter->drawPixmap(mark.topLeft(), marks.at(index.data(Model::MarkValueRole).toInt()));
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

QRect ColumnListBox::Delegate::markRectIn(const QRect &rowRect, int markValue) const
{
    if (markValue < 0 || markValue >= marks.size() || marks.at(markValue).isNull())
        return QRect();
    const QSize size = marks.at(markValue).deviceIndependentSize().toSize();
    const int left = rowRect.left() + imageColumnWidth - 2 - size.width();
    const int top = rowRect.top() + (rowRect.height() - size.height()) / 2;
    return QRect(QPoint(left, top), size);
}

bool ColumnListBox::Delegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QAbstractItemDelegate::helpEvent(event, view, option, index);

    const QRect mark = markRectIn(option.rect, index.data(Model::MarkValueRole).toInt());
    if (mark.isEmpty())
        return QAbstractItemDelegate::helpEvent(event, view, option, index);
    if (mark.contains(event->pos())) {
        const auto *model = static_cast<const Model *>(index.model());
        const QString text = model->markToolTip
            ? model->markToolTip(index.data(Model::KeyRole).toLongLong(), index.data(Qt::DisplayRole).toString())
            : QString();
        if (!text.isEmpty()) {
            // Shown for as long as the pointer stays on the mark.
            QToolTip::showText(event->globalPos(), text, view->viewport(), mark);
            return true;
        }
    }
    // The row's tool tip holds while the pointer stays on its side of the mark, so that moving onto
    // the mark shows the mark's own.
    QStyleOptionViewItem side = option;
    if (event->pos().x() < mark.left())
        side.rect.setRight(mark.left() - 1);
    else if (event->pos().x() > mark.right())
        side.rect.setLeft(mark.right() + 1);
    return QAbstractItemDelegate::helpEvent(event, view, side, index);
}

QRect ColumnListBox::Delegate::textColumnIn(const QRect &rowRect) const
{
    const int imageRight = rowRect.left() + imageColumnWidth - 1;
    int textRight = textColumnWidth > 0 ? imageRight + textColumnWidth : rowRect.right();
    textRight = std::min(textRight, rowRect.right());
    return QRect(QPoint(imageRight + 1, rowRect.top()), QPoint(textRight, rowRect.bottom()));
}

QString ColumnListBox::Delegate::shownText(const QString &text, const QFontMetrics &metrics, const QRect &rowRect) const
{
    const int width = textColumnIn(rowRect).width() - 4;
    return width > 0 ? elidedWithDots(text, metrics, width) : QString();
}

QSize ColumnListBox::Delegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The view widens every row to its viewport; the hint only has to keep the columns whole.
    return QSize(imageColumnWidth + std::max(textColumnWidth, 0), itemHeight);
}
