#pragma once

#include <QString>

// What `pellwick --check` was told on its command line.
struct HeadlessCheckOptions
{
    QString registerFolder; // the folder whose register is checked
    bool quiet = false; // no progress and no summary: only the sites that want attention, and errors
    QString reportFile; // where the report goes (its suffix names the format); empty: none
};

// The check run without a window: every site of the register, in the order the window lists them
// (core/register/SiteOrder), checked and stored as Run All checks and stores them, under the
// window's instance lock; progress, the sites that want attention and a summary on standard error.
// Needs the application object, and runs its event loop while the run lasts. Returns the exit
// status (CommandLine::AllFound, LinksWanting, Failure).
int runHeadlessCheck(const HeadlessCheckOptions &options);
