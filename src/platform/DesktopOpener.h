#pragma once

#include <QString>

#include <functional>

// Opens a web address or a "mailto:" address with the desktop's default program (browser or
// e-mail program). It returns at once and does not report whether the desktop managed: like a
// double click in a file manager, a target that cannot be opened fails there, not here.
// May be called from any thread.
void openWithDesktop(const QString &target);

// Replaces what openWithDesktop() does, so that tests can see the targets without starting a
// browser. An empty function brings back the desktop's own opener.
void setDesktopOpenerForTesting(std::function<void(const QString &)> opener);
