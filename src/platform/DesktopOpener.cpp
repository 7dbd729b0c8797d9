#include "platform/DesktopOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <mutex>

namespace {

std::mutex openerMutex;
std::function<void(const QString &)> replacementOpener;

void openWithPlatform(const QString &target)
{
#if defined(Q_OS_LINUX)
    // The target goes to xdg-open as one argument, never through a shell, so no character in
    // it can turn into a command.
    QProcess::startDetached(QStringLiteral("xdg-open"), {target});
#else
    // QDesktopServices belongs to the GUI thread.
    const QUrl url(target, QUrl::TolerantMode);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        QDesktopServices::openUrl(url);
    else
        QMetaObject::invokeMethod(app, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
#endif
}

} // namespace

void openWithDesktop(const QString &target)
{
    std::function<void(const QString &)> opener;
    {
        std::lock_guard lock(openerMutex);
        opener = replacementOpener;
    }
    if (opener)
        opener(target);
    else
        openWithPlatform(target);
}

void setDesktopOpenerForTesting(std::function<void(const QString &)> opener)
{
    std::lock_guard lock(openerMutex);
    replacementOpener = std::move(opener);
}
