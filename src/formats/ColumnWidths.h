#pragma once

#include "TargetWriter.h"

#include <QList>

// How wide, in characters, the columns of a printed table would like to be: a text column its
// size up to a cap, dates 10, numbers 7, memos the cap, and never narrower than the title.
// The Rich Text writer turns the page to landscape when the sum does not fit upright, then shares
// the page width in these proportions.
namespace ColumnWidths {

inline constexpr int Cap = 40;

inline QList<int> natural(const TargetOptions &options)
{
    QList<int> widths;
    for (const ExportColumn &column : options.columns) {
        int width = 0;
        switch (column.kind) {
        case ExportColumn::Kind::Text:
            width = column.size > 0 ? std::min(column.size, Cap) : Cap;
            break;
        case ExportColumn::Kind::Memo:
            width = Cap;
            break;
        case ExportColumn::Kind::Date:
            width = 10;
            break;
        case ExportColumn::Kind::Integer:
            width = 7;
            break;
        }
        if (options.addTitle)
            width = std::max<int>(width, std::min<int>(int(column.title.size()), Cap));
        widths << std::max(width, 3);
    }
    return widths;
}

inline int total(const QList<int> &widths)
{
    int sum = 0;
    for (const int width : widths)
        sum += width;
    return sum;
}

} // namespace ColumnWidths
