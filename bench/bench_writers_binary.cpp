// Export of 100,000 generated sites to each binary target format: the time and the peak memory
// of each, every format measured in a process of its own so that one's peak does not hide
// another's. Run with a format's extension to measure that one alone.

#include "TargetWriter.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Every format exports the same number of rows, so the times and peaks of the formats can be
// compared directly.
constexpr int Rows = 100000;

struct Target
{
    const char *extension;
    TransferFormat format;
};

// Each extension is used twice: as the argument that makes a child process measure that format,
// and as the suffix of the file it writes.
const Target Targets[] = {
    {"db", TransferFormat::Paradox},
    {"dbf", TransferFormat::DBase},
    {"xls", TransferFormat::XLS},
    {"xlsx", TransferFormat::Excel},
    {"docx", TransferFormat::Word},
    {"wk1", TransferFormat::WKS},
    {"wq1", TransferFormat::Quattro},
    {"sav", TransferFormat::SPSS},
};

// Only the Text columns carry a width (40, 60, 30 and so on). The Date, Memo and Integer columns
// pass 0.
QList<ExportColumn> columns()
{
    using K = ExportColumn::Kind;
    return {{QStringLiteral("Name"), QStringLiteral("Name"), K::Text, 40},
        {QStringLiteral("URL"), QStringLiteral("Your Link Found At..."), K::Text, 60},
        {QStringLiteral("Added"), QStringLiteral("Added"), K::Date, 0},
        {QStringLiteral("LastFound"), QStringLiteral("LastFound"), K::Date, 0},
        {QStringLiteral("ContactName"), QStringLiteral("Contact Name"), K::Text, 30},
        {QStringLiteral("Contactemail"), QStringLiteral("Contact Email"), K::Text, 40},
        {QStringLiteral("ContactCompany"), QStringLiteral("Company"), K::Text, 30},
        {QStringLiteral("ShortCheck"), QStringLiteral("Required String"), K::Text, 30},
        {QStringLiteral("LongCheck"), QStringLiteral("LongCheck"), K::Memo, 0},
        {QStringLiteral("ImageIndex"), QStringLiteral("ImageIndex"), K::Integer, 0},
        {QStringLiteral("Notes"), QStringLiteral("Notes"), K::Memo, 0}};
}

// Builds each row when it is written, so the rows never pile up in memory. For i = 6, LastFound is
// a null date and Notes is empty. For i = 5, LastFound is 2026-01-06 and Notes holds text.
QVariantList row(int i)
{
    const QString n = QString::number(i);
    return {QStringLiteral("Partner site %1").arg(i, 6, 10, QLatin1Char('0')),
        QStringLiteral("partner%1.example/links/resources.html").arg(n), QDate(2020, 1, 1).addDays(i % 2000),
        i % 3 ? QVariant(QDate(2026, 1, 1).addDays(i % 300)) : QVariant(QMetaType(QMetaType::QDate)),
        QStringLiteral("Contact %1").arg(n), QStringLiteral("contact%1@partner.example").arg(n),
        QStringLiteral("Company %1 Ltd").arg(n), QStringLiteral("mysite.example"),
        QStringLiteral("<a href=\"http://www.mysite.example\">My site, number %1</a>").arg(n), i % 8,
        i % 5 ? QString() : QStringLiteral("Notes for partner %1: swapped links, checked monthly.").arg(n)};
}

// The timer covers begin, every row and finish. ru_maxrss is the peak of the whole process, so it
// stays honest only because each format runs in a process of its own. A failure still returns 0
// and shows only in the printed line.
int measure(const Target &target)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.") + QLatin1String(target.extension));
    auto writer = makeTargetWriter(target.format);
    TargetOptions options;
    options.fileName = file;
    options.columns = columns();
    QElapsedTimer timer;
    timer.start();
    bool ok = writer->begin(options);
    int written = 0;
    // The loop stops at the first row the writer refuses.
    for (int i = 0; ok && i < Rows; ++i) {
        ok = writer->writeRow(row(i));
        // Counts only the rows the writer accepted.
        written += ok ? 1 : 0;
    }
    ok = ok && writer->finish();
    const qint64 ms = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The file size is read only after a successful finish; after a stop it prints 0 and the
    // writer's error in place of its notice.
    std::printf("%-5s %7d rows %8lld ms %8ld KiB peak %10lld bytes  %s\n", target.extension, written,
        static_cast<long long>(ms), usage.ru_maxrss, static_cast<long long>(ok ? QFileInfo(file).size() : 0),
        ok ? qPrintable(writer->notice()) : qPrintable(QStringLiteral("stopped: ") + writer->error().message));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // With an argument, this process is the child and measures that one format. An extension not
    // in Targets exits with 1.
    if (argc > 1) {
        for (const Target &target : Targets) {
            if (qstrcmp(argv[1], target.extension) == 0)
                return measure(target);
        }
        return 1;
    }
    std::printf("Export of %d sites, each format in its own process\n", Rows);
    // Flushed first, because the children write to the same output directly and their lines would
    // otherwise come out ahead of the heading.
    std::fflush(stdout);
    for (const Target &target : Targets) {
        QProcess child;
        // The child's printed line goes straight to this program's output; the parent prints
        // nothing of its own for each format.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(target.extension)});
        // This waits without a limit for each child in turn, so no two exports run, or share the
        // machine, at once.
        child.waitForFinished(-1);
    }
    return 0;
}
