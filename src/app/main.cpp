#include "app/ApplicationSetup.h"
#include "app/DataFolder.h"
#include "app/PellwickForm.h"
#include "widgets/Guarded.h"
#include "widgets/MessageBoxes.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <QApplication>

// One instance per session: a second start ends at once, showing nothing. The exit code is 0
// in every case.
int main(int argc, char *argv[])
{
    SingleInstance instance(QStringLiteral("Pellwick.Mutex"));
    if (!instance.acquire())
        return 0;

    QApplication application(argc, argv);
    setUpApplication();
    // A start from the desktop's menu keeps its register in the user's data folder.
    const QString folderProblem = DataFolder::enterWhenAsked(QApplication::arguments());
    if (!folderProblem.isEmpty())
        MessageBoxes::showError(folderProblem);
    // A session that ends closes the window as the user would, so the register is closed properly.
    handleTerminationSignals([] { QApplication::closeAllWindows(); });
    runGuarded([] {
        TPellwickForm form;
        form.show();
        QApplication::exec();
    });
    return 0;
}
