#include "app/DesktopOpenThread.h"

#include "platform/DesktopOpener.h"
#include "platform/ScreenCursor.h"

#include <QCoreApplication>

DesktopOpenThread::DesktopOpenThread(const QString &target, FailureHandler onFailure) :
    m_target(target),
    m_onFailure(std::move(onFailure))
{
    // Deleted on the main thread once its thread has finished, whoever started it.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

DesktopOpenThread::~DesktopOpenThread() = default;

void DesktopOpenThread::run()
{
    setScreenCursor(Qt::BusyCursor);
    const QString failure = openWithDesktop(m_target);
    setScreenCursor(Qt::ArrowCursor);
    if (failure.isEmpty() || !m_onFailure)
        return;
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application, [handler = m_onFailure, target = m_target, failure] { handler(target, failure); },
            Qt::QueuedConnection);
    }
}

// The cursor belongs to the main thread, so each change is handed to it through the application
// object, which lives as long as the event loop that applies the change. Queued, not waited for:
// a thread that only opens a page must never hold up the main thread, nor be held up by it. The
// changes arrive in the order they were made, so the default cursor always comes last.
void DesktopOpenThread::setScreenCursor(Qt::CursorShape shape)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [shape] { ScreenCursor::set(shape); }, Qt::QueuedConnection);
}
