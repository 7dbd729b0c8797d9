// Reads 10,000 rows from each binary table format the import offers and prints rows per second
// and the reading process's peak memory beside the size of the file read.
//
// The sources are made from the fixtures under tests/data/transfer/: the dBase and Paradox
// tables by repeating their records (memo files kept), the Lotus worksheet record by record,
// the .xls workbook by the spreadsheet program's converter when it is installed. An Access
// database is measured when PELLWICK_BENCH_MDB names one. Each format is read in a process of
// its own, so that one reader's peak does not hide another's.

#include "SourceReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int Rows = 10000;

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(PELLWICK_TEST_DATA "/transfer/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The office suite's dBase table with its three records repeated; the memo file is kept, so
// every record still points at a real memo.
bool makeDbf(const QString &folder)
{
    const QByteArray source = fixture("partners-libreoffice.dbf");
    const int headerSize = qFromLittleEndian<quint16>(source.constData() + 8);
    const int recordSize = qFromLittleEndian<quint16>(source.constData() + 10);
    QByteArray table = source.left(headerSize);
    qToLittleEndian<quint32>(Rows, table.data() + 4);
    for (int i = 0; i < Rows; ++i)
        table += source.mid(headerSize + (i % 3) * recordSize, recordSize);
    table += '\x1A';
    return save(folder + QStringLiteral("/bench.dbf"), table)
        && save(folder + QStringLiteral("/bench.dbt"), fixture("partners-libreoffice.dbt"));
}

// The Paradox table with its three records repeated over as many data blocks as they need.
bool makeParadox(const QString &folder)
{
    const QByteArray source = fixture("partners-pxlib.db");
    const int recordSize = qFromLittleEndian<quint16>(source.constData());
    const int headerSize = qFromLittleEndian<quint16>(source.constData() + 2);
    const int blockSize = static_cast<uchar>(source[5]) * 1024;
    const int perBlock = (blockSize - 6) / recordSize;
    const int blocks = (Rows + perBlock - 1) / perBlock;
    QByteArray table = source.left(headerSize);
    qToLittleEndian<quint32>(Rows, table.data() + 0x06);
    qToLittleEndian<quint16>(quint16(blocks), table.data() + 0x0A);
    qToLittleEndian<quint16>(quint16(blocks), table.data() + 0x0C);
    qToLittleEndian<quint16>(1, table.data() + 0x0E);
    qToLittleEndian<quint16>(quint16(blocks), table.data() + 0x10);
    qToLittleEndian<quint16>(quint16(blocks), table.data() + 0x3A);
    int written = 0;
    for (int block = 1; block <= blocks; ++block) {
        const int count = qMin(perBlock, Rows - written);
        QByteArray data(blockSize, '\0');
        qToLittleEndian<quint16>(quint16(block == blocks ? 0 : block + 1), data.data());
        qToLittleEndian<quint16>(quint16(block - 1), data.data() + 2);
        qToLittleEndian<qint16>(qint16((count - 1) * recordSize), data.data() + 4);
        for (int i = 0; i < count; ++i, ++written)
            data.replace(
                6 + i * recordSize, recordSize, source.mid(headerSize + 6 + (written % 3) * recordSize, recordSize));
        table += data;
    }
    return save(folder + QStringLiteral("/bench.db"), table)
        && save(folder + QStringLiteral("/bench.mb"), fixture("partners-pxlib.mb"));
}

QByteArray lotusRecord(quint16 opcode, const QByteArray &payload)
{
    QByteArray record(4, '\0');
    qToLittleEndian<quint16>(opcode, record.data());
    qToLittleEndian<quint16>(quint16(payload.size()), record.data() + 2);
    return record + payload;
}

QByteArray lotusCell(quint8 format, int column, int row)
{
    QByteArray head(5, '\0');
    head[0] = char(format);
    qToLittleEndian<quint16>(quint16(column), head.data() + 1);
    qToLittleEndian<quint16>(quint16(row), head.data() + 3);
    return head;
}

// A 1-2-3 release 2 worksheet: a title row, then rows of a name, an address, a date, a number
// and a note.
bool makeWk1(const QString &folder)
{
    QByteArray sheet = lotusRecord(0x00, QByteArray("\x06\x04", 2));
    QByteArray range(8, '\0');
    qToLittleEndian<quint16>(4, range.data() + 4);
    qToLittleEndian<quint16>(Rows, range.data() + 6);
    sheet += lotusRecord(0x06, range);
    auto label = [&](int column, int row, const QByteArray &text) {
        sheet += lotusRecord(0x0F, lotusCell(0xFF, column, row) + '\'' + text + '\0');
    };
    auto number = [&](int column, int row, double value, quint8 format) {
        QByteArray bytes(8, '\0');
        qToLittleEndian<double>(value, bytes.data());
        sheet += lotusRecord(0x0E, lotusCell(format, column, row) + bytes);
    };
    const char *titles[] = {"Name", "URL", "Added", "Visits", "Notes"};
    for (int column = 0; column < 5; ++column)
        label(column, 0, titles[column]);
    for (int row = 1; row <= Rows; ++row) {
        label(0, row, "Caf\xE9 M\xFCller " + QByteArray::number(row));
        label(1, row, "partner" + QByteArray::number(row) + ".example/links.htm");
        number(2, row, 45358 + row % 365, 0xF2);
        number(3, row, row * 0.5, 0x82);
        label(4, row,
            "Le caf\xE9 \x93M\xFCller\x94 \xFC"
            "ber alles, links checked monthly");
    }
    sheet += lotusRecord(0x01, {});
    return save(folder + QStringLiteral("/bench.wk1"), sheet);
}

// The same rows as a CSV file, converted by the spreadsheet program when it is installed.
bool makeXls(const QString &folder, QString &why)
{
    const QString converter = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (converter.isEmpty()) {
        why = QStringLiteral("ssconvert is not installed");
        return false;
    }
    QByteArray csv = "Name,URL,Added,Visits,Notes\n";
    for (int row = 1; row <= Rows; ++row)
        csv += "Caf\xC3\xA9 M\xC3\xBCller " + QByteArray::number(row) + ",partner" + QByteArray::number(row)
            + ".example/links.htm,2024-03-" + QByteArray::number(1 + row % 28).rightJustified(2, '0') + ","
            + QByteArray::number(row * 0.5)
            + ",Le caf\xC3\xA9 \xE2\x80\x9CM\xC3\xBCller\xE2\x80\x9D links checked monthly\n";
    if (!save(folder + QStringLiteral("/bench.csv"), csv))
        return false;
    QProcess process;
    process.start(converter,
        {QStringLiteral("-T"), QStringLiteral("Gnumeric_Excel:excel_biff8"), folder + QStringLiteral("/bench.csv"),
            folder + QStringLiteral("/bench.xls")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        why = QStringLiteral("ssconvert failed");
        return false;
    }
    return true;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child's part: read every row and print one line of figures.
int readAndReport(const QString &formatName, const QString &path)
{
    const TransferFormat format = formatName == QLatin1String("dBase") ? TransferFormat::DBase
        : formatName == QLatin1String("Paradox")                       ? TransferFormat::Paradox
        : formatName == QLatin1String("xls")                           ? TransferFormat::XLS
        : formatName == QLatin1String("Lotus")                         ? TransferFormat::WKS
                                                                       : TransferFormat::Access;
    const long before = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    auto reader = makeSourceReader(format, path);
    SourceOptions options;
    options.fileName = path;
    if (!reader->open(options)) {
        std::printf("%-8s failed: %s\n", qPrintable(formatName), qPrintable(reader->error().message));
        return 1;
    }
    QStringList row;
    qint64 rows = 0;
    qint64 characters = 0;
    while (reader->readRow(row)) {
        ++rows;
        for (const QString &value : row)
            characters += value.size();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (reader->error()) {
        std::printf("%-8s failed: %s\n", qPrintable(formatName), qPrintable(reader->error().message));
        return 1;
    }
    const long peak = peakKilobytes();
    std::printf("%-8s %7lld rows %10.0f rows/s  file %7lld KB  peak %7ld KB (%+ld KB while reading)  %lld characters\n",
        qPrintable(formatName), rows, rows / seconds, QFileInfo(path).size() / 1024, peak, peak - before, characters);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--read") == 0)
        return readAndReport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QTemporaryDir dir;
    const QString folder = dir.path();
    QList<QPair<QString, QString>> sources;
    if (makeDbf(folder))
        sources.append({QStringLiteral("dBase"), folder + QStringLiteral("/bench.dbf")});
    if (makeParadox(folder))
        sources.append({QStringLiteral("Paradox"), folder + QStringLiteral("/bench.db")});
    if (makeWk1(folder))
        sources.append({QStringLiteral("Lotus"), folder + QStringLiteral("/bench.wk1")});
    QString why;
    if (makeXls(folder, why))
        sources.append({QStringLiteral("xls"), folder + QStringLiteral("/bench.xls")});
    else
        std::printf("xls      skipped: %s\n", qPrintable(why));
    const QString mdb = qEnvironmentVariable("PELLWICK_BENCH_MDB");
    if (!mdb.isEmpty())
        sources.append({QStringLiteral("Access"), mdb});
    else
        std::printf("Access   skipped: PELLWICK_BENCH_MDB names no database\n");
    std::fflush(stdout);

    int failures = 0;
    for (const auto &[format, path] : sources) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), format, path});
        child.waitForFinished(-1);
        failures += child.exitCode() != 0;
    }
    return failures == 0 ? 0 : 1;
}
