#include "ApplicationSetup.h"

#include <QApplication>
#include <QIcon>

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Pellwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pellwick"));
    // The desktop matches the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.harrowby.Pellwick"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/pellwick-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}
