#include "platform/widgets/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// The real dialog is driven the way a user would: once it is open, the test looks at it and
// accepts or dismisses it.
namespace {

void whenDialogOpens(const std::function<void(QFileDialog *)> &action)
{
    QTimer::singleShot(0, [action] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no file dialog is open");
        action(dialog);
    });
}

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { FileDialogs::setResponder(nullptr); }

    void responderAnswersInsteadOfTheDialog_data();
    void responderAnswersInsteadOfTheDialog();
    void emptyResponderRestoresTheRealDialog();
    void openDialogStartsOnTheNamedFileAndReturnsTheChoice();
    void openDialogCancelledReturnsNothing();
    void saveDialogOffersANewName();
};

void TestFileDialogs::responderAnswersInsteadOfTheDialog_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("answer");

    QTest::newRow("open, chosen") << false << "/tmp/a.csv";
    QTest::newRow("open, cancelled") << false << QString();
    QTest::newRow("save, chosen") << true << "/tmp/out.xls";
}

void TestFileDialogs::responderAnswersInsteadOfTheDialog()
{
    QFETCH(bool, save);
    QFETCH(QString, answer);

    QList<FileDialogs::Request> seen;
    FileDialogs::setResponder([&](const FileDialogs::Request &request) {
        seen << request;
        return answer;
    });
    const QString caption = QStringLiteral("Choose");
    const QString initial = QStringLiteral("SMImport.SMI");
    const QString filter = QStringLiteral("Text file (*.txt *.csv)");
    const QString result = save ? FileDialogs::saveFileName(nullptr, caption, initial, filter)
                                : FileDialogs::openFileName(nullptr, caption, initial, filter);
    QCOMPARE(result, answer);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().purpose, save ? FileDialogs::Purpose::Save : FileDialogs::Purpose::Open);
    QCOMPARE(seen.first().caption, caption);
    QCOMPARE(seen.first().initialPath, initial);
    QCOMPARE(seen.first().filter, filter);
}

void TestFileDialogs::emptyResponderRestoresTheRealDialog()
{
    int asked = 0;
    FileDialogs::setResponder([&](const FileDialogs::Request &) {
        ++asked;
        return QStringLiteral("/nowhere");
    });
    FileDialogs::setResponder(nullptr);
    bool opened = false;
    whenDialogOpens([&](QFileDialog *dialog) {
        opened = true;
        dialog->reject();
    });
    QCOMPARE(FileDialogs::openFileName(nullptr, QStringLiteral("Open"), QString(), QString()), QString());
    QVERIFY(opened);
    QCOMPARE(asked, 0);
}

void TestFileDialogs::openDialogStartsOnTheNamedFileAndReturnsTheChoice()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("partners.csv"));
    touch(path);
    QString title;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptSave;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QStringList filters;
    QStringList selected;
    whenDialogOpens([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        mode = dialog->acceptMode();
        fileMode = dialog->fileMode();
        filters = dialog->nameFilters();
        selected = dialog->selectedFiles();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString result = FileDialogs::openFileName(nullptr, QStringLiteral("Source file"), path,
                                                     QStringLiteral("Text file (*.csv);;All files (*)"));
    QCOMPARE(title, QStringLiteral("Source file"));
    QCOMPARE(mode, QFileDialog::AcceptOpen);
    QCOMPARE(fileMode, QFileDialog::ExistingFile);
    QCOMPARE(filters, (QStringList{"Text file (*.csv)", "All files (*)"}));
    QCOMPARE(selected, QStringList{path});
    QCOMPARE(result, path);
}

void TestFileDialogs::openDialogCancelledReturnsNothing()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("partners.csv"));
    touch(path);
    whenDialogOpens([](QFileDialog *dialog) { dialog->reject(); });
    QCOMPARE(FileDialogs::openFileName(nullptr, QStringLiteral("Source file"), path, QString()), QString());
}

void TestFileDialogs::saveDialogOffersANewName()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("new export.txt"));
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    whenDialogOpens([&](QFileDialog *dialog) {
        mode = dialog->acceptMode();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QCOMPARE(FileDialogs::saveFileName(nullptr, QStringLiteral("Target file"), path, QString()), path);
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QVERIFY(!QFile::exists(path)); // choosing a name writes nothing
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
