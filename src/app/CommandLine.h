#pragma once

#include <QString>
#include <QStringList>

// The program's command line. Without any of its own options the window opens, as it always has
// (the desktop's menu entry adds --desktop); `--check` runs a check over the whole register without
// a window and ends with an exit status for scripts and schedulers; `--help` and `--version` say
// what they say and end.
namespace CommandLine {

// The exit statuses of `--check`.
inline constexpr int AllFound = 0; // every checked site's link was found, and counts where judged
inline constexpr int LinksWanting = 1; // a link is missing or does not count, or its page failed
inline constexpr int Failure = 2; // a usage error, no register, a register in use or damaged, ...

// Whether `arguments` (the program's name first) hold one of the command line's own options, so
// that the command line is run instead of the window.
bool isForCommandLine(const QStringList &arguments);

// Runs the command line in an application object of its own, without a window; the exit status.
int run(int argc, char *argv[]);

// What --help prints.
QString helpText();

// The socket on which the holder of the instance lock answers later starts, beside the lock.
QString activationSocketPath(const QString &lockFilePath);

} // namespace CommandLine
