#include "app/PellwickForm.h"
#include "platform/widgets/MessageBoxes.h"
#include "register/SiteSchema.h"

// Opens the register in WorkDir, ready for the list to be filled. A missing register is created
// empty; one written by an earlier version is upgraded once. The repair and compaction that
// follow on every start are worth doing but not worth refusing to start over: their failure is
// reported and the register is opened all the same.
void TPellwickForm::OpenSiteStore()
{
    LinkCheckTable->setDatabaseFile(WorkDir + SiteSchema::FileName);
    LinkCheckTable->connectDatabase();

    if (!LinkCheckTable->exists())
        LinkCheckTable->create();
    LinkCheckTable->open();
    const bool upgrade = SiteSchema::isPreviousLayout(*LinkCheckTable);
    LinkCheckTable->close();
    if (upgrade)
        SiteSchema::upgradePreviousLayout(*LinkCheckTable);

    try {
        LinkCheckTable->repair();
        LinkCheckTable->optimise();
    } catch (const PlatformError &error) {
        MessageBoxes::show(error.message(), QStringLiteral("Error"));
    }

    LinkCheckTable->open();
}

void TPellwickForm::CloseSiteStore()
{
    LinkCheckTable->close();
    LinkCheckTable->disconnectDatabase();
}
