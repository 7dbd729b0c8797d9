#include "app/ApplicationSetup.h"
#include "app/PellwickForm.h"
#include "widgets/Guarded.h"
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
    // A session that ends closes the window as the user would, so the register is closed properly.
    handleTerminationSignals([] { QApplication::closeAllWindows(); });
    runGuarded([] {
        TPellwickForm form;
        form.show();
        QApplication::exec();
    });
    return 0;
}
