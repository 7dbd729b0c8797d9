/*
 * Checks how the single-stream writers behave when writing fails or is abandoned. writerOn builds
 * a writer straight on a FailingDevice to simulate a full device. FileSizeLimit makes a real file
 * stop growing partway through. The other tests go through makeTargetWriter and runExport onto a
 * temporary folder. Each check covers the error kind, that the message names the path and the
 * reason, that no staged file is left, that an older file stays byte for byte, and the permission
 * bits of new and replaced files. Every data-driven case takes its rows from formats(), which
 * lists fileFormats().
 */
#include "formats/DifWriter.h"
#include "formats/HtmlWriter.h"
#include "formats/LdifWriter.h"
#include "formats/PdfWriter.h"
#include "formats/RtfWriter.h"
#include "formats/SqlWriter.h"
#include "formats/SylkWriter.h"
#include "formats/TextWriter.h"
#include "formats/XmlWriter.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace WriterFixtures;

Q_DECLARE_METATYPE(TransferFormat)

namespace {

// For any format outside fileFormats() this returns nullptr. Callers pass only the formats from
// that list.
std::unique_ptr<TargetWriter> writerOn(TransferFormat format, QIODevice *device)
{
    switch (format) {
    case TransferFormat::Text:
        return std::make_unique<TextWriter>(device);
    case TransferFormat::HTML:
        return std::make_unique<HtmlWriter>(device);
    case TransferFormat::SYLK:
        return std::make_unique<SylkWriter>(device);
    case TransferFormat::DIF:
        return std::make_unique<DifWriter>(device);
    case TransferFormat::SQL:
        return std::make_unique<SqlWriter>(device);
    case TransferFormat::XML:
        return std::make_unique<XmlWriter>(device);
    case TransferFormat::RTF:
        return std::make_unique<RtfWriter>(device);
    case TransferFormat::PDF:
        return std::make_unique<PdfWriter>(device);
    case TransferFormat::LDIF:
        return std::make_unique<LdifWriter>(device);
    default:
        return nullptr;
    }
}

QList<TransferFormat> fileFormats()
{
    using F = TransferFormat;
    // The nine formats whose writers take a QIODevice directly. The same list feeds formats() and
    // everyExportFormatHasAWriter.
    return {F::Text, F::HTML, F::SYLK, F::DIF, F::SQL, F::XML, F::RTF, F::PDF, F::LDIF};
}

QList<QVariantList> manyRows(int count)
{
    QList<QVariantList> rows;
    for (int i = 0; i < count; ++i)
        rows << siteRow(
            QStringLiteral("Partner %1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("Notes of partner %1").arg(i));
    return rows;
}

QStringList filesIn(const QString &dir)
{
    // Hidden and system entries are listed too, so a staged file with a leading dot still counts
    // as left behind. QDir sorts the list by name by default, which
    // tableFailingMidWriteKeepsTheOldFiles relies on.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Lowers the largest file this process may write, so that a real file on a real disk fails in
// the middle as a full disk would (with SIGXFSZ ignored, write() answers EFBIG).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The saved limits are what the destructor puts back.
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // SIGXFSZ's default action ends the process. With it ignored, a write past the limit
        // returns EFBIG instead, and the writer sees an ordinary failed write.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise
        // the soft limit again.
        lowered.rlim_cur = bytes;
        // When setrlimit fails, ok() is false and the test stops before running an export with no
        // limit in force.
        m_ok = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit and the handler go back in the reverse order they were changed. The tests
        // scope the object in a block, so later file checks run without the limit.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

class WriterFailuresTest : public QObject
{
    Q_OBJECT

private slots:
    // Clipboard is checked here as well, although it is not one of the file formats.
    void everyExportFormatHasAWriter();
    void emptyExportIsComplete_data() { formats(); }
    void emptyExportIsComplete();
    void deviceFailingMidWrite_data() { formats(); }
    void deviceFailingMidWrite();
    void fileFailingMidWriteLeavesNothing_data() { formats(); }
    void fileFailingMidWriteLeavesNothing();
    void failedExportKeepsTheOldFile_data() { formats(); }
    void failedExportKeepsTheOldFile();
    void tableFailingMidWriteKeepsTheOldFiles_data();
    void tableFailingMidWriteKeepsTheOldFiles();
    void missingFolder_data() { formats(); }
    void missingFolder();
    void readOnlyFolder_data() { formats(); }
    void readOnlyFolder();
    void droppedBeforeFinishLeavesNothing_data() { formats(); }
    void droppedBeforeFinishLeavesNothing();
    void finishedExportReplacesTheTarget_data() { formats(); }
    void finishedExportReplacesTheTarget();

private:
    void formats()
    {
        QTest::addColumn<TransferFormat>("format");
        for (const TransferFormat format : fileFormats())
            QTest::newRow(qPrintable(TransferFormats::title(format))) << format;
    }
};

void WriterFailuresTest::everyExportFormatHasAWriter()
{
    for (const TransferFormat format : fileFormats())
        QVERIFY2(makeTargetWriter(format), qPrintable(TransferFormats::title(format)));
    // Clipboard is outside fileFormats(), so it is checked on its own.
    QVERIFY(makeTargetWriter(TransferFormat::Clipboard));
}

void WriterFailuresTest::emptyExportIsComplete()
{
    QFETCH(TransferFormat, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.") + TransferFormats::exportExtension(format));
    auto writer = makeTargetWriter(format);
    QVERIFY(runExport(*writer, siteOptions(path), {}));
    // Exactly one file, named like the target, shows the staged file was renamed and not left
    // beside it.
    QCOMPARE(filesIn(dir.path()), QStringList{QFileInfo(path).fileName()});
    // A new file is readable as any other new file of the user's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat written = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &written), 0);
    // With a umask of 022 the expected mode is 0666 & ~022 = 0644.
    QCOMPARE(written.st_mode & 0777, 0666 & ~mask);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Even with no rows the file is not empty, and in most formats it carries the column titles.
    QVERIFY(!bytes.isEmpty());
    // Every format but LDIF and PDF (checked by its own test) holds the titles as they are.
    if (format != TransferFormat::LDIF && format != TransferFormat::PDF)
        QVERIFY2(bytes.contains("Contact Email"), bytes.left(400).constData());
}

void WriterFailuresTest::deviceFailingMidWrite()
{
    QFETCH(TransferFormat, format);
    FailingDevice device(3000);
    auto writer = writerOn(format, &device);
    // The path only goes into the messages. The writer writes to the FailingDevice, yet the error
    // must still name "sites.out".
    bool ok = writer->begin(siteOptions(QStringLiteral("/some/where/sites.out")));
    for (const QVariantList &row : manyRows(2000)) {
        // Stops at the first failed row. finish is called only when every row went through, so the
        // first failure is the one reported.
        if (!ok)
            break;
        ok = writer->writeRow(row);
    }
    if (ok)
        ok = writer->finish();
    QVERIFY(!ok);
    QCOMPARE(writer->error().kind, FormatError::Kind::WriteFailed);
    QVERIFY2(writer->error().message.contains(QStringLiteral("device full")), qPrintable(writer->error().message));
    QVERIFY2(writer->error().message.contains(QStringLiteral("sites.out")), qPrintable(writer->error().message));
    // The writer must not have pushed more than the 3000 bytes the device took before failing.
    QVERIFY(device.written.size() <= 3000);
    // Nothing more is accepted once the target failed.
    QVERIFY(!writer->writeRow(siteRow(QStringLiteral("late"))));
    QVERIFY(!writer->finish());
}

void WriterFailuresTest::fileFailingMidWriteLeavesNothing()
{
    QFETCH(TransferFormat, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.") + TransferFormats::exportExtension(format));
    auto writer = makeTargetWriter(format);
    bool ok = false;
    {
        // 3000 rows whose names alone come to 42,000 characters go well past the 20,000-byte
        // limit.
        const FileSizeLimit limit(20000);
        QVERIFY(limit.ok());
        ok = runExport(*writer, siteOptions(path), manyRows(3000));
    }
    QVERIFY(!ok);
    QCOMPARE(writer->error().kind, FormatError::Kind::WriteFailed);
    // The message must name the target path, not the staged file that actually hit the limit.
    QVERIFY2(writer->error().message.contains(QDir::toNativeSeparators(path)), qPrintable(writer->error().message));
    QCOMPARE(filesIn(dir.path()), QStringList());
}

void WriterFailuresTest::failedExportKeepsTheOldFile()
{
    QFETCH(TransferFormat, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.") + TransferFormats::exportExtension(format));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The block closes the file, so its content is on disk before the export starts.
        old.write("the previous export\n");
    }
    auto writer = makeTargetWriter(format);
    {
        const FileSizeLimit limit(20000);
        QVERIFY(limit.ok());
        QVERIFY(!runExport(*writer, siteOptions(path), manyRows(3000)));
    }
    // Only the old file is listed, so no staged file was left beside it.
    QCOMPARE(filesIn(dir.path()), QStringList{QFileInfo(path).fileName()});
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the previous export\n"));
}

// The table formats that keep their memos in a second file: a disk that fills up in the middle
// leaves neither file half written, and an earlier export's pair as it was.
void WriterFailuresTest::tableFailingMidWriteKeepsTheOldFiles_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::addColumn<QString>("memoExtension");
    QTest::newRow("Paradox table") << TransferFormat::Paradox << QStringLiteral("mb");
    QTest::newRow("dBase table") << TransferFormat::DBase << QStringLiteral("dbt");
}

void WriterFailuresTest::tableFailingMidWriteKeepsTheOldFiles()
{
    QFETCH(TransferFormat, format);
    QFETCH(QString, memoExtension);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.") + TransferFormats::exportExtension(format));
    const QString memoPath = dir.filePath(QStringLiteral("sites.") + memoExtension);
    // Both the table and its memo file get old content, so the test can show that neither is
    // replaced.
    for (const QString &old : {path, memoPath}) {
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the previous export\n");
    }
    // Every other site has notes long enough for the memo file.
    QList<QVariantList> rows = manyRows(3000);
    // Each even-numbered row's notes are repeated 20 times: row 0's "Notes of partner 0" (18
    // characters) becomes 360 characters.
    for (qsizetype i = 0; i < rows.size(); i += 2)
        rows[i][10] = rows[i][10].toString().repeated(20);
    auto writer = makeTargetWriter(format);
    bool ok = true;
    {
        const FileSizeLimit limit(20000);
        QVERIFY(limit.ok());
        ok = runExport(*writer, siteOptions(path), rows);
    }
    QVERIFY(!ok);
    QCOMPARE(writer->error().kind, FormatError::Kind::WriteFailed);
    const QString message = writer->error().message;
    // Either file may be the one to hit the limit first, so the message may start with either
    // path.
    QVERIFY2(message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": "))
            || message.startsWith(QDir::toNativeSeparators(memoPath) + QStringLiteral(": ")),
        qPrintable(message));
    QStringList expected{QFileInfo(path).fileName(), QFileInfo(memoPath).fileName()};
    expected.sort();
    // Both old files stay, with no staged file beside them.
    QCOMPARE(filesIn(dir.path()), expected);
    for (const QString &old : {path, memoPath}) {
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the previous export\n"));
    }
}

void WriterFailuresTest::missingFolder()
{
    QFETCH(TransferFormat, format);
    QTemporaryDir dir;
    // The folder in the path does not exist, so begin must fail without creating it.
    const QString path = dir.filePath(QStringLiteral("no such folder/sites.out"));
    auto writer = makeTargetWriter(format);
    // begin fails straight away, without rows ever being written.
    QVERIFY(!writer->begin(siteOptions(path)));
    QCOMPARE(writer->error().kind, FormatError::Kind::CannotOpen);
    QVERIFY2(writer->error().message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
        qPrintable(writer->error().message));
    // After a failed begin, writing a row and finishing both keep failing.
    QVERIFY(!writer->writeRow(siteRow(QStringLiteral("x"))));
    QVERIFY(!writer->finish());
    QCOMPARE(filesIn(dir.path()), QStringList());
}

void WriterFailuresTest::readOnlyFolder()
{
    QFETCH(TransferFormat, format);
    QTemporaryDir dir;
    // Folder permissions do not stop root; the immutable attribute does.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // With the immutable attribute set, even root's create fails. If chattr is missing or
        // refuses, the case is skipped.
        const ToolRun run = runTool(QStringLiteral("chattr"), {QStringLiteral("+i"), dir.path()});
        if (!run.found || run.exitCode != 0)
            QSKIP("running as root, and chattr cannot make the folder read-only here");
    } else {
        // The owner keeps read and search rights but loses write, so creating a file fails.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QString path = dir.filePath(QStringLiteral("sites.out"));
    auto writer = makeTargetWriter(format);
    const bool ok = writer->begin(siteOptions(path));
    // Permissions are restored before the first check can return early. Otherwise the folder stays
    // read-only or immutable and QTemporaryDir cannot remove it.
    if (asRoot)
        runTool(QStringLiteral("chattr"), {QStringLiteral("-i"), dir.path()});
    else
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!ok);
    QCOMPARE(writer->error().kind, FormatError::Kind::CannotOpen);
    const QString message = writer->error().message;
    QVERIFY2(message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": cannot be created in its folder (")),
        qPrintable(message));
    // The immutable case gives "Operation not permitted" and the permission case gives "Permission
    // denied". "ermission" matches either capital.
    QVERIFY2(message.contains(QStringLiteral("not permitted")) || message.contains(QStringLiteral("ermission denied")),
        qPrintable(message));
    QCOMPARE(filesIn(dir.path()), QStringList());
}

