// Peak memory and outcome of the import readers on small hostile files: pages nested a hundred
// thousand and a million deep, a page of 1.4 million empty elements, spans that widen rows to
// millions of columns, a workbook whose sheet repeats one row ten million times. Each file is read, as the import reads
// it (open, then every row), by a child process of its own under an address-space cap, so that a reader that runs away
// is stopped there and the figure is that reader's alone.
//
// Run: bench_readers_hostile [cap-MB]   (default 3072). Prints per file its size, the outcome
// (rows read, the reader's message, or the signal that ended the child), the time and the
// child's peak resident memory.

#include "formats/HostileSources.h"
#include "formats/SourceReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Case
{
    const char *label;
    TransferFormat format;
    QString file;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// The child: reads the whole source and writes one line of outcome to `out`.
[[noreturn]] void readInChild(const Case &source, int out, rlim_t capBytes)
{
    const rlimit cap{capBytes, capBytes};
    setrlimit(RLIMIT_AS, &cap);
    alarm(300);
    SourceOptions options;
    options.fileName = source.file;
    QByteArray line;
    const std::unique_ptr<SourceReader> reader = makeSourceReader(source.format, source.file);
    if (!reader->open(options)) {
        line = "refused: " + reader->error().message.toUtf8();
    } else {
        qint64 rows = 0;
        qsizetype widest = 0;
        QStringList values;
        while (reader->readRow(values)) {
            ++rows;
            widest = qMax(widest, values.size());
        }
        line = reader->error()
            ? "stopped after " + QByteArray::number(rows) + " rows: " + reader->error().message.toUtf8()
            : QByteArray::number(rows) + " rows of " + QByteArray::number(widest) + " columns";
    }
    line = line.left(200) + '\n';
    if (write(out, line.constData(), size_t(line.size())) < 0)
        _exit(3);
    _exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const rlim_t capBytes = rlim_t(argc > 1 ? std::atoll(argv[1]) : 3072) * 1024 * 1024;
    QTemporaryDir dir;
    const auto path = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };

    writeFile(path("nested-tables.html"), HostileSources::nestedTables(100000));
    writeFile(path("nested-divs.html"), HostileSources::nestedDivs(1000000));
    writeFile(path("dense.html"), HostileSources::denseElements(1400000));
    writeFile(path("colspan.html"), HostileSources::htmlColspan(1000, 100, 1000));
    writeFile(path("merge-across.xml"), HostileSources::spreadsheetMergeAcross(10, 800));
    HostileSources::docxGridSpan(100, 2000, 1000).write(path("grid-span.docx"));
    HostileSources::writeRepeatedRowWorkbook(path("ten-million-rows.xlsx"), 10000000);

    const Case cases[] = {
        {"100,000 nested tables", TransferFormat::HTML, path("nested-tables.html")},
        {"1,000,000 nested div", TransferFormat::HTML, path("nested-divs.html")},
        {"1.4 M empty elements", TransferFormat::HTML, path("dense.html")},
        {"HTML colspan=1000", TransferFormat::HTML, path("colspan.html")},
        {"XML MergeAcross=16383", TransferFormat::XML, path("merge-across.xml")},
        {".docx gridSpan 1000", TransferFormat::Word, path("grid-span.docx")},
        {".xlsx 10 M rows", TransferFormat::XLS, path("ten-million-rows.xlsx")},
    };
    std::printf(
        "address-space cap of each child: %llu MB\n\n", static_cast<unsigned long long>(capBytes / (1024 * 1024)));
    std::printf("%-24s %10s %9s %11s  %s\n", "input", "file", "time", "peak RSS", "outcome");
    for (const Case &source : cases) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return 2;
        QElapsedTimer timer;
        timer.start();
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            readInChild(source, pipeEnds[1], capBytes);
        }
        close(pipeEnds[1]);
        const HostileSources::ChildReport ended = HostileSources::collectChild(child, pipeEnds[0]);
        const double seconds = double(timer.elapsed()) / 1000.0;
        QByteArray outcome = ended.output;
        if (WIFSIGNALED(ended.status))
            outcome = "killed by signal " + QByteArray::number(WTERMSIG(ended.status)) + " ("
                + strsignal(WTERMSIG(ended.status)) + ")";
        std::printf("%-24s %8.2f MB %7.1f s %8.1f MB  %s\n", source.label,
            double(QFileInfo(source.file).size()) / 1048576.0, seconds, double(ended.peakKilobytes) / 1024.0,
            outcome.trimmed().constData());
        std::fflush(stdout);
    }
    return 0;
}
