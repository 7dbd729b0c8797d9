#include "core/transfer/ImportFixUpPass.h"

#include "core/register/PrefixNormalisation.h"
#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/GroupedCommits.h"
#include "core/transfer/ImportValues.h"
#include "platform/Clock.h"

namespace {
const QString FillText = QStringLiteral("*****");
} // namespace

void runImportFixUpPass(SiteRegister &siteRegister, const QSet<QString> &written, const QStringList &finishedByRun)
{
    bool nameMissing = false;
    bool urlFilled = false;
    bool shortCheckFilled = false;
    Table *table = siteRegister.table();
    table->first();
    // The sites are written in groups, as the run writes its rows; a refused post is told in a box,
    // which may wait for the user, so the sites before it go to the file first.
    GroupedCommits commits(siteRegister);
    const ScopedRefusalListener refusals(siteRegister, [&commits, &refusals](const SiteRegister::Refusal &refusal) {
        commits.commit();
        refusals.tellAsBefore(refusal);
    });
    while (!table->eof()) {
        commits.rowStarting();
        if (table->text(SiteSchema::Name).isEmpty()) {
            table->remove();
            nameMissing = true;
            // Empty Names come first in name order, so every site before this one was deleted
            // too: the site that followed it is now the first. (A front's list refill after a
            // delete may have moved the table elsewhere.)
            table->first();
            commits.rowDone();
            continue;
        }
        table->edit();
        if (table->text(SiteSchema::URL).isEmpty()) {
            table->setText(SiteSchema::URL, FillText);
            urlFilled = true;
        }
        if (table->text(SiteSchema::ShortCheck).isEmpty()) {
            table->setText(SiteSchema::ShortCheck, FillText);
            shortCheckFilled = true;
        }
        if (table->text(SiteSchema::Added).isEmpty())
            table->setDate(SiteSchema::Added, Clock::today());
        const bool writtenByRun = written.contains(table->text(SiteSchema::Name));
        for (const QString &field : ImportValues::normalisedFields()) {
            if (!(writtenByRun && finishedByRun.contains(field)))
                table->setText(field, normalisePrefix(table->text(field)));
        }
        // A value that was nothing but a prefix is empty now, and the rules refuse it: the
        // command ends here with this site open, as the pass left it.
        table->post();
        commits.rowDone();
        table->next();
    }
    commits.commit();
    if (nameMissing || urlFilled || shortCheckFilled)
        siteRegister.messages().show({QStringLiteral("Some records added are missing required fields.\r\n"
                                                     "These fields were filled with the text \"*****\"."),
            QStringLiteral("Warning")});
}
