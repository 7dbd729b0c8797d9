#include "app/ApplicationSetup.h"
#include "app/DataFolder.h"
#include "app/PellwickForm.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/widgets/Guarded.h"
#include "platform/widgets/MessageBoxes.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

// One instance per session: a second start ends at once, showing nothing. A lock that cannot be
// used does not keep the user out: the program starts without it and says why. The exit code is
// 0 in every case.
int main(int argc, char *argv[])
{
    SingleInstance instance(QStringLiteral("Pellwick.Mutex"));
    const SingleInstance::Outcome outcome = instance.acquire();
    if (outcome == SingleInstance::Outcome::HeldByAnother)
        return 0;

    QApplication application(argc, argv);
    setUpApplication();
    // A start from the desktop's menu keeps its register in the user's data folder.
    const QString folderProblem = DataFolder::enterWhenAsked(QApplication::arguments());
    if (!folderProblem.isEmpty())
        MessageBoxes::showError(folderProblem);
    // A session that ends closes the window as the user would, so the register is closed properly.
    handleTerminationSignals([] { QApplication::closeAllWindows(); });
    runGuarded([&] {
        TPellwickForm form;
        form.show();
        if (outcome == SingleInstance::Outcome::Unavailable) {
            const QString problem = instance.problem()
                + QStringLiteral("\nPellwick starts without it: another Pellwick started now would not be kept out.");
            std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
            // Told from the event loop, over the window, so that closing the session closes both.
            // A session that ended before the box could open has closed the window: then nobody is
            // there to read it.
            QTimer::singleShot(0, &form, [&form, problem] {
                if (form.isVisible())
                    MessageBoxes::show(problem, QStringLiteral("Warning"));
            });
        }
        QApplication::exec();
    });
    return 0;
}
