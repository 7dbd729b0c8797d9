#include "app/ApplicationSetup.h"

#include <QApplication>

// Only the name: a display name would make the toolkit append it to the title of every window
// ("Error — Pellwick"), where each title must read exactly as the window sets it.
void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Pellwick"));
}
