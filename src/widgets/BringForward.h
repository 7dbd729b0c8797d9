#pragma once

class QWidget;

// Shows `window` to the user as if they had picked it from the task bar: restored when minimised,
// shown when hidden, raised and given the focus. A modal window open over it (a dialog, a wizard)
// comes forward with it, on top, since only that one can be used.
void bringWindowForward(QWidget *window);
