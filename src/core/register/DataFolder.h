#pragma once

#include <QString>

// The register and the default-string files live in the folder the program starts in. A
// terminal start keeps that rule; the desktop's menu entry starts the program with
// `--desktop`, which first moves into the user's data folder ($XDG_DATA_HOME/pellwick, or
// ~/.local/share/pellwick), making it when missing, so that a menu start always finds the same
// register instead of one in whatever folder the launcher used.
namespace DataFolder {

inline const QString DesktopOption = QStringLiteral("--desktop");

QString desktopDataFolder();
// Moves into the data folder when `arguments` hold the desktop option. Empty on success or
// when not asked; otherwise what went wrong (the program then stays where it started).
QString enterWhenAsked(const QStringList &arguments);

} // namespace DataFolder
