#include "app/ApplicationSetup.h"

#include "widgets/HelpWindow.h"

#include <QApplication>
#include <QIcon>

QStringList helpFolders()
{
    QStringList folders;
    const QString named = qEnvironmentVariable(HelpFolderVariable);
    if (!named.isEmpty())
        folders << named;
    folders << QCoreApplication::applicationDirPath() + QStringLiteral("/help");
    // An installed copy keeps its pages in the shared data folder of its prefix.
    folders << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pellwick/help");
    return folders;
}

// Only the name: a display name would make the toolkit append it to the title of every window
// ("Error — Pellwick"), where each title must read exactly as the window sets it.
void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Pellwick"));
    HelpWindow::setHelpDirCandidates(helpFolders());
    // The desktop matches the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.harrowby.Pellwick"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/pellwick-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}
