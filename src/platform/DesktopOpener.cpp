#include "platform/DesktopOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <mutex>

#if defined(Q_OS_LINUX)
#include <QDeadlineTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;
#endif

namespace {

std::mutex openerMutex;
std::function<QString(const QString &)> replacementOpener;

#if defined(Q_OS_LINUX)

// An opener still running after this has started the program it looked for.
constexpr int OpenerWaitMs = 5000;

// What xdg-open's exit codes mean.
QString openerFailure(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("the desktop's opener did not understand the request");
    case 2:
        return QStringLiteral("the desktop's opener found nothing to open");
    case 3:
        return QStringLiteral("no program is set up to open it (no default web browser or e-mail program)");
    case 4:
        return QStringLiteral("the default program could not open it");
    default:
        return QStringLiteral("the desktop's opener failed (exit code %1)").arg(code);
    }
}

// The first line the opener wrote to its error output, which often says more.
QString firstLine(int fd)
{
    char buffer[512];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (got <= 0)
        return {};
    return QString::fromLocal8Bit(buffer, int(got)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// xdg-open gets the target as one argument, never through a shell, so no character in it can
// turn into a command. Its error output goes to a file that nobody else can see, so that the
// reason can be read back without a pipe that the opened program would inherit.
QString openWithPlatform(const QString &target)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return QStringLiteral("the desktop's opener (xdg-open) is not installed");

    char errorsPath[] = "/tmp/pellwick-open-XXXXXX";
    const int errors = ::mkstemp(errorsPath);
    if (errors >= 0)
        ::unlink(errorsPath);

    const QByteArray path = QFile::encodeName(program);
    const QByteArray argument = target.toLocal8Bit();
    char *const arguments[] = {const_cast<char *>(path.constData()), const_cast<char *>(argument.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errors >= 0)
        posix_spawn_file_actions_adddup2(&actions, errors, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (errors >= 0)
            ::close(errors);
        return QStringLiteral("the desktop's opener could not be started (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(spawned)));
    }

    QDeadlineTimer deadline(OpenerWaitMs);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        QThread::msleep(20);
    if (ended == 0) {
        // Still busy: it has found its program. Someone must still collect it when it ends.
        std::thread([pid] {
            int ignored = 0;
            ::waitpid(pid, &ignored, 0);
        }).detach();
        if (errors >= 0)
            ::close(errors);
        return {};
    }
    QString failure;
    if (ended < 0)
        failure
            = QStringLiteral("the desktop's opener was lost (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (WIFSIGNALED(status))
        failure = QStringLiteral("the desktop's opener was stopped by signal %1").arg(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        failure = openerFailure(WEXITSTATUS(status));
    if (!failure.isEmpty() && errors >= 0) {
        const QString detail = firstLine(errors);
        if (!detail.isEmpty())
            failure += QStringLiteral(" (%1)").arg(detail);
    }
    if (errors >= 0)
        ::close(errors);
    return failure;
}

#else

QString openWithPlatform(const QString &target)
{
    // QDesktopServices belongs to the GUI thread.
    const QUrl url(target, QUrl::TolerantMode);
    bool opened = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        opened = QDesktopServices::openUrl(url);
    else
        QMetaObject::invokeMethod(
            app, [url, &opened] { opened = QDesktopServices::openUrl(url); }, Qt::BlockingQueuedConnection);
    return opened ? QString() : QStringLiteral("no program is set up to open it");
}

#endif

} // namespace

QString openWithDesktop(const QString &target)
{
    std::function<QString(const QString &)> opener;
    {
        std::lock_guard lock(openerMutex);
        opener = replacementOpener;
    }
    return opener ? opener(target) : openWithPlatform(target);
}

void setDesktopOpenerForTesting(std::function<void(const QString &)> opener)
{
    if (!opener) {
        setFailingDesktopOpenerForTesting({});
        return;
    }
    setFailingDesktopOpenerForTesting([opener = std::move(opener)](const QString &target) {
        opener(target);
        return QString();
    });
}

void setFailingDesktopOpenerForTesting(std::function<QString(const QString &)> opener)
{
    std::lock_guard lock(openerMutex);
    replacementOpener = std::move(opener);
}
