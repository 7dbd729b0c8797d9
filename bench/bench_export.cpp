// Time and peak memory of exporting a register of 100,000 sites through the export run to every
// format that has a writer, and to a writer that keeps nothing (the run's own cost: reading the
// register and handing each record over). A writer that lands later is measured without any
// change here; formats without a writer are listed as such. The clipboard is left out: it is not
// a file and the offscreen clipboard measures nothing useful.
//
// Peak memory is the growth of the process's resident peak (VmHWM) during one export, the peak
// being reset before each one (Linux /proc/self/clear_refs).
//
// Run: bench_export [sites]   (default 100000).

#include "app/MainWindow.h"
#include "core/transfer/ExportRun.h"
#include "formats/TargetWriter.h"
#include "formats/TransferFormat.h"
#include "support/WindowFixture.h"

#include "BenchRows.h"
#include "DiscardingWriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Kilobytes of a /proc/self/status line such as "VmHWM:   123456 kB".
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

bool g_peakNotReset = false;

void measure(const char *label, TargetWriter &writer, const Table &table, const TargetOptions &options, int count)
{
    const bool peakReset = resetPeak();
    g_peakNotReset = g_peakNotReset || !peakReset;
    const long before = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const ExportRun::Outcome outcome = ExportRun::run(table, writer, options);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const long peak = statusKb("VmHWM");
    if (outcome.status != ExportRun::Outcome::Status::Written || outcome.rows != count) {
        std::printf("%-24s failed after %d rows: %s\n", label, outcome.rows, qPrintable(outcome.message));
        return;
    }
    const qint64 bytes = options.fileName.isEmpty() ? 0 : QFileInfo(options.fileName).size();
    std::printf("%-24s %9.2f s %12.1f MB%s %12.1f MB\n", label, seconds, double(peak - before) / 1024.0,
        peakReset ? "" : "*", double(bytes) / 1048576.0);
    if (!options.fileName.isEmpty())
        QFile::remove(options.fileName);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    WindowFixture fixture(makeRows(count));
    const Table &table = *fixture.mainWindow()->siteTable();
    if (table.recordCount() != count) {
        std::fprintf(stderr, "the register holds %d sites, not %d\n", table.recordCount(), count);
        return 1;
    }
    QTemporaryDir targets;

    TargetOptions options;
    options.columns = ExportRun::tableColumns(table);
    std::printf("exporting %d sites, %lld columns each\n", count, qlonglong(options.columns.size()));
    std::printf("%-24s %11s %15s %15s\n", "target", "time", "peak growth", "file size");

    DiscardingWriter discard;
    measure("(run only, no file)", discard, table, options, count);

    for (TransferFormat format : TransferFormats::exportFormats()) {
        if (format == TransferFormat::Clipboard || format == TransferFormat::Access)
            continue;
        const QByteArray title = TransferFormats::title(format).toUtf8();
        std::unique_ptr<TargetWriter> writer = makeTargetWriter(format);
        if (!writer) {
            std::printf("%-24s no writer yet\n", title.constData());
            continue;
        }
        options.fileName
            = QDir(targets.path()).filePath(QStringLiteral("sites.") + TransferFormats::exportExtension(format));
        measure(title.constData(), *writer, table, options, count);
    }
    if (g_peakNotReset)
        std::printf("* the peak could not be reset: the figure is the process's peak so far\n");
    return 0;
}
