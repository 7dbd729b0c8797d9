#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class SiteRegister;

// The pass over the whole register after an import's rows are in, not only over the imported
// sites: an empty Name cannot be shown or checked, so the site goes; an empty page or Minimum
// Required is filled with a text the user will notice ("*****"), and the user is warned once when
// the pass did either; the prefixes that rows brought in are removed as a post outside an import
// removes them; and every site is written once, so Added shows the day of the import.
//
// `written` are the Names of the sites the run wrote and `finishedByRun` the fields it finished
// on each of them: those have lost their prefixes already and are left as they are. Every write
// passes through the register's rules; a refused post (a value that was nothing but a prefix is
// empty now) throws SilentAbort with that site left open, as the pass made it.
void runImportFixUpPass(SiteRegister &siteRegister, const QSet<QString> &written, const QStringList &finishedByRun);
