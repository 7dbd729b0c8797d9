#include "app/ApplicationSetup.h"

#include "platform/widgets/HelpWindow.h"

#include <QApplication>

QStringList helpFolders()
{
    QStringList folders;
    const QString named = qEnvironmentVariable(HelpFolderVariable);
    if (!named.isEmpty())
        folders << named;
    folders << QCoreApplication::applicationDirPath() + QStringLiteral("/help");
    return folders;
}

// Only the name: a display name would make the toolkit append it to the title of every window
// ("Error — Pellwick"), where each title must read exactly as the window sets it.
void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Pellwick"));
    HelpWindow::setHelpDirCandidates(helpFolders());
}
