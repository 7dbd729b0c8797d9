#include "app/PellwickForm.h"
#include "widgets/Guarded.h"
#include "SingleInstance.h"

#include <QApplication>

// One instance per session: a second start ends at once, showing nothing. The exit code is 0
// in every case.
int main(int argc, char *argv[])
{
    SingleInstance instance(QStringLiteral("Pellwick.Mutex"));
    if (!instance.acquire())
        return 0;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pellwick"));
    runGuarded([] {
        TPellwickForm form;
        form.show();
        QApplication::exec();
    });
    return 0;
}
