// One import reader under libFuzzer: the input is written to a file of the format's usual name
// and read the way the import wizard reads it (open, titles, every row of the first table, then of
// the last one when the source holds several). Which reader is chosen at build time.

#include "formats/SourceReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// More rows than any preview or test needs; a reader that gives more is looping.
constexpr int RowLimit = 200000;

QTemporaryDir *workDir = nullptr;
QString inputFile;

SourceOptions optionsFor(const QString &table)
{
    SourceOptions options;
    options.fileName = inputFile;
    options.table = table;
#if defined(PELLWICK_FUZZ_FIXED_WIDTH)
    options.text.kind = TextLayout::Kind::FixedWidth;
    options.text.breaks = {4, 9, 20, 40};
    options.text.recordSeparator = TextLayout::RecordSeparator::Any;
#endif
#if defined(PELLWICK_FUZZ_DATABASE)
    options.connection.driver = QStringLiteral("QSQLITE");
    options.connection.database = inputFile;
#endif
    return options;
}

void readTable(const QString &table, QStringList *tables)
{
    const std::unique_ptr<SourceReader> reader = makeSourceReader(TransferFormat::PELLWICK_FUZZ_FORMAT, inputFile);
    if (!reader || !reader->open(optionsFor(table)))
        return;
    if (tables)
        *tables = reader->tableNames();
    (void)reader->columnTitles();
    QStringList values;
    for (int rows = 0; rows < RowLimit && reader->readRow(values); ++rows) { }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    workDir = new QTemporaryDir();
    inputFile = QDir(workDir->path()).filePath(QStringLiteral("input.") + QStringLiteral(PELLWICK_FUZZ_SUFFIX));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(inputFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QStringList tables;
    readTable(QString(), &tables);
    if (tables.size() > 1)
        readTable(tables.last(), nullptr);
    return 0;
}
