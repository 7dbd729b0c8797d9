#pragma once

#include <QString>

#include <functional>

// Opens a web address or a "mailto:" address with the desktop's default program (browser or
// e-mail program). Returns why it could not be opened, in words for the user (no default
// program is set up, the opener is missing or failed); empty when the desktop took it.
//
// It waits a few seconds at most: an opener that is still busy after that (it may run the
// browser itself until the browser is closed) has found its program, and is left to finish on
// its own. May be called from any thread; call it from a thread of its own where the caller must
// not wait.
QString openWithDesktop(const QString &target);

// Replaces what openWithDesktop() does, so that tests can see the targets without starting a
// browser. An empty function brings back the desktop's own opener.
void setDesktopOpenerForTesting(std::function<void(const QString &)> opener);
// The same, for an opener that reports a failure (its result, as openWithDesktop's).
void setFailingDesktopOpenerForTesting(std::function<QString(const QString &)> opener);
