#pragma once

#include <Qt>

// The application-wide cursor as one value, the way a program shows that it is busy: setting it
// replaces whatever was set before (it does not stack), and Qt::ArrowCursor stands for the default,
// under which every widget shows its own cursor again. Main thread only.
namespace ScreenCursor {
void set(Qt::CursorShape shape);
// Qt::ArrowCursor when no application-wide cursor is set.
Qt::CursorShape shape();
} // namespace ScreenCursor
