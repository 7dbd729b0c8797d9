#include "app/HeadlessCheck.h"

#include "app/CheckProgressPrinter.h"
#include "app/CommandLine.h"
#include "core/check/CheckRun.h"
#include "core/check/CheckRunSettings.h"
#include "core/check/LinkHistory.h"
#include "core/register/SiteOrder.h"
#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "core/report/CheckReport.h"
#include "platform/Errors.h"
#include "platform/InstanceActivation.h"
#include "platform/SingleInstance.h"
#include "platform/Table.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Messages go out one line each, so that a log or cron's mail keeps them apart.
QString oneLine(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.join(QLatin1Char(' '));
}

void tell(const QString &text)
{
    std::fputs((QStringLiteral("pellwick: ") + oneLine(text) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// The register's messages on standard error. Nobody is there to answer a question: it gets the
// answer Enter would give, which is the safe one. A check run's writes ask nothing.
class StandardErrorMessages final : public UserMessages
{
public:
    UserMessage::Answer show(const UserMessage &message) override
    {
        tell(message.text);
        return message.defaultAnswer;
    }
};

// What the signal handler reaches: the run to stop, once there is one.
struct Interruption
{
    bool requested = false;
    CheckRun *run = nullptr;
};

ResultPicture pictureFromStored(const QVariant &value)
{
    bool isNumber = false;
    const int stored = value.toInt(&isNumber);
    if (!isNumber || stored < 0 || stored >= ResultPictureCount)
        return ResultPicture::NotChecked;
    return static_cast<ResultPicture>(stored);
}

// The totals of a run, and a line for each site whose link wants attention.
struct Tally
{
    int checked = 0;
    int found = 0;
    int missing = 0;
    int failed = 0;
    int doesNotCount = 0; // of those found
    QStringList attention;

    bool allWell() const { return missing == 0 && failed == 0 && doesNotCount == 0; }
};

Tally tallyRun(
    const QList<CheckedSite> &stored, const QHash<qint64, QString> &names, const QHash<qint64, LinkCheckEntry> &latest)
{
    Tally tally;
    for (const CheckedSite &site : stored) {
        ++tally.checked;
        const QString name = names.value(site.rowId);
        const auto entry = latest.constFind(site.rowId);
        const QString failure = entry != latest.constEnd() ? entry->failure : QString();
        const bool doesNotCount = site.quality.standing == LinkStanding::DoesNotCount;
        if (site.picture == ResultPicture::BadUrl) {
            ++tally.failed;
            tally.attention << QStringLiteral("%1: Bad URL: the answer from %2 is too short to be a page")
                                   .arg(name, site.fetchedUrl);
        } else if (!failure.isEmpty()) {
            ++tally.failed;
            tally.attention
                << QStringLiteral("%1: the page %2 could not be fetched: %3").arg(name, site.fetchedUrl, failure);
        } else if (!pictureShowsFound(site.picture)) {
            ++tally.missing;
            tally.attention << QStringLiteral("%1: link missing on %2").arg(name, site.fetchedUrl);
        } else {
            ++tally.found;
            // A link that is missing does not count either; that it is missing says more.
            if (doesNotCount)
                ++tally.doesNotCount;
            if (doesNotCount)
                tally.attention << QStringLiteral("%1: link found on %2 but does not count: %3")
                                       .arg(name, site.fetchedUrl,
                                           describeQuality(site.quality).join(QStringLiteral("; ")));
        }
    }
    return tally;
}

QString summaryLine(const Tally &tally, int total)
{
    return QStringLiteral("%1 of %2 sites checked: %3 found, %4 missing, %5 failed, %6 found but not counting")
        .arg(tally.checked)
        .arg(total)
        .arg(tally.found)
        .arg(tally.missing)
        .arg(tally.failed)
        .arg(tally.doesNotCount);
}

// The run's report, from what the register holds after it. Empty on success, else why not.
QString writeReport(
    SiteRegister &siteRegister, const QHash<qint64, ResultPicture> &picturesBefore, qint64 runId, const QString &path)
{
    try {
        const CheckReport report
            = makeCheckReport(*siteRegister.table(), siteRegister.history(), picturesBefore, runId);
        writeCheckReport(report, path);
    } catch (const PlatformError &error) {
        return QStringLiteral("the report %1 was not written: %2").arg(QDir::toNativeSeparators(path), error.message());
    }
    return QString();
}

} // namespace

int runHeadlessCheck(const HeadlessCheckOptions &options)
{
    using namespace CommandLine;

    // Asked to stop before the run exists, the check does not start it.
    const auto interruption = std::make_shared<Interruption>();
    handleTerminationSignals([interruption] {
        interruption->requested = true;
        if (interruption->run)
            interruption->run->abort();
    });

    // A register is checked where it is, never made: a check of a register that is not there is
    // a mistake in the command, not a new register.
    const QString folder = QDir(options.registerFolder).absolutePath();
    const QString registerFile = QDir(folder).filePath(SiteSchema::FileName);
    if (!QFileInfo(registerFile).isFile()) {
        tell(QStringLiteral("no register at %1").arg(QDir::toNativeSeparators(registerFile)));
        return Failure;
    }

    // The window's lock: never a check beside a running window, nor a window beside the check.
    SingleInstance instance(QStringLiteral("Pellwick.Mutex"));
    switch (instance.acquire()) {
    case SingleInstance::Outcome::Acquired:
        break;
    case SingleInstance::Outcome::HeldByAnother:
        tell(QStringLiteral("not checked: another Pellwick is running and holds the lock %1")
                 .arg(QDir::toNativeSeparators(instance.lockFilePath())));
        return Failure;
    case SingleInstance::Outcome::Unavailable:
        tell(instance.problem() + QStringLiteral(" Not checked: a window started meanwhile would not be kept out."));
        return Failure;
    }
    // A window started during the check is told that the register is being checked, and ends.
    InstanceActivation activation(activationSocketPath(instance.lockFilePath()));
    activation.setBusy(true);
    if (!activation.listen(true))
        tell(activation.problem()
            + QStringLiteral(" A window started during the check cannot be told why it does not open."));

    StandardErrorMessages messages;
    SiteRegister siteRegister(messages);
    QList<qint64> rowIds;
    QHash<qint64, QString> names;
    QHash<qint64, ResultPicture> picturesBefore;
    qint64 lastRunBefore = 0;
    try {
        siteRegister.open(folder + QLatin1Char('/'));
        // The sites in the order the window lists them, which a run over the list follows.
        QStringList sortedNames;
        rowIds = SiteOrder().sortedRowIds(*siteRegister.table(), &sortedNames);
        for (qsizetype i = 0; i < rowIds.size(); ++i)
            names.insert(rowIds.at(i), sortedNames.at(i));
        siteRegister.table()->readRecordsWithRowIds(
            {SiteSchema::ImageIndex}, [&](qint64 rowId, const QList<QVariant> &values) {
                picturesBefore.insert(rowId, pictureFromStored(values.at(0)));
                return true;
            });
        lastRunBefore = siteRegister.history().lastRunId();
    } catch (const PlatformError &error) {
        tell(QStringLiteral("the register %1 cannot be read: %2")
                 .arg(QDir::toNativeSeparators(registerFile), error.message()));
        return Failure;
    }

    // As the window's run does: the record rules only normalise the run's writes and keep each
    // site's Added date. Remove Spaces is off, as the window starts.
    siteRegister.setCheckRunWriting(true);
    siteRegister.setAddedDateKept(true);
    CheckRunOptions runOptions;
    runOptions.removeSpaces = false;
    runOptions.transfersAtOnce = CheckRunSettings::transfersAtOnce();
    runOptions.historyEntriesPerSite = CheckRunSettings::historyEntriesPerSite();
    CheckRun run(*siteRegister.table(), rowIds, runOptions);

    CheckProgressPrinter progress(CheckProgressPrinter::styleForStandardError(options.quiet));
    QList<CheckedSite> stored;
    CheckRunEnd end;
    QObject::connect(&run, &CheckRun::progressed, &run,
        [&progress](int processed, int total) { progress.progressed(processed, total); });
    QObject::connect(&run, &CheckRun::siteStored, &run, [&stored](const CheckedSite &site) { stored << site; });
    QObject::connect(&run, &CheckRun::finished, &run, [&end](const CheckRunEnd &runEnd) {
        end = runEnd;
        QCoreApplication::quit();
    });
    interruption->run = &run;
    if (interruption->requested)
        run.abort();
    run.start();
    QCoreApplication::exec();
    interruption->run = nullptr;
    progress.finish();

    siteRegister.setCheckRunWriting(false);
    siteRegister.setAddedDateKept(false);

    QHash<qint64, LinkCheckEntry> latest;
    qint64 runId = 0;
    std::optional<QString> readFailure;
    try {
        latest = siteRegister.history().latestEntries();
        const qint64 lastRun = siteRegister.history().lastRunId();
        runId = lastRun > lastRunBefore ? lastRun : 0;
    } catch (const PlatformError &error) {
        readFailure = error.message();
    }

    const Tally tally = tallyRun(stored, names, latest);
    for (const QString &line : tally.attention)
        tell(line);
    if (!options.quiet)
        tell(summaryLine(tally, int(rowIds.size())));

    int status = tally.allWell() ? AllFound : LinksWanting;
    if (end.failed) {
        tell(end.failure.isEmpty()
                ? QStringLiteral("the check stopped early because of an error")
                : QStringLiteral("the check stopped early because of an error: %1").arg(end.failure));
        status = Failure;
    } else if (end.stoppedEarly && interruption->requested) {
        tell(QStringLiteral("the check was stopped: %1 of %2 sites checked, the rest keep their last results")
                 .arg(tally.checked)
                 .arg(rowIds.size()));
        status = Failure;
    }
    if (readFailure) {
        tell(QStringLiteral("the results could not be read back: %1").arg(*readFailure));
        status = Failure;
    }

    if (!options.reportFile.isEmpty()) {
        const QString problem = writeReport(siteRegister, picturesBefore, runId, options.reportFile);
        if (!problem.isEmpty()) {
            tell(problem);
            status = Failure;
        }
    }

    try {
        siteRegister.close();
    } catch (const PlatformError &error) {
        tell(error.message());
        status = Failure;
    }
    return status;
}
