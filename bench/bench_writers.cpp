// Time and peak memory of exporting many sites with each writer.
//
// Run: bench_writers [rows ...]   (default 10000 100000). Every export runs in a fresh process
// of its own (this program started again as "bench_writers --one FORMAT ROWS DIR"), so that
// each peak resident size belongs to one export alone; comparing the peaks of the two row
// counts shows whether a writer's memory grows with the rows.

#include "formats/TargetWriter.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

const QList<TransferFormat> Formats
    = {TransferFormat::Text, TransferFormat::HTML, TransferFormat::SQL, TransferFormat::XML, TransferFormat::SYLK,
        TransferFormat::DIF, TransferFormat::RTF, TransferFormat::LDIF, TransferFormat::PDF, TransferFormat::Clipboard};

QList<ExportColumn> columns()
{
    using K = ExportColumn::Kind;
    return {{"Name", "Name", K::Text, 32}, {"URL", "Your Link Found At...", K::Text, 200},
        {"Added", "Added", K::Date, 0}, {"LastFound", "LastFound", K::Date, 0},
        {"ContactName", "Contact Name", K::Text, 32}, {"Contactemail", "Contact Email", K::Text, 64},
        {"ContactCompany", "Company", K::Text, 32}, {"ShortCheck", "Required String", K::Text, 64},
        {"LongCheck", "LongCheck", K::Memo, 0}, {"ImageIndex", "ImageIndex", K::Integer, 0},
        {"Notes", "Notes", K::Memo, 0}};
}

// One site, made when it is written so that the rows themselves take no memory.
QVariantList site(int i)
{
    return {QStringLiteral("Partner %1").arg(i, 6, 10, QLatin1Char('0')),
        QStringLiteral("partner%1.example/links/page.htm").arg(i), QDate(2026, 1, 1 + i % 28),
        i % 3 == 0 ? QVariant(QDate(2026, 2, 1 + i % 28)) : QVariant(QMetaType(QMetaType::QDate)),
        QStringLiteral("Contact %1").arg(i), QStringLiteral("webmaster@partner%1.example").arg(i),
        i % 2 ? QStringLiteral("Company \"%1\", Ltd").arg(i) : QString(), QStringLiteral("mysite.com"),
        QStringLiteral("<a href=\"http://www.mysite.com/\">My Site - the best widgets</a>\r\n"), i % 8,
        i % 5 == 0 ? QStringLiteral("Asked twice; answered on %1.\nZoë's café").arg(i) : QString()};
}

// Processor seconds of this process so far: on a shared machine a truer measure of the
// writer's own work than the wall clock.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int runOne(TransferFormat format, int rows, const QString &dir)
{
    TargetOptions options;
    options.columns = columns();
    options.fileName = dir + QStringLiteral("/export.") + TransferFormats::exportExtension(format);
    auto writer = makeTargetWriter(format);
    const long before = peakKb();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    bool ok = writer->begin(options);
    for (int i = 0; ok && i < rows; ++i)
        ok = writer->writeRow(site(i));
    ok = ok && writer->finish();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(writer->error().message));
        return 1;
    }
    std::printf("%.3f %.3f %ld %ld %lld\n", seconds, cpuSeconds() - cpuBefore, before, peakKb(),
        static_cast<long long>(QFileInfo(options.fileName).size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // PDF fonts and the clipboard need it
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments[1] == QStringLiteral("--one"))
        return runOne(TransferFormat(arguments[2].toInt()), arguments[3].toInt(), arguments[4]);

    QList<int> counts;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        counts << arguments[i].toInt();
    if (counts.isEmpty())
        counts = {10000, 100000};
    QTemporaryDir dir;
    std::printf("%-22s %8s %9s %9s %14s %14s %12s\n", "format", "rows", "seconds", "CPU s", "start RSS KB",
        "peak RSS KB", "file bytes");
    for (const TransferFormat format : Formats) {
        for (const int rows : counts) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--one"), QString::number(int(format)), QString::number(rows), dir.path()});
            child.waitForFinished(-1);
            const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
            if (child.exitCode() != 0 || figures.size() != 5) {
                std::printf("%-22s %8d failed: %s\n", qPrintable(TransferFormats::title(format)), rows,
                    child.readAllStandardError().constData());
                continue;
            }
            std::printf("%-22s %8d %9s %9s %14s %14s %12s\n", qPrintable(TransferFormats::title(format)), rows,
                qPrintable(figures[0]), qPrintable(figures[1]), qPrintable(figures[2]), qPrintable(figures[3]),
                qPrintable(figures[4].trimmed()));
            std::fflush(stdout);
        }
    }
    return 0;
}
