/*
 * Runs exports onto a 64 KiB tmpfs mounted inside a temporary folder, so that writing runs out of
 * space for real. Two data-driven tests share that mount. One puts the target itself on it. The
 * other points TMPDIR at it so only the working files of the XLS and SPSS writers land there.
 * After each writer is destroyed, both the target folder and the small disk must be empty, and the
 * message must carry the system's text for ENOSPC. cleanup clears the disk between rows, so that a
 * leftover from one case cannot make the next fail early.
 */
#include "formats/StagedFile.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace WriterFixtures;

Q_DECLARE_METATYPE(TransferFormat)

namespace {

QList<QVariantList> manyRows(int count)
{
    QList<QVariantList> rows;
    // 34 characters repeated 8 times give 272 characters of notes per row. 4000 rows carry about
    // 1,088,000 characters, far beyond 64 KiB.
    const QString notes = QStringLiteral("Notes that fill the disk quickly. ").repeated(8);
    for (int i = 0; i < count; ++i)
        rows << siteRow(QStringLiteral("Partner %1").arg(i, 6, 10, QLatin1Char('0')), notes);
    return rows;
}

QString diskFullReason()
{
    // strerror's text in the local encoding, for example "No space left on device". The writer's
    // message must contain it.
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// TMPDIR pointed elsewhere for as long as the object lives.
class TemporaryFolder
{
public:
    explicit TemporaryFolder(const QString &path) :
        m_saved(qgetenv("TMPDIR")),
        m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TemporaryFolder()
    {
        if (m_had)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_saved;
    bool m_had;
};

} // namespace

// Exports onto a disk that fills up: a small file system of its own, mounted for the test (which
// needs the right to mount; without it the cases are skipped). The message must give the
// system's reason, and nothing may be left on the disk.
class WriterFullDiskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void targetOnAFullDisk_data();
    void targetOnAFullDisk();
    void temporaryFilesOnAFullDisk_data();
    void temporaryFilesOnAFullDisk();

private:
    QTemporaryDir m_dir;
    QString m_full;
    bool m_mounted = false;
};

void WriterFullDiskTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_full = m_dir.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(m_full));
    // Mounting needs the right to mount. Without it m_mounted stays false, and each case skips
    // after its data row is set up.
    m_mounted
        = ::mount("tmpfs", QFile::encodeName(m_full).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700")
        == 0;
    if (!m_mounted)
        qInfo("cannot mount a small file system here (%s)", std::strerror(errno));
}

void WriterFullDiskTest::cleanupTestCase()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_full).constData(), MNT_DETACH);
}

void WriterFullDiskTest::cleanup()
{
    if (!m_mounted)
        return;
    QDir full(m_full);
    // Only plain files at the top level are removed.
    for (const QString &name : full.entryList(QDir::Files | QDir::Hidden | QDir::System))
        full.remove(name);
}

void WriterFullDiskTest::targetOnAFullDisk_data()
{
    QTest::addColumn<TransferFormat>("format");
    using F = TransferFormat;
    for (F format : {F::DBase, F::Paradox, F::XLS, F::Excel, F::SPSS, F::WKS, F::Quattro, F::Text, F::HTML, F::SYLK,
             F::DIF, F::SQL, F::XML}) {
        QTest::newRow(qPrintable(TransferFormats::title(format))) << format;
    }
}

void WriterFullDiskTest::targetOnAFullDisk()
{
    QFETCH(TransferFormat, format);
    if (!m_mounted)
        QSKIP("mounting a small file system is not permitted here");
    const QString path = QDir(m_full).filePath(QStringLiteral("sites.") + TransferFormats::exportExtension(format));
    auto writer = makeTargetWriter(format);
    QVERIFY(writer);
    const bool ok = runExport(*writer, siteOptions(path),
        manyRows(format == TransferFormat::WKS || format == TransferFormat::Quattro ? 2000 : 4000));
    QVERIFY(!ok);
    QVERIFY2(writer->error().message.contains(diskFullReason()), qPrintable(writer->error().message));
    // The writer is destroyed before the listing, so files it removes on destruction are gone when
    // the folder is checked.
    writer.reset();
    QCOMPARE(QDir(m_full).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

void WriterFullDiskTest::temporaryFilesOnAFullDisk_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::newRow("Excel spreadsheet") << TransferFormat::XLS;
    QTest::newRow("SPSS") << TransferFormat::SPSS;
}

void WriterFullDiskTest::temporaryFilesOnAFullDisk()
{
    QFETCH(TransferFormat, format);
    if (!m_mounted)
        QSKIP("mounting a small file system is not permitted here");
    // The target folder is made before TMPDIR changes, so it lies on the ordinary temporary disk.
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("sites.") + TransferFormats::exportExtension(format));
    auto writer = makeTargetWriter(format);
    bool ok = true;
    {
        // While this lives, temporary files go to the small disk. It is restored before the
        // checks.
        const TemporaryFolder temporary(m_full);
        ok = runExport(*writer, siteOptions(path), manyRows(4000));
    }
    QVERIFY(!ok);
    QVERIFY2(writer->error().message.contains(diskFullReason()), qPrintable(writer->error().message));
    writer.reset();
    // Neither the target folder nor the small disk may keep a partial target or a working file.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QCOMPARE(QDir(m_full).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

PELLWICK_TEST_GUILESS_MAIN(WriterFullDiskTest)
#include "tst_writerfulldisk.moc"
