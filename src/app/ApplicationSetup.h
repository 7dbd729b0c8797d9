#pragma once

#include <QStringList>

// The environment variable that names a folder of help pages to use before the ones installed
// beside the executable (a developer's checkout, the tests).
inline constexpr const char *HelpFolderVariable = "PELLWICK_HELP_DIR";

// Where the program's help pages are looked for, in order: the folder HelpFolderVariable names
// (when set), then "help" beside the executable, where the build and the installation put them.
QStringList helpFolders();

// The application-wide settings made at start: its title (the caption of its error box), its
// name, and where its help pages are. Called by the entry point before the main window is made.
void setUpApplication();
