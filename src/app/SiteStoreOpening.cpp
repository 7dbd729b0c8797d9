#include "app/DataFolder.h"
#include "app/MainWindow.h"
#include "widgets/MessageBoxes.h"
#include "core/register/SiteSchema.h"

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
void MainWindow::openSiteStore()
{
    try {
        siteTable->setDatabaseFile(workDir + SiteSchema::FileName);
        siteTable->connectDatabase();

        if (!siteTable->exists())
            siteTable->create();
        siteTable->open();
        const bool upgrade = SiteSchema::isPreviousLayout(*siteTable);
        siteTable->close();
        if (upgrade)
            SiteSchema::upgradePreviousLayout(*siteTable);
    } catch (const PlatformError &error) {
        throw PlatformError(openingFailure(workDir, error.message()));
    }

    try {
        siteTable->repair();
        siteTable->optimise();
    } catch (const PlatformError &error) {
        MessageBoxes::show(error.message(), QStringLiteral("Error"));
    }

    siteTable->open();
}

void MainWindow::closeSiteStore()
{
    siteTable->close();
    siteTable->disconnectDatabase();
}
