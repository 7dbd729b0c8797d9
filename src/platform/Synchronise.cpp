/*
 * Hands a callable to the thread that owns a QObject, blocks until it has run there, and carries
 * any exception it threw back to the caller.
 */
#include "platform/Synchronise.h"

#include "platform/Errors.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>

void synchronise(QObject *context, const std::function<void()> &step)
{
    if (!context)
        throw PlatformError(QStringLiteral("There is no thread to hand the call to."));
    // A blocking queued call onto the caller's own thread would wait for itself forever, so the
    // step runs directly.
    if (context->thread() == QThread::currentThread()) {
        step();
        return;
    }

    // Tells a step that ran apart from a queued call that was dropped unrun.
    bool ran = false;
    std::exception_ptr failure;
    const bool queued = QMetaObject::invokeMethod(
        context,
        [&] {
            ran = true;
            try {
                step();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    // A context destroyed while the call waited in its queue releases the caller without running it.
    if (!queued || !ran)
        throw PlatformError(QStringLiteral("The call could not be made: its receiver went away."));
    if (failure)
        std::rethrow_exception(failure);
}
