#include "widgets/CloseGuard.h"

#include <QCloseEvent>
#include <QWidget>

CloseGuard::CloseGuard(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

CloseGuard::~CloseGuard()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

bool CloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Spontaneous close events are the window system's; close() sends a non-spontaneous one.
    if (watched == m_window && event->type() == QEvent::Close && event->spontaneous()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
