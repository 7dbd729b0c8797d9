#pragma once

class QWidget;

// Some window systems put the application's name into the title bar of a top-level window whose
// title is empty. A window that asks for a blank title bar calls this after its native window
// exists (QWidget::winId()) and before it is shown: the title the window system shows is then
// empty as well. Elsewhere it changes nothing.
void keepTitleBarBlank(QWidget *window);
