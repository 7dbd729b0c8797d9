#include "app/DataFolder.h"
#include "app/PellwickForm.h"
#include "platform/widgets/MessageBoxes.h"
#include "register/SiteSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// Whether a new file can be made in `folder`: what SQLite needs for the register, its log and its
// shared-memory file. Tried for real, since permission bits tell nothing to an administrator,
// nor about a read-only file system or a folder that has gone.
bool canWriteIn(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".pellwick-write-test-XXXXXX")));
    return probe.open();
}

// The register could not be opened. In a folder that cannot be written, the library's own words
// ("unable to open database file") tell the user nothing; say what is wrong and what to do.
QString openingFailure(const QString &workDir, const QString &reason)
{
    if (canWriteIn(workDir))
        return reason;
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(workDir));
    const QString dataFolder = DataFolder::desktopDataFolder();
    const QString here = QFileInfo(workDir).canonicalFilePath();
    QString advice;
    if (!here.isEmpty() && here == QFileInfo(dataFolder).canonicalFilePath())
        advice = QStringLiteral("Make the folder writable, then start Pellwick again.");
    else
        advice = QStringLiteral("Start Pellwick from a folder you can write to, or start it with %1 to keep the register in %2.")
                     .arg(DataFolder::DesktopOption, QDir::toNativeSeparators(dataFolder));
    return QStringLiteral("The folder %1 is not writable, so Pellwick cannot open its register %2 there.\n%3\n\n(%4)")
        .arg(folder, SiteSchema::FileName, advice, reason);
}

} // namespace

// Opens the register in WorkDir, ready for the list to be filled. A missing register is created
// empty; one written by an earlier version is upgraded once. The repair and compaction that
// follow on every start are worth doing but not worth refusing to start over: their failure is
// reported and the register is opened all the same.
void TPellwickForm::OpenSiteStore()
{
    try {
        LinkCheckTable->setDatabaseFile(WorkDir + SiteSchema::FileName);
        LinkCheckTable->connectDatabase();

        if (!LinkCheckTable->exists())
            LinkCheckTable->create();
        LinkCheckTable->open();
        const bool upgrade = SiteSchema::isPreviousLayout(*LinkCheckTable);
        LinkCheckTable->close();
        if (upgrade)
            SiteSchema::upgradePreviousLayout(*LinkCheckTable);
    } catch (const PlatformError &error) {
        throw PlatformError(openingFailure(WorkDir, error.message()));
    }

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
