// Time of an import of a CSV file through the real window: the wizard's pages are passed at once
// (no person to wait for), so the figure is what the user waits for after choosing the file: the
// preview, the check that the whole file can be read, the run that writes every row through the
// record rules, the pass over the whole register, and the list refill with its repaint.
//
// Cases: 10,000 rows into an empty register, 10,000 rows into a register of 10,000 other sites,
// 100,000 rows into an empty register. Every row's address and Minimum Required carry a prefix,
// so the pass writes each one back.
//
// Run: bench_import [runs]   (default 3). Prints the median and slowest run in seconds, and the
// count of sites after the import as a check.

#include "BenchRows.h"
#include "app/MainWindow.h"
#include "formats/SourceReader.h"
#include "support/FormFixture.h"
#include "support/ImportDriver.h"
#include "app/transfer/ImportWizard.h"
#include "widgets/ColumnListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QList<QStringList> csvRows(int count)
{
    QList<QStringList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows << QStringList{QStringLiteral("Imported %1").arg(i, 6, 10, QLatin1Char('0')),
                            QStringLiteral("http://www.site%1.example/links.htm").arg(i),
                            QStringLiteral("Contact %1").arg(i),
                            QStringLiteral("webmaster@site%1.example").arg(i),
                            QStringLiteral("Company %1, Inc.").arg(i),
                            QStringLiteral("www.mysite.com")};
    }
    return rows;
}

const QStringList Titles{"Name", "Your Link Found At...", "Contact Name", "Contact Email", "Company", "Required String"};

void writeCsv(const QString &path, const QList<QStringList> &rows)
{
    QByteArray bytes = Titles.join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const QStringList &row : rows) {
        QStringList quoted;
        for (const QString &value : row)
            quoted << (value.contains(QLatin1Char(',')) ? QLatin1Char('"') + value + QLatin1Char('"') : value);
        bytes += quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

struct Result
{
    double seconds;
    int sites;
};

Result importOnce(int existing, int rows, bool textReader)
{
    FormFixture fixture(existing > 0 ? makeRows(existing) : QList<SiteRow>{});
    const QString csv = fixture.filePath(QStringLiteral("partners.csv"));
    const QList<QStringList> data = csvRows(rows);
    ImportWizard *wizard = fixture.form()->ensureImportWizard();
    if (textReader)
        writeCsv(csv, data);
    else
        wizard->setReaderFactory(ImportDriver::rows(Titles, data));
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    const int result = ImportDriver::clickImport(fixture, [&](ImportWizard *shown) {
        ImportDriver::finish(shown, textReader ? TransferFormat::Text : TransferFormat::XML, csv);
    });
    QCoreApplication::processEvents();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (result != ImportWizard::Finished || !fixture.responder.prompts().isEmpty()) {
        std::fprintf(stderr, "the import did not finish cleanly (result %d, %d messages)\n", result,
                     int(fixture.responder.prompts().size()));
        std::exit(1);
    }
    return {seconds, fixture.form()->siteList->count()};
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Saved wizard settings go to a folder of this run, not the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

    const bool textReader = makeSourceReader(TransferFormat::Text) != nullptr;
    std::printf("source: %s\n", textReader ? "a CSV file read by the text reader"
                                           : "rows held in memory (no text reader in this build: parsing not included)");
    std::printf("median (slowest) of %d runs, seconds\n", runs);
    std::printf("%-10s %-16s %20s %10s\n", "rows", "register before", "import", "sites");
    struct Case
    {
        int rows;
        int existing;
    };
    for (const Case c : {Case{10000, 0}, Case{10000, 10000}, Case{100000, 0}}) {
        std::vector<double> times;
        int sites = 0;
        for (int i = 0; i < (c.rows > 10000 ? 1 : runs); ++i) {
            const Result result = importOnce(c.existing, c.rows, textReader);
            times.push_back(result.seconds);
            sites = result.sites;
        }
        std::sort(times.begin(), times.end());
        std::printf("%-10d %-16d %9.2f (%6.2f) %10d\n", c.rows, c.existing, times[times.size() / 2], times.back(), sites);
        std::fflush(stdout);
    }
    return 0;
}
