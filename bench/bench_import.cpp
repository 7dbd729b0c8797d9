// Time of an import of a CSV file on the register alone, without a window: what the user waits for
// after finishing the wizard, less the window's list refill: the check that the whole file can be
// read, the run that writes every row through the record rules, and the pass over the whole
// register.
//
// Cases: 10,000 rows into an empty register, 10,000 rows into a register of 10,000 other sites,
// 100,000 rows into an empty register. Every row's address and Minimum Required carry a prefix,
// so the pass writes each one back.
//
// Run: bench_import [runs]   (default 3). Prints the median and slowest run in seconds, and the
// count of sites after the import as a check.

#include "core/register/SiteRegister.h"
#include "core/register/SiteSchema.h"
#include "core/transfer/ImportFixUpPass.h"
#include "core/transfer/ImportRun.h"
#include "formats/SourceReader.h"
#include "support/RegisterFiles.h"
#include "support/RowsReader.h"

#include "BenchRows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

QList<QStringList> csvRows(int count)
{
    QList<QStringList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows << QStringList{QStringLiteral("Imported %1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("http://www.site%1.example/links.htm").arg(i), QStringLiteral("Contact %1").arg(i),
            QStringLiteral("webmaster@site%1.example").arg(i), QStringLiteral("Company %1, Inc.").arg(i),
            QStringLiteral("www.mysite.com")};
    }
    return rows;
}

const QStringList Titles{
    "Name", "Your Link Found At...", "Contact Name", "Contact Email", "Company", "Required String"};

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

// Any message means the import did not go through cleanly: the figure would be wrong.
class FailingMessages : public UserMessages
{
public:
    UserMessage::Answer show(const UserMessage &message) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(message.text));
        std::exit(1);
    }
};

// The six fields the window's import fills, under the captions it matches the columns by.
const QStringList FieldList{"Name=", "URL=", "ContactName=", "Contactemail=", "ContactCompany=", "ShortCheck="};

std::unique_ptr<SourceReader> openSource(bool textReader, const QString &csv, const QList<QStringList> &data)
{
    std::unique_ptr<SourceReader> reader;
    if (textReader)
        reader = makeSourceReader(TransferFormat::Text, csv);
    else
        reader = std::make_unique<RowsReader>(Titles, data);
    SourceOptions options;
    options.fileName = csv;
    if (!reader->open(options)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(csv), qPrintable(reader->error().message));
        std::exit(1);
    }
    return reader;
}

struct Result
{
    double seconds;
    int sites;
};

Result importOnce(int existing, int rows, bool textReader)
{
    QTemporaryDir dir;
    if (existing > 0)
        RegisterFiles::write(dir.path(), makeRows(existing));
    const QString csv = dir.filePath(QStringLiteral("partners.csv"));
    const QList<QStringList> data = csvRows(rows);
    if (textReader)
        writeCsv(csv, data);
    FailingMessages messages;
    SiteRegister siteRegister(messages);
    siteRegister.open(dir.path() + QLatin1Char('/'));
    Table *table = siteRegister.table();
    for (const QString &entry : FieldList) {
        const QString field = entry.section(QLatin1Char('='), 0, 0);
        table->setDisplayLabel(field, SiteSchema::caption(field));
    }

    QElapsedTimer timer;
    timer.start();
    {
        // The wizard reads the whole source once before anything is imported.
        std::unique_ptr<SourceReader> check = openSource(textReader, csv, data);
        QStringList values;
        while (check->readRow(values)) { }
    }
    std::unique_ptr<SourceReader> reader = openSource(textReader, csv, data);
    const ImportMapping mapping
        = mapImportColumns(FieldList, *table, reader->columnTitles(), reader->columnNames(), reader->hasTitles());
    siteRegister.setImportWriting(true);
    ImportRun run(siteRegister, *reader, mapping);
    if (run.run(nullptr) != ImportRun::Outcome::Finished || run.counts().failed > 0) {
        std::fprintf(stderr, "the import did not finish cleanly (%d failed)\n", run.counts().failed);
        std::exit(1);
    }
    runImportFixUpPass(siteRegister, run.writtenNames(), run.finishedFields());
    siteRegister.setImportWriting(false);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const int sites = table->recordCount();
    siteRegister.close();
    return {seconds, sites};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const bool textReader = makeSourceReader(TransferFormat::Text) != nullptr;
    std::printf("source: %s\n",
        textReader ? "a CSV file read by the text reader"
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
        std::printf(
            "%-10d %-16d %9.2f (%6.2f) %10d\n", c.rows, c.existing, times[times.size() / 2], times.back(), sites);
        std::fflush(stdout);
    }
    return 0;
}
