#pragma once

#include <QString>

// Where the program keeps a file of the user's settings: the application's own folder (named
// after the application, "application" when it has no name) in the user's configuration folder.
// The folder may not exist yet.
QString userConfigFilePath(const QString &fileName);
