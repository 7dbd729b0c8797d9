#include "app/ApplicationSetup.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "core/register/DataFolder.h"
#include "platform/InstanceActivation.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "widgets/BringForward.h"
#include "widgets/Guarded.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

// How long a second start waits for the running window to come forward. The running instance may
// be starting still (a large register is checked and compacted first) before it listens.
constexpr int HandOverTimeoutMs = 5000;

void tellOnStandardError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Whether a box can be shown: without a display the toolkit could not even start, so it is not
// asked to; nor is a box shown where nobody sees it.
bool hasScreen()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    return !platform.startsWith(QLatin1String("offscreen")) && !platform.startsWith(QLatin1String("minimal"))
        && (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

// A second start that opens nothing says why: on standard error, and in a box when there is a
// screen to show one on.
void tellWhyNothingOpened(int argc, char *argv[], const QString &text)
{
    tellOnStandardError(text);
    if (!hasScreen())
        return;
    QApplication application(argc, argv);
    setUpApplication();
    MessageBoxes::show(text, QStringLiteral("Pellwick"));
}

} // namespace

// One instance per session: a second start hands over to the running window, which comes forward,
// and ends; when the running window cannot be reached it says why. A lock that cannot be used does
// not keep the user out: the program starts without it and says why. The window's exit code is 0
// in every case; a check from the command line has exit statuses of its own (CommandLine.h).
int main(int argc, char *argv[])
{
    // A check from the command line (and --help, --version) has no window, and needs no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (CommandLine::isForCommandLine(arguments))
        return CommandLine::run(argc, argv);

    SingleInstance instance(QStringLiteral("Pellwick.Mutex"));
    const SingleInstance::Outcome outcome = instance.acquire();
    const QString socketPath = CommandLine::activationSocketPath(instance.lockFilePath());
    if (outcome == SingleInstance::Outcome::HeldByAnother) {
        QString reason;
        switch (InstanceActivation::askForActivation(socketPath, HandOverTimeoutMs, &reason)) {
        case InstanceActivation::Reply::Activated:
            break;
        case InstanceActivation::Reply::Busy:
            // A check from the command line holds the register; a window beside it could change
            // the sites under the check.
            tellWhyNothingOpened(argc, argv,
                QStringLiteral("Pellwick is checking the register without a window (pellwick --check), so its "
                               "window does not open now.\nStart Pellwick again when the check has ended."));
            break;
        case InstanceActivation::Reply::NoAnswer:
            tellWhyNothingOpened(argc, argv,
                QStringLiteral("Pellwick is already running, but its window could not be brought forward: %1.\n"
                               "Close the running Pellwick, or end it, and start Pellwick again.")
                    .arg(reason));
            break;
        }
        return 0;
    }

    QApplication application(argc, argv);
    setUpApplication();
    // A start from the desktop's menu keeps its register in the user's data folder.
    const QString folderProblem = DataFolder::enterWhenAsked(QApplication::arguments());
    if (!folderProblem.isEmpty())
        MessageBoxes::showError(folderProblem);
    // A session that ends closes the window as the user would, so the register is closed properly,
    // and leaves every event loop, a message box's included.
    handleTerminationSignals([] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    runGuarded([&] {
        MainWindow window;
        window.show();
        // Later starts hand over here. Only the holder of the lock may clear a socket left behind by
        // an instance that died; a start without the lock listens only where nobody does.
        InstanceActivation activation(socketPath);
        QObject::connect(
            &activation, &InstanceActivation::activationRequested, &window, [&window] { bringWindowForward(&window); });
        if (!activation.listen(outcome == SingleInstance::Outcome::Acquired))
            tellOnStandardError(
                activation.problem() + QStringLiteral(" A second start of Pellwick cannot bring this window forward."));
        if (outcome == SingleInstance::Outcome::Unavailable) {
            const QString problem = instance.problem()
                + QStringLiteral("\nPellwick starts without it: another Pellwick started now would not be kept out.");
            tellOnStandardError(problem);
            // Told from the event loop, over the window, so that closing the session closes both.
            // A session that ended before the box could open has closed the window: then nobody is
            // there to read it.
            QTimer::singleShot(0, &window, [&window, problem] {
                if (window.isVisible())
                    MessageBoxes::show(problem, QStringLiteral("Warning"));
            });
        }
        // A session that ended while the window was opening (a box of its start-up still open)
        // has closed it already; the quit it asked for came before this loop, which would then
        // wait for ever without a window.
        if (window.isVisible())
            QApplication::exec();
    });
    return 0;
}