void WriterFailuresTest::droppedBeforeFinishLeavesNothing()
{
    QFETCH(TransferFormat, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.out"));
    {
        // The writer is destroyed at the end of the block without finish being called.
        auto writer = makeTargetWriter(format);
        QVERIFY(writer->begin(siteOptions(path)));
        for (const QVariantList &row : manyRows(50))
            QVERIFY(writer->writeRow(row));
        // While rows are being written, only the staged file exists and the target name is still
        // unused.
        QCOMPARE(filesIn(dir.path()).size(), 1); // the staged file, under another name
        QVERIFY(!QFile::exists(path));
    }
    // Destroying the writer unfinished removes the staged file.
    QCOMPARE(filesIn(dir.path()), QStringList());
}

void WriterFailuresTest::finishedExportReplacesTheTarget()
{
    QFETCH(TransferFormat, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.out"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous export\n");
    }
    // A mode different from the usual 0644, so keeping it cannot come from the umask by chance.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    auto writer = makeTargetWriter(format);
    QVERIFY(runExport(*writer, siteOptions(path), manyRows(10)));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("sites.out")});
    // The replaced file's permissions stay.
    struct stat written = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &written), 0);
    // The replaced file keeps 0640, not the mode a new file would get.
    QCOMPARE(written.st_mode & 0777, mode_t(0640));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The content must have been replaced, not appended to or kept.
    QVERIFY(!file.readAll().startsWith("the previous export"));
}

PELLWICK_TEST_MAIN(WriterFailuresTest)
#include "tst_writerfailures.moc"
