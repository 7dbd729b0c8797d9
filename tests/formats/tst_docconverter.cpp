#include "formats/DocConverter.h"
#include "formats/TargetWriter.h"
#include "harness/TestMain.h"
#include "support/StandInOffice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The office suite's conversions, with a stand-in launcher whose worker outlives it: a time-out
// and a cancel must leave no process of it behind, nor its profile folder, for a .doc read by the
// import and a .doc written by the export alike.
class TestDocConverter : public QObject
{
    Q_OBJECT

private:
    static QString data(const QString &name)
    {
        return QDir(QStringLiteral(PELLWICK_TEST_DATA)).filePath(QStringLiteral("transfer/") + name);
    }

    // Converts the fixture .doc as the import does; the error it gave.
    static FormatError importDoc(const QTemporaryDir &work, QString *docx = nullptr)
    {
        FormatError error;
        const QString converted
            = DocConverter::convertToDocx(data(QStringLiteral("partners-libreoffice.doc")), work, error);
        if (docx)
            *docx = converted;
        return error;
    }

    // Writes one row to `target` (a .doc) as the export does; the error it gave.
    static FormatError exportDoc(const QString &target)
    {
        std::unique_ptr<TargetWriter> writer = makeTargetWriter(TransferFormat::Word);
        TargetOptions options;
        options.fileName = target;
        options.columns = {{QStringLiteral("Name"), QStringLiteral("Name"), ExportColumn::Kind::Text, 32}};
        const bool ok = writer->begin(options) && writer->writeRow({QStringLiteral("Alpha")}) && writer->finish();
        return ok ? FormatError() : writer->error();
    }

private slots:
    void cleanup() { DocConverter::setTimeLimitForTesting(0); }

    // Cancelled once the worker runs, or timed out: the whole group goes, and fast.
    void stoppedConversionLeavesNoProcess_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("kind");

        QTest::newRow("import, cancelled") << false << true << int(FormatError::Kind::Cancelled);
        QTest::newRow("import, timed out") << false << false << int(FormatError::Kind::Malformed);
        QTest::newRow("export, cancelled") << true << true << int(FormatError::Kind::Cancelled);
        QTest::newRow("export, timed out") << true << false << int(FormatError::Kind::WriteFailed);
    }

    void stoppedConversionLeavesNoProcess()
    {
        QFETCH(bool, exporting);
        QFETCH(bool, cancel);
        QFETCH(int, kind);

        StandInOffice office(StandInOffice::Mode::Hang);
        QTemporaryDir work;
        QTemporaryDir target;
        const QString doc = target.filePath(QStringLiteral("sites.doc"));
        if (!cancel)
            DocConverter::setTimeLimitForTesting(1500);
        // The window's events keep flowing while it converts.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        bool workerSeen = false;
        const DocConverter::Watch watch([&] {
            // Cancelled once the launcher and the worker it started both run, and the window's
            // timer has fired a few times meanwhile: on a fast machine both run within a tick.
            workerSeen = workerSeen || office.processes().size() >= 2;
            return !(cancel && workerSeen && ticks >= 5);
        });
        QElapsedTimer clock;
        clock.start();
        const FormatError error = exporting ? exportDoc(doc) : importDoc(work);
        const qint64 took = clock.elapsed();

        QCOMPARE(int(error.kind), kind);
        if (!cancel) {
            QVERIFY2(took >= 1500, qPrintable(QString::number(took)));
            QVERIFY2(error.message.contains(QStringLiteral(" 1 second")), qPrintable(error.message));
        } else {
            QVERIFY(workerSeen);
        }
        QVERIFY2(took < 15000, qPrintable(QString::number(took)));
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QTRY_COMPARE_WITH_TIMEOUT(office.processes(), QList<int>(), 5000);
        if (exporting) {
            // Neither the target nor a staged file of it is left.
            QCOMPARE(
                QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        } else {
            QVERIFY(!QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("profile"))));
        }
    }

    // A conversion that finishes takes the worker its launcher left running with it, and the
    // profile folder.
    void finishedConversionLeavesNoProcess()
    {
        StandInOffice office(StandInOffice::Mode::Convert, data(QStringLiteral("partners-libreoffice.docx")));
        QTemporaryDir work;
        QString docx;
        const FormatError error = importDoc(work, &docx);
        QVERIFY2(!error, qPrintable(error.message));
        QCOMPARE(QFileInfo(docx).size(), QFileInfo(data(QStringLiteral("partners-libreoffice.docx"))).size());
        QVERIFY(!QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("profile"))));
        QTRY_COMPARE_WITH_TIMEOUT(office.processes(), QList<int>(), 5000);

        QTemporaryDir target;
        const QString doc = target.filePath(QStringLiteral("sites.doc"));
        const FormatError written = exportDoc(doc);
        QVERIFY2(!written, qPrintable(written.message));
        QVERIFY(QFileInfo(doc).isFile());
        QTRY_COMPARE_WITH_TIMEOUT(office.processes(), QList<int>(), 5000);
    }

    // A launcher that cannot be started is told apart, and its profile folder goes all the same.
    void launcherThatCannotStart()
    {
        QTemporaryDir bin;
        const QString program = QDir(bin.path()).filePath(QStringLiteral("soffice"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program");
        file.close(); // not executable
        const QString profile = QDir(bin.path()).filePath(QStringLiteral("profile"));
        QVERIFY(QDir().mkpath(profile));
        const DocConverter::OfficeRun run = DocConverter::runOffice(program, {}, profile, 5000);
        QCOMPARE(run.outcome, DocConverter::OfficeRun::Outcome::NotStarted);
        QVERIFY(!QFileInfo::exists(profile));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestDocConverter)
#include "tst_docconverter.moc"
