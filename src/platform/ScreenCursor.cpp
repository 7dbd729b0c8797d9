/*
 * Treats Qt's override-cursor stack as a single value: a non-arrow shape replaces the top entry or
 * pushes the first one, and the arrow empties the whole stack.
 */
#include "platform/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace ScreenCursor {

void set(Qt::CursorShape newShape)
{
    if (newShape == Qt::ArrowCursor) {
        // Whoever pushed cursors before, the default means none is left.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    // Changing the top instead of pushing keeps the stack one deep for shapes set here.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(newShape));
    else
        QGuiApplication::setOverrideCursor(QCursor(newShape));
}

Qt::CursorShape shape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

} // namespace ScreenCursor
