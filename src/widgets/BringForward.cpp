/*
 * Restores, shows, raises and activates the window. Then any other active modal widget is
 * restored, raised and activated, so it ends up above the window and holds the focus.
 */
#include "widgets/BringForward.h"

#include <QApplication>
#include <QWidget>

void bringWindowForward(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window) {
        if (modal->isMinimized())
            modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
        modal->raise();
        modal->activateWindow();
    }
}
