/*
 * Each test copies a sample transfer file, damages it and writes it under a fresh numbered name in
 * a temporary directory. Then readThrough opens and reads the file as an import would, and
 * acceptable judges the outcome. One fixture list, built by addRows, drives the three data-driven
 * tests. A separate .doc case runs only when a converter program is found.
 */
#include "formats/DocConverter.h"
#include "harness/TestMain.h"

#include "ReadAll.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// Every file reader against files cut short, emptied, replaced by junk or damaged here and
// there: each either reads to an end or fails with a message naming the file, never crashes
// and never hangs.
class TestDamagedSources : public QObject
{
    Q_OBJECT

private:
    // Holds every damaged file; QTemporaryDir removes it with its contents when the test object
    // goes.
    QTemporaryDir m_dir;
    // Counts files written so each gets its own name, for example damaged1.csv, then damaged2.csv.
    int m_files = 0;

    static QByteArray fixture(const QString &name)
    {
        QFile file(QDir(QStringLiteral(PELLWICK_TEST_DATA "/transfer")).filePath(name));
        // A missing fixture stops the whole run, since every test works from its bytes.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing fixture");
        return file.readAll();
    }

    QString write(const QByteArray &bytes, const QString &suffix)
    {
        const QString path = m_dir.filePath(QStringLiteral("damaged%1.%2").arg(++m_files).arg(suffix));
        QFile file(path);
        // A short write would leave a different file than the one meant, so it is fatal as well.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }

    struct Outcome
    {
        bool ended = false; // the reader stopped giving rows by itself
        bool failed = false; // it reported a failure
        QString message;
    };

    // Opens and reads the file as the import would.
    static Outcome readThrough(TransferFormat format, const QString &path)
    {
        SourceOptions options;
        options.fileName = path;
        // CSV fixtures are read with a semicolon delimiter.
        if (path.endsWith(QLatin1String(".csv")))
            options.text.delimiter = QLatin1Char(';');
        Outcome outcome;
        const std::unique_ptr<SourceReader> reader = makeSourceReader(format, path);
        // With no reader for the format, ended stays false, so acceptable rejects the outcome.
        if (!reader)
            return outcome;
        if (reader->open(options))
            outcome.ended = readAllRows(*reader, 100000).size() < 100000;
        else
            outcome.ended = true;
        outcome.failed = bool(reader->error());
        outcome.message = reader->error().message;
        return outcome;
    }

    // Checks what every damaged file must give: an end, and a failure that names the file.
    static bool acceptable(const Outcome &outcome, const QString &path)
    {
        // For example, a failure whose message names damaged3.xlsx passes, a failure without the
        // name does not, and a read that ends without failing passes.
        return outcome.ended && (!outcome.failed || outcome.message.contains(QFileInfo(path).fileName()));
    }

    void addRows()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("truncationShows"); // a cut-off file of this format is always refused

        // Text and HTML rows get false: a cut-off file of these need only end and, if it fails,
        // name itself.
        QTest::newRow("csv") << int(TransferFormat::Text) << "sites-libreoffice-windows1252.csv" << false;
        QTest::newRow("html") << int(TransferFormat::HTML) << "sites-libreoffice.html" << false;
        QTest::newRow("spreadsheet xml") << int(TransferFormat::XML) << "sites-libreoffice-2003.xml" << true;
        QTest::newRow("xlsx") << int(TransferFormat::XLS) << "sites-libreoffice.xlsx" << true;
        QTest::newRow("xlsx gnumeric") << int(TransferFormat::XLS) << "sites-gnumeric.xlsx" << true;
        QTest::newRow("docx") << int(TransferFormat::Word) << "partners-libreoffice.docx" << true;
    }

private slots:
    void truncated_data() { addRows(); }

    void truncated()
    {
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(bool, truncationShows);

        const QByteArray whole = fixture(file);
        // Cuts at 10, 50, 90 and 99 percent: a 10000-byte file gives 1000, 5000, 9000 and 9900
        // bytes.
        for (const double share : {0.1, 0.5, 0.9, 0.99}) {
            const QString path = write(whole.left(qsizetype(double(whole.size()) * share)), QFileInfo(file).suffix());
            const Outcome outcome = readThrough(TransferFormat(format), path);
            QVERIFY2(acceptable(outcome, path), qPrintable(outcome.message));
            if (truncationShows)
                QVERIFY2(outcome.failed,
                    qPrintable(QStringLiteral("a file cut at %1 was read without complaint").arg(share)));
        }
    }

    void emptyAndJunk_data() { addRows(); }

    void emptyAndJunk()
    {
        QFETCH(int, format);
        QFETCH(QString, file);

        const QString suffix = QFileInfo(file).suffix();
        // A fixed seed makes the junk the same on every run, so a failure can be repeated.
        QRandomGenerator random(1234);
        QByteArray junk(4096, '\0');
        for (char &byte : junk)
            byte = char(random.bounded(256));
        // Empty, junk, and junk behind the format's own first bytes.
        for (const QByteArray &bytes : {QByteArray(), junk, fixture(file).left(8) + junk}) {
            const QString path = write(bytes, suffix);
            const Outcome outcome = readThrough(TransferFormat(format), path);
            // Unlike a cut-off text file, none of these may be read without complaint.
            QVERIFY2(outcome.failed, qPrintable(path));
            QVERIFY2(acceptable(outcome, path), qPrintable(outcome.message));
        }
    }

    // Bytes changed at random places: whatever the reader makes of it, it ends.
    void damagedHereAndThere_data() { addRows(); }

    void damagedHereAndThere()
    {
        QFETCH(int, format);
        QFETCH(QString, file);

        const QByteArray whole = fixture(file);
        // Fixed seed again, so the 40 damaged copies are the same on each run.
        QRandomGenerator random(99);
        for (int round = 0; round < 40; ++round) {
            QByteArray bytes = whole;
            for (int i = 0; i < 8; ++i)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            const QString path = write(bytes, QFileInfo(file).suffix());
            const Outcome outcome = readThrough(TransferFormat(format), path);
            // Only ending and naming the file are required, since a few changed bytes may leave a
            // file still readable.
            QVERIFY2(acceptable(outcome, path), qPrintable(outcome.message));
        }
    }

    void junkDoc()
    {
        if (DocConverter::converterProgram().isEmpty())
            QSKIP("Reading a .doc file needs LibreOffice, which is not installed here.");
        QByteArray bytes = fixture(QStringLiteral("partners-libreoffice.doc")).left(8);
        // The .doc file's first 8 bytes, then 8192 copies of one filler byte.
        bytes += QByteArray(8192, '\x17');
        const QString path = write(bytes, QStringLiteral("doc"));
        const Outcome outcome = readThrough(TransferFormat::Word, path);
        QVERIFY(outcome.failed);
        QVERIFY2(acceptable(outcome, path), qPrintable(outcome.message));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestDamagedSources)
#include "tst_damagedsources.moc"
