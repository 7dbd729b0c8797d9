#include "ApplicationSetup.h"

#include <QApplication>

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Pellwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pellwick"));
}
