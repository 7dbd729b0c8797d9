#include "formats/StagedFile.h"
#include "harness/TestMain.h"

#include "WriterFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using namespace WriterFixtures;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// Sets the process's umask for as long as it lives.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) { }
    ~UmaskScope() { ::umask(m_previous); }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    mode_t m_previous;
};

bool writeStaged(StagedFile &staged, const QByteArray &contents)
{
    QFile file(staged.stagingPath());
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.flush();
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool makeFile(const QString &path, mode_t mode, qint64 ageSeconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("left over") != 9)
        return false;
    file.close();
    const QByteArray name = QFile::encodeName(path);
    const time_t when = time_t(QDateTime::currentSecsSinceEpoch() - ageSeconds);
    const utimbuf times{when, when};
    return ::chmod(name.constData(), mode) == 0 && ::utime(name.constData(), &times) == 0;
}

QStringList filesIn(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// A staged file that a killed export left behind is removed at the next export into its folder;
// nothing else is.
class StagedFileTest : public QObject
{
    Q_OBJECT

private slots:
    void abandonedFilesGoAtTheNextExport();
    void namesThatPrepareGivesAreRecognised();
    void finishedFileTakesANewFilesMode_data();
    void finishedFileTakesANewFilesMode();
    void finishedFileKeepsTheModeOfTheFileItReplaces();
};

void StagedFileTest::abandonedFilesGoAtTheNextExport()
{
    QTemporaryDir dir;
    const auto at = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    constexpr qint64 Hour = 3600;
    // Left by earlier runs: the table and memo of a dBase export, a text export.
    QVERIFY(makeFile(at(".sites.dbf.aB3dE9.part"), 0600, Hour));
    QVERIFY(makeFile(at(".sites.dbt.Zz09Xy.part"), 0600, Hour));
    QVERIFY(makeFile(at(".other export.txt.q1W2e3.part"), 0600, 30 * 24 * Hour));
    // Not ours, or not abandoned: each stays.
    QVERIFY(makeFile(at(".sites.dbf.aB3dE9.part.keep"), 0600, Hour)); // another name
    QVERIFY(makeFile(at("sites.dbf.aB3dE9.part"), 0600, Hour)); // not hidden
    QVERIFY(makeFile(at(".sites.dbf.short.part"), 0600, Hour)); // not six characters
    QVERIFY(makeFile(at(".sites.dbf.aB3dE9.part.x"), 0600, Hour));
    QVERIFY(makeFile(at(".download.abcdef.part"), 0644, Hour)); // readable by others
    QVERIFY(makeFile(at(".sites.xls.Qq11Ww.part"), 0600, -60)); // written after this run began
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".folder.abcdef.part")));
    QVERIFY(QFile::link(at("sites.dbf.aB3dE9.part"), at(".link.abcdef.part")));

    const QString target = at("sites.csv");
    auto writer = makeTargetWriter(TransferFormat::Text);
    QVERIFY(runExport(*writer, siteOptions(target), {siteRow(QStringLiteral("Alpha"))}));

    QCOMPARE(filesIn(dir.path()),
        (QStringList{".download.abcdef.part", ".folder.abcdef.part", ".link.abcdef.part", ".sites.dbf.aB3dE9.part.keep",
            ".sites.dbf.aB3dE9.part.x", ".sites.dbf.short.part", ".sites.xls.Qq11Ww.part", "sites.csv",
            "sites.dbf.aB3dE9.part"}));
}

void StagedFileTest::namesThatPrepareGivesAreRecognised()
{
    QTemporaryDir dir;
    // A file staged as an export stages it, then abandoned as a kill would leave it.
    QString abandoned;
    {
        StagedFile staged(dir.filePath(QStringLiteral("partners.db")));
        QVERIFY(staged.prepare());
        abandoned = staged.stagingPath();
        QVERIFY(QFile::copy(abandoned, abandoned + QStringLiteral(".copy")));
    }
    QVERIFY(QFile::rename(abandoned + QStringLiteral(".copy"), abandoned));
    QVERIFY(makeFile(abandoned, 0600, 3600));
    QCOMPARE(StagedFile::removeAbandoned(dir.path()), 1);
    QCOMPARE(filesIn(dir.path()), QStringList());
}

// While it is written the staged file is its owner's alone, whatever the umask; once finished, a
// new file has the mode any program's new file gets under the user's umask.
void StagedFileTest::finishedFileTakesANewFilesMode_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("finishedMode");
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("002") << 002 << 0664;
    QTest::newRow("077") << 077 << 0600;
    QTest::newRow("027") << 027 << 0640;
    QTest::newRow("000") << 000 << 0666;
}

void StagedFileTest::finishedFileTakesANewFilesMode()
{
    QFETCH(int, mask);
    QFETCH(int, finishedMode);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("sites.csv"));
    const UmaskScope maskScope{mode_t(mask)};
    StagedFile staged(target);
    QVERIFY2(staged.prepare(), qPrintable(staged.errorString()));
    QCOMPARE(modeOf(staged.stagingPath()), mode_t(0600));
    QVERIFY(writeStaged(staged, "Name\r\nAlpha\r\n"));
    QVERIFY2(staged.commit(), qPrintable(staged.errorString()));
    QCOMPARE(modeOf(target), mode_t(finishedMode));
    QCOMPARE(contentsOf(target), QByteArray("Name\r\nAlpha\r\n"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("sites.csv")});
}

// An export over an existing file leaves its permissions as they were, whatever the umask says.
void StagedFileTest::finishedFileKeepsTheModeOfTheFileItReplaces()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("sites.csv"));
    QVERIFY(makeFile(target, 0604, 0));
    const UmaskScope maskScope{077};
    StagedFile staged(target);
    QVERIFY2(staged.prepare(), qPrintable(staged.errorString()));
    QVERIFY(writeStaged(staged, "new"));
    QVERIFY2(staged.commit(), qPrintable(staged.errorString()));
    QCOMPARE(modeOf(target), mode_t(0604));
    QCOMPARE(contentsOf(target), QByteArray("new"));
}

PELLWICK_TEST_GUILESS_MAIN(StagedFileTest)
#include "tst_stagedfile.moc"
