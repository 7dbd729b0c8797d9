// What the link quality columns cost an export: a register of N sites, each with K checks in its
// history, exported through the run to a writer that keeps nothing, without the quality columns,
// with them but without FoundOrMissingSince (one read of every site's latest check), and with
// every column (FoundOrMissingSince: one pass over the whole history).
//
// Run: bench_exportquality [sites] [entries per site]   (default 10000 and 60).

#include "core/check/LinkHistory.h"
#include "core/register/SiteRegister.h"
#include "core/transfer/ExportRun.h"
#include "formats/TargetWriter.h"
#include "platform/Table.h"
#include "support/RecordingMessages.h"
#include "support/RegisterFiles.h"

#include "BenchRows.h"
#include "DiscardingWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void measure(const char *label, const SiteRegister &siteRegister, const QList<ExportColumn> &columns, int count)
{
    DiscardingWriter writer;
    TargetOptions options;
    options.columns = columns;
    QElapsedTimer timer;
    timer.start();
    const ExportRun::Outcome outcome
        = ExportRun::run(*siteRegister.table(), writer, options, {}, &siteRegister.history());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (outcome.status != ExportRun::Outcome::Status::Written || outcome.rows != count) {
        std::printf("%-40s failed after %d rows: %s\n", label, outcome.rows, qPrintable(outcome.message));
        return;
    }
    std::printf("%-40s %9.3f s %10.1f us per site\n", label, seconds, seconds * 1e6 / count);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int perSite = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;

    QTemporaryDir dir;
    RegisterFiles::write(dir.path(), makeRows(count));
    RecordingMessages messages;
    SiteRegister siteRegister(messages);
    siteRegister.open(dir.path() + QLatin1Char('/'));
    Table &table = *siteRegister.table();

    QElapsedTimer setup;
    setup.start();
    QList<qint64> rowIds;
    table.fieldValues(QStringLiteral("Name"), &rowIds);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-perSite);
    table.beginTransaction();
    for (int k = 0; k < perSite; ++k) {
        for (qint64 rowId : std::as_const(rowIds)) {
            LinkCheckEntry entry;
            entry.siteRow = rowId;
            entry.checkedAt = start.addDays(k);
            entry.runId = k + 1;
            // Found most of the time, missing now and then, as links come and go.
            entry.picture = (rowId + k) % 7 == 0 ? ResultPicture::NeitherFound : ResultPicture::BothFound;
            entry.quality.standing = LinkStanding::Counts;
            entry.quality.anchorText = QStringLiteral("My site");
            entry.quality.linksToTarget = 1;
            entry.quality.outboundLinks = 12;
            entry.finalUrl = QStringLiteral("https://partner.example/links.htm");
            siteRegister.history().append(entry, perSite);
        }
    }
    table.commitTransaction();
    std::printf("%d sites, %d checks each (set up in %.1f s)\n", count, perSite, double(setup.elapsed()) / 1000.0);

    const QList<ExportColumn> fields = ExportRun::tableColumns(table);
    QList<ExportColumn> withoutSince = fields;
    QList<ExportColumn> every = fields;
    for (const ExportColumn &column : ExportRun::qualityColumns()) {
        if (column.field != QLatin1String("FoundOrMissingSince"))
            withoutSince << column;
        every << column;
    }
    measure("register's fields only", siteRegister, fields, count);
    measure("+ quality, without FoundOrMissingSince", siteRegister, withoutSince, count);
    measure("+ every quality column", siteRegister, every, count);
    siteRegister.close();
    return 0;
}
