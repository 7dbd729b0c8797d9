/*
 * Tests two main-window commands. Set Defaults asks for OK or Cancel, then writes the open
 * record's Minimum Required and Preferred code into "short.txt" and "long.txt" in the fixture's
 * directory. Use Default reads those files back into the current record, starting an edit or
 * insert, and posts it. Each test builds a WindowFixture from SiteRow records, clicks buttons or
 * calls the guarded commands, and answers prompts through the fixture's responder. It then checks
 * the bytes written, the rows read back from disk, the editors and the table's state. init and
 * cleanup pin the clock's date, so the Added date a Use Default post stamps can be compared with
 * Today.
 */
#include "app/MainWindow.h"
#include "core/register/SiteSchema.h"
#include "harness/TestMain.h"
#include "platform/Clock.h"
#include "support/WindowActions.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/Guarded.h"
#include "widgets/RecordNavigator.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

using Answer = MessageBoxes::Answer;
using Buttons = MessageBoxes::Buttons;
using Nav = RecordNavigator::Action;

namespace {

// Each test runs with this date as today. A row whose Added changed from LastMonth to Today was
// posted by Use Default.
const QDate Today(2024, 3, 15);
const QDate LastMonth(2024, 2, 15);
// The exact question Set Defaults asks before writing. Tests compare the responder's recorded
// prompt texts with it.
const QString Confirm = QStringLiteral("Click \"OK\" to save current Required and Preferred as Default.");
// A one-line Preferred code with no line end. Tests use it to check the CR LF that is appended on
// save and on post.
const QString Link = QStringLiteral("<a href=\"http://www.mysite.com/\">My site</a>");

// The URL is derived from the lower-cased name, e.g. "Beta" gives "beta.com/links.htm". Added is
// LastMonth, so a change to Today shows a post. The default checks differ from the defaults most
// tests write, so a changed field is visible.
SiteRow site(const QString &name, const QString &shortCheck = QStringLiteral("theirs.com"),
    const QString &longCheck = QStringLiteral("<a href=\"http://www.theirs.com/\">Theirs</a>\r\n"))
{
    SiteRow row;
    row.name = name;
    row.url = name.toLower() + QStringLiteral(".com/links.htm");
    row.shortCheck = shortCheck;
    row.longCheck = longCheck;
    row.added = LastMonth;
    return row;
}

// Returns raw bytes, not decoded text, so line ends and encodings can be compared exactly. A file
// that cannot be opened yields "<missing>". No expected value equals that, so a missing file fails
// the comparison instead of matching an empty QByteArray.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// WriteOnly truncates an existing file, so earlier content is fully replaced. A failed check here
// returns from this helper only; QTest still records the failure.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Reads the register from disk on every call, so it reports what was posted, not what the editors
// hold. A name that is not found gives a default-constructed SiteRow, whose fields compare as
// empty or null.
SiteRow stored(const WindowFixture &fixture, const QString &name)
{
    for (const SiteRow &row : RegisterFiles::read(fixture.dir())) {
        if (row.name == name)
            return row;
    }
    return {};
}

// The commands as their buttons run them: a refusal or failure ends in the guard.
void setDefaults(MainWindow *mainWindow)
{
    runGuarded([mainWindow] { mainWindow->setDefaults(); });
}

void useDefault(MainWindow *mainWindow)
{
    runGuarded([mainWindow] { mainWindow->useDefault(); });
}

} // namespace

class TestDefaultStrings : public QObject
{
    Q_OBJECT

private slots:
    // Today is set before every test function and data row, and cleared with a null date
    // afterwards.
    void init() { Clock::setTodayForTesting(Today); }
    void cleanup() { Clock::setTodayForTesting(QDate()); }

    void setDefaultsCancelledWritesNothing();
    void setDefaultsWritesBothFiles_data();
    void setDefaultsWritesBothFiles();
    void setDefaultsTakesWhatWasJustTyped();
    void setDefaultsReplacesEarlierFiles();
    void setDefaultsFailingToWriteNamesTheFile();
    void setThenUseOnAnotherRecord();
    void useDefaultReadsAnyLineEnding_data();
    void useDefaultReadsAnyLineEnding();
    void useDefaultReadsWindowsCodePage_data();
    void useDefaultReadsWindowsCodePage();
    void useDefaultWithAMissingFile_data();
    void useDefaultWithAMissingFile();
    void useDefaultWithAnEmptyShortFile();
    void useDefaultWithAnEmptyMinimumIsRefused();
    void useDefaultWithAPrefixAloneIsRefused();
    void useDefaultWithAnEmptyLongFileEmptiesTheCode();
    void useDefaultCutsALongFirstLine();
    void useDefaultOnAnEmptyRegister();
    void useDefaultWhileInserting();
    void useDefaultKeepsOtherTypedChanges();
    void useDefaultWinsOverATypedMinimum();
};

// The question has no caption and offers OK and Cancel. Cancel must create neither file and start
// no edit.
void TestDefaultStrings::setDefaultsCancelledWritesNothing()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    // The answer is queued before the click, so the responder answers the confirmation with
    // Cancel.
    fixture.responder.queue(Answer::Cancel);
    QTest::mouseClick(mainWindow->setDefaultsButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.prompts().size(), 1);
    QCOMPARE(fixture.responder.prompts().at(0).text, Confirm);
    QCOMPARE(fixture.responder.prompts().at(0).caption, QString());
    QCOMPARE(fixture.responder.prompts().at(0).buttons, Buttons::OkCancel);
    QVERIFY(!QFile::exists(fixture.filePath("short.txt")));
    QVERIFY(!QFile::exists(fixture.filePath("long.txt")));
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
}

// The rows show how Set Defaults writes its two files. The short text gets a CR LF added. Every
// line end in the long text becomes CR LF, and CR LF is appended if the last line lacks one. The
// memo then shows the same text with LF line ends. For example, "a\nb\rc" is written as
// "a\r\nb\r\nc\r\n" and shown as "a\nb\nc\n".
void TestDefaultStrings::setDefaultsWritesBothFiles_data()
{
    QTest::addColumn<QString>("shortCheck");
    QTest::addColumn<QString>("longCheck");
    QTest::addColumn<QByteArray>("shortBytes");
    QTest::addColumn<QByteArray>("longBytes");
    QTest::addColumn<QString>("memoShows");

    QTest::newRow("lines ended by CR LF stay")
        << "mysite.com" << (Link + "\r\n<br>\r\n") << QByteArray("mysite.com\r\n") << (Link + "\r\n<br>\r\n").toUtf8()
        << (Link + "\n<br>\n");
    QTest::newRow("last line gains CR LF")
        << "mysite.com" << Link << QByteArray("mysite.com\r\n") << (Link + "\r\n").toUtf8() << (Link + "\n");
    QTest::newRow("lone LF and CR become CR LF")
        << "mysite.com"
        << "a\nb\rc" << QByteArray("mysite.com\r\n") << QByteArray("a\r\nb\r\nc\r\n") << "a\nb\nc\n";
    // An empty code writes an empty file with no line end at all.
    QTest::newRow("empty code: empty file") << "mysite.com"
                                            << "" << QByteArray("mysite.com\r\n") << QByteArray() << "";
    // An empty minimum still writes its line end, so "short.txt" holds a lone CR LF.
    QTest::newRow("empty minimum: CR LF alone")
        << "" << Link << QByteArray("\r\n") << (Link + "\r\n").toUtf8() << (Link + "\n");
    // Non-ASCII text is written as UTF-8 bytes with no byte-order mark in front.
    QTest::newRow("UTF-8 without mark") << QString::fromUtf8("m\xC3\xBCnchen.de") << QString::fromUtf8("\xE2\x82\xAC 5")
                                        << QByteArray("m\xC3\xBCnchen.de\r\n") << QByteArray("\xE2\x82\xAC 5\r\n")
                                        << QString::fromUtf8("\xE2\x82\xAC 5\n");
}

// Clicks Set Defaults with OK queued, then compares the exact file bytes and what the two editors
// show afterwards.
void TestDefaultStrings::setDefaultsWritesBothFiles()
{
    QFETCH(QString, shortCheck);
    QFETCH(QString, longCheck);
    QFETCH(QByteArray, shortBytes);
    QFETCH(QByteArray, longBytes);
    QFETCH(QString, memoShows);

    WindowFixture fixture({site("alpha", shortCheck, longCheck)});
    MainWindow *mainWindow = fixture.mainWindow();
    fixture.responder.expectOk();
    QTest::mouseClick(mainWindow->setDefaultsButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.texts(), QStringList{Confirm});
    QCOMPARE(fileBytes(fixture.filePath("short.txt")), shortBytes);
    QCOMPARE(fileBytes(fixture.filePath("long.txt")), longBytes);
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), shortCheck);
    QCOMPARE(mainWindow->preferredCodeMemo()->toPlainText(), memoShows);
    // Neither the table's state nor the stored record changes.
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    // Set Defaults does not post. The stored code keeps its unnormalised form, e.g. "a\nb\rc", and
    // Added stays LastMonth.
    QCOMPARE(stored(fixture, "alpha").longCheck, longCheck);
    QCOMPARE(stored(fixture, "alpha").added, LastMonth);
}

// What has just been typed into the two editors is saved, and while the record is open the
// editors' contents are what its next post stores.
void TestDefaultStrings::setDefaultsTakesWhatWasJustTyped()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    // Ctrl+A selects the editor's whole contents, so the typed text replaces it. The typing puts
    // the table into Edit.
    QTest::keyClick(mainWindow->minimumRequiredEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(mainWindow->minimumRequiredEdit(), "typed.com");
    QTest::keyClick(mainWindow->preferredCodeMemo(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(mainWindow->preferredCodeMemo(), "<b>typed</b>");
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    fixture.responder.expectOk();
    setDefaults(mainWindow);

    QCOMPARE(fileBytes(fixture.filePath("short.txt")), QByteArray("typed.com\r\n"));
    QCOMPARE(fileBytes(fixture.filePath("long.txt")), QByteArray("<b>typed</b>\r\n"));
    // The edit stays open after saving. The stored record still holds its old value until the Post
    // below.
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(stored(fixture, "alpha").shortCheck, QString("theirs.com"));

    mainWindow->recordNavigator()->trigger(Nav::Post);
    QCOMPARE(stored(fixture, "alpha").shortCheck, QString("typed.com"));
    QCOMPARE(stored(fixture, "alpha").longCheck, QString("<b>typed</b>\r\n"));
}

void TestDefaultStrings::setDefaultsReplacesEarlierFiles()
{
    // Both files start with two lines and are longer than the new content. Truncation must leave
    // only the new bytes.
    WindowFixture fixture({site("alpha", "mysite.com", "one\r\n")});
    writeBytes(fixture.filePath("short.txt"), "older.com\r\nsecond line\r\n");
    writeBytes(fixture.filePath("long.txt"), "a much longer earlier default\r\nwith two lines\r\n");
    fixture.responder.expectOk();
    setDefaults(fixture.mainWindow());
    QCOMPARE(fileBytes(fixture.filePath("short.txt")), QByteArray("mysite.com\r\n"));
    QCOMPARE(fileBytes(fixture.filePath("long.txt")), QByteArray("one\r\n"));
}

// "long.txt" cannot be written: the error names it, "short.txt" stays written, and the editors
// are left as they were.
void TestDefaultStrings::setDefaultsFailingToWriteNamesTheFile()
{
    WindowFixture fixture({site("alpha", "mysite.com", "a\nb")});
    MainWindow *mainWindow = fixture.mainWindow();
    // A directory named "long.txt" makes that file impossible to open for writing. "short.txt" is
    // written before it and stays written.
    QVERIFY(QDir(fixture.dir()).mkdir("long.txt"));
    fixture.responder.expectOk(2); // the question, then the error
    QTest::mouseClick(mainWindow->setDefaultsButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.prompts().size(), 2);
    const MessageBoxes::Prompt error = fixture.responder.prompts().at(1);
    QVERIFY2(error.text.contains("long.txt"), qPrintable(error.text));
    // The error has a caption, unlike the confirmation, whose caption is empty.
    QCOMPARE(error.caption, QString("Pellwick"));
    QCOMPARE(fileBytes(fixture.filePath("short.txt")), QByteArray("mysite.com\r\n"));
    // The memo still shows the unnormalised "a\nb". A successful save would show "a\nb\n".
    QCOMPARE(mainWindow->preferredCodeMemo()->toPlainText(), QString("a\nb"));
}

void TestDefaultStrings::setThenUseOnAnotherRecord()
{
    WindowFixture fixture({site("alpha", "www.mysite.com", Link), site("Beta"), site("gamma")});
    MainWindow *mainWindow = fixture.mainWindow();
    ColumnListBox *list = mainWindow->siteList();
    // Selecting a list row loads that record into the editors, checked here through the Name edit.
    clickListRow(list, 0);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("alpha"));
    fixture.responder.expectOk();
    QTest::mouseClick(mainWindow->setDefaultsButton(), Qt::LeftButton);

    clickListRow(list, 1);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Beta"));
    // No answer is queued for Use Default. The only prompt recorded is the earlier confirmation,
    // so Use Default asks nothing.
    QTest::mouseClick(mainWindow->useDefaultButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.texts(), QStringList{Confirm});
    const SiteRow beta = stored(fixture, "Beta");
    QCOMPARE(beta.shortCheck, QString("mysite.com")); // normalised at the post
    QCOMPARE(beta.longCheck, Link + "\r\n"); // gained its line end
    QCOMPARE(beta.added, Today);
    QCOMPARE(beta.url, site("Beta").url);
    // The other records are untouched.
    QCOMPARE(stored(fixture, "alpha").shortCheck, QString("www.mysite.com"));
    QCOMPARE(stored(fixture, "alpha").added, LastMonth);
    QCOMPARE(stored(fixture, "gamma").shortCheck, QString("theirs.com"));
    // Posted: the row is selected, the table is back on it, the commands are on.
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QCOMPARE(mainWindow->nameEdit()->text(), QString("Beta"));
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), QString("mysite.com"));
    QCOMPARE(list->selectedCount(), 1);
    QVERIFY(list->isSelected(1));
    // After the post every listed command is enabled again. Compare the empty-file test, where the
    // before-edit rule has disabled Run All.
    for (QPushButton *command : {mainWindow->runAllButton(), mainWindow->runSelectedButton(),
             mainWindow->importButton(), mainWindow->exportButton(), mainWindow->deleteAllButton(),
             mainWindow->showLastResultsButton(), mainWindow->clearResultsButton()})
        QVERIFY(command->isEnabled());
}

void TestDefaultStrings::useDefaultReadsAnyLineEnding_data()
{
    QTest::addColumn<QByteArray>("shortBytes");
    QTest::addColumn<QByteArray>("longBytes");
    QTest::addColumn<QString>("shortCheck");
    QTest::addColumn<QString>("longCheck");

    QTest::newRow("as written") << QByteArray("mysite.com\r\n") << QByteArray("a\r\nb\r\n") << "mysite.com"
                                << "a\r\nb\r\n";
    QTest::newRow("hand-edited: prefix and more lines")
        << QByteArray("http://www.mysite.com\r\nsecond\r\nthird\r\n") << QByteArray("x") << "mysite.com"
        << "x\r\n";
    QTest::newRow("LF only") << QByteArray("mysite.com\nignored\n") << QByteArray("a\nb") << "mysite.com"
                             << "a\r\nb\r\n";
    QTest::newRow("CR only") << QByteArray("mysite.com\rignored") << QByteArray("a\r\rb\r") << "mysite.com"
                             << "a\r\n\r\nb\r\n";
    QTest::newRow("no line end") << QByteArray("mysite.com") << QByteArray("<a>") << "mysite.com"
                                 << "<a>\r\n";
    QTest::newRow("byte-order mark skipped")
        << QByteArray("\xEF\xBB\xBFmysite.com\r\n") << QByteArray("\xEF\xBB\xBF<a>\r\n") << "mysite.com"
        << "<a>\r\n";
}

// With both files present, Use Default posts without any prompt. Added turning to Today confirms
// that the post happened.
void TestDefaultStrings::useDefaultReadsAnyLineEnding()
{
    QFETCH(QByteArray, shortBytes);
    QFETCH(QByteArray, longBytes);
    QFETCH(QString, shortCheck);
    QFETCH(QString, longCheck);

    WindowFixture fixture({site("alpha")});
    writeBytes(fixture.filePath("short.txt"), shortBytes);
    writeBytes(fixture.filePath("long.txt"), longBytes);
    QTest::mouseClick(fixture.mainWindow()->useDefaultButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(stored(fixture, "alpha").shortCheck, shortCheck);
    QCOMPARE(stored(fixture, "alpha").longCheck, longCheck);
    QCOMPARE(stored(fixture, "alpha").added, Today);
}

// Files saved by another editor in the Windows code page keep their letters: text that is not
// valid UTF-8 is read as Windows-1252. Writing stays UTF-8.
void TestDefaultStrings::useDefaultReadsWindowsCodePage_data()
{
    QTest::addColumn<QByteArray>("shortBytes");
    QTest::addColumn<QByteArray>("longBytes");
    QTest::addColumn<QString>("shortCheck");
    QTest::addColumn<QString>("longCheck");

    // Each file is decoded on its own, as the "one file of each" row shows: a UTF-8 short file
    // alongside a single-byte long file.
    QTest::newRow("Windows-1252") << QByteArray("caf\xE9.com\r\n") << QByteArray("<a>Caf\xE9 cr\xE8me</a>\r\n")
                                  << QStringLiteral("caf\u00E9.com")
                                  << QStringLiteral("<a>Caf\u00E9 cr\u00E8me</a>\r\n");
    QTest::newRow("Windows-1252 quotes and euro")
        << QByteArray("\x80uro.com") << QByteArray("\x93quoted\x94 \x96 dash") << QStringLiteral("\u20ACuro.com")
        << QStringLiteral("\u201Cquoted\u201D \u2013 dash\r\n");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9.com\r\n") << QByteArray("Caf\xC3\xA9")
                           << QStringLiteral("caf\u00E9.com") << QStringLiteral("Caf\u00E9\r\n");
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9.com") << QByteArray("\xEF\xBB\xBF\xE2\x82\xAC")
        << QStringLiteral("\u00E9t\u00E9.com") << QStringLiteral("\u20AC\r\n");
    QTest::newRow("one file of each") << QByteArray("caf\xC3\xA9.com") << QByteArray("caf\xE9")
                                      << QStringLiteral("caf\u00E9.com") << QStringLiteral("caf\u00E9\r\n");
    // A byte-order mark selects UTF-16 in either byte order. The explicit lengths keep the
    // embedded zero bytes, at which a plain literal would end. 18 is the 2-byte mark plus 8
    // characters of 2 bytes each.
    QTest::newRow("UTF-16 with byte-order mark") << QByteArray("\xFF\xFE"
                                                               "c\0a\0f\0\xE9\0.\0c\0o\0m\0",
        18) << QByteArray("\xFE\xFF\0x", 4) << QStringLiteral("caf\u00E9.com")
                                                 << QStringLiteral("x\r\n");
}

void TestDefaultStrings::useDefaultReadsWindowsCodePage()
{
    QFETCH(QByteArray, shortBytes);
    QFETCH(QByteArray, longBytes);
    QFETCH(QString, shortCheck);
    QFETCH(QString, longCheck);

    WindowFixture fixture({site("alpha")});
    writeBytes(fixture.filePath("short.txt"), shortBytes);
    writeBytes(fixture.filePath("long.txt"), longBytes);
    QTest::mouseClick(fixture.mainWindow()->useDefaultButton(), Qt::LeftButton);

    // Every row decodes without any error prompt.
    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(stored(fixture, "alpha").shortCheck, shortCheck);
    QCOMPARE(stored(fixture, "alpha").longCheck, longCheck);

    // Saved again, the same text is written as UTF-8.
    fixture.responder.queue(Answer::Ok);
    QVERIFY(fixture.table()->findKey("alpha"));
    setDefaults(fixture.mainWindow());
    // The short text gets CR LF appended on writing. longCheck already ends in CR LF as stored, so
    // its UTF-8 bytes are compared unchanged.
    QCOMPARE(fileBytes(fixture.filePath("short.txt")), shortCheck.toUtf8() + "\r\n");
    QCOMPARE(fileBytes(fixture.filePath("long.txt")), longCheck.toUtf8());
}

void TestDefaultStrings::useDefaultWithAMissingFile_data()
{
    QTest::addColumn<bool>("shortThere");
    QTest::addColumn<bool>("longThere");
    QTest::addColumn<QString>("named");

    // With both files missing, the error names "short.txt", so that file is checked first.
    QTest::newRow("short.txt missing") << false << true << "short.txt";
    QTest::newRow("long.txt missing") << true << false << "long.txt";
    QTest::newRow("both missing") << false << false << "short.txt";
}

// A missing file stops the command before anything changes; the error names the file.
void TestDefaultStrings::useDefaultWithAMissingFile()
{
    QFETCH(bool, shortThere);
    QFETCH(bool, longThere);
    QFETCH(QString, named);

    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    if (shortThere)
        writeBytes(fixture.filePath("short.txt"), "mysite.com\r\n");
    if (longThere)
        writeBytes(fixture.filePath("long.txt"), "<a>\r\n");
    // Run All is enabled by hand. If it is still enabled afterwards, no edit began, because the
    // before-edit rule would have disabled it.
    mainWindow->runAllButton()->setEnabled(true);
    fixture.responder.expectOk();
    QTest::mouseClick(mainWindow->useDefaultButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.prompts().size(), 1);
    const MessageBoxes::Prompt error = fixture.responder.prompts().at(0);
    // The error carries the file's full path with native separators, not just its name.
    QVERIFY2(error.text.contains(QDir::toNativeSeparators(fixture.filePath(named))), qPrintable(error.text));
    QCOMPARE(error.caption, QString("Pellwick"));
    QCOMPARE(fixture.table()->state(), Table::State::Browse);
    QVERIFY(mainWindow->runAllButton()->isEnabled()); // no edit began
    // Beta's row on disk is unchanged in both its check and its Added date.
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(1).shortCheck, QString("theirs.com"));
    QCOMPARE(RegisterFiles::read(fixture.dir()).at(1).added, LastMonth);
}

// An empty "short.txt" has no first line: the command stops after the edit has begun, with no
// field changed.
void TestDefaultStrings::useDefaultWithAnEmptyShortFile()
{
    // The file exists but has no first line. Unlike a missing file, the edit has already begun
    // when the command stops.
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    writeBytes(fixture.filePath("short.txt"), "");
    writeBytes(fixture.filePath("long.txt"), "<a>\r\n");
    fixture.responder.expectOk();
    QTest::mouseClick(mainWindow->useDefaultButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.prompts().size(), 1);
    QVERIFY2(fixture.responder.prompts().at(0).text.contains("short.txt"),
        qPrintable(fixture.responder.prompts().at(0).text));
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QVERIFY(!fixture.table()->isModified());
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), QString("theirs.com"));
    QVERIFY(!mainWindow->runAllButton()->isEnabled()); // the before-edit rule ran
    // Cancelling ends the edit. Added still being LastMonth shows that nothing was posted.
    mainWindow->recordNavigator()->trigger(Nav::Cancel);
    QCOMPARE(stored(fixture, "alpha").added, LastMonth);
}

// Set Defaults with an empty Minimum Required (a new record), then Use Default: refused.
void TestDefaultStrings::useDefaultWithAnEmptyMinimumIsRefused()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    // A new record has an empty Minimum Required, so Set Defaults writes only CR LF into
    // "short.txt".
    mainWindow->recordNavigator()->trigger(Nav::Insert);
    QTest::keyClicks(mainWindow->preferredCodeMemo(), "<a>");
    fixture.responder.expectOk();
    setDefaults(mainWindow);
    QCOMPARE(fileBytes(fixture.filePath("short.txt")), QByteArray("\r\n"));
    mainWindow->recordNavigator()->trigger(Nav::Cancel);

    // The earlier confirmation is discarded, so texts() holds only the refusal.
    fixture.responder.clear();
    fixture.responder.expectOk();
    useDefault(mainWindow);
    QCOMPARE(fixture.responder.texts(), QStringList{"Minimum Required cannot be blank."});
    QCOMPARE(mainWindow->focusWidget(), mainWindow->minimumRequiredEdit());
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), QString());
    // The long default is loaded before the refusal, so the memo shows it even though nothing is
    // posted.
    QCOMPARE(mainWindow->preferredCodeMemo()->toPlainText(), QString("<a>\n"));
    QCOMPARE(stored(fixture, "alpha").shortCheck, QString("theirs.com"));
}

// A default that is nothing but a prefix would be stored empty: refused like an empty one.
void TestDefaultStrings::useDefaultWithAPrefixAloneIsRefused()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    writeBytes(fixture.filePath("short.txt"), "http://www.\r\n");
    writeBytes(fixture.filePath("long.txt"), "<a>\r\n");
    fixture.responder.expectOk();
    useDefault(mainWindow);
    QCOMPARE(fixture.responder.texts(), QStringList{"Minimum Required cannot be blank."});
    QCOMPARE(mainWindow->focusWidget(), mainWindow->minimumRequiredEdit());
    QCOMPARE(fixture.table()->state(), Table::State::Edit);
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), QString("http://www."));
    QCOMPARE(stored(fixture, "alpha").shortCheck, QString("theirs.com"));
}

// An empty long file is not an error. The code is stored empty, with no CR LF added, unlike a
// non-empty code.
void TestDefaultStrings::useDefaultWithAnEmptyLongFileEmptiesTheCode()
{
    WindowFixture fixture({site("alpha")});
    writeBytes(fixture.filePath("short.txt"), "mysite.com\r\n");
    writeBytes(fixture.filePath("long.txt"), "");
    useDefault(fixture.mainWindow());
    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(stored(fixture, "alpha").longCheck, QString());
    QCOMPARE(fixture.mainWindow()->preferredCodeMemo()->toPlainText(), QString());
}

void TestDefaultStrings::useDefaultCutsALongFirstLine()
{
    WindowFixture fixture({site("alpha")});
    // The line is 70 'm' characters plus ".com", 74 in all. Only the first 64 are stored, all of
    // them 'm', so ".com" is lost.
    const QString longLine = QString(70, QLatin1Char('m')) + ".com";
    writeBytes(fixture.filePath("short.txt"), longLine.toUtf8() + "\r\n");
    writeBytes(fixture.filePath("long.txt"), "<a>\r\n");
    useDefault(fixture.mainWindow());
    QCOMPARE(stored(fixture, "alpha").shortCheck, longLine.left(64));
}

// An empty register: a new record is started and filled in, and its post is refused for the
// missing Name; the record stays open with the defaults in it.
void TestDefaultStrings::useDefaultOnAnEmptyRegister()
{
    // A fixture with no rows.
    WindowFixture fixture;
    MainWindow *mainWindow = fixture.mainWindow();
    writeBytes(fixture.filePath("short.txt"), "mysite.com\r\n");
    writeBytes(fixture.filePath("long.txt"), "<a>\r\n");
    // Focus is placed elsewhere first, so the focus check below shows that the refusal moved focus
    // to the Name edit.
    mainWindow->setDefaultsButton()->setFocus();
    fixture.responder.expectOk();
    QTest::mouseClick(mainWindow->useDefaultButton(), Qt::LeftButton);

    QCOMPARE(fixture.responder.texts(), QStringList{"Site Name cannot be blank."});
    QCOMPARE(fixture.table()->state(), Table::State::Insert);
    QCOMPARE(mainWindow->focusWidget(), mainWindow->nameEdit());
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), QString("mysite.com"));
    QCOMPARE(mainWindow->preferredCodeMemo()->toPlainText(), QString("<a>\n"));
    // The refused post writes nothing to the register.
    QCOMPARE(RegisterFiles::read(fixture.dir()).size(), 0);

    // Completed, it goes in.
    QTest::keyClicks(mainWindow->nameEdit(), "alpha");
    QTest::keyClicks(mainWindow->urlEdit(), "alpha.com");
    // Once Name and URL are filled in, the post succeeds with the default checks in the record.
    mainWindow->recordNavigator()->trigger(Nav::Post);
    QCOMPARE(stored(fixture, "alpha").shortCheck, QString("mysite.com"));
    QCOMPARE(stored(fixture, "alpha").longCheck, QString("<a>\r\n"));
}

// Use Default fills the record already being inserted. Its post is refused for the blank Name, the
// insert stays open, and the register keeps its one row.
void TestDefaultStrings::useDefaultWhileInserting()
{
    WindowFixture fixture({site("alpha")});
    MainWindow *mainWindow = fixture.mainWindow();
    writeBytes(fixture.filePath("short.txt"), "mysite.com\r\n");
    writeBytes(fixture.filePath("long.txt"), "<a>\r\n");
    mainWindow->recordNavigator()->trigger(Nav::Insert);
    fixture.responder.expectOk();
    useDefault(mainWindow);

    QCOMPARE(fixture.responder.texts(), QStringList{"Site Name cannot be blank."});
    QCOMPARE(fixture.table()->state(), Table::State::Insert);
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), QString("mysite.com"));
    QCOMPARE(RegisterFiles::read(fixture.dir()).size(), 1);
}

// An open record is used with what has been typed into it.
void TestDefaultStrings::useDefaultKeepsOtherTypedChanges()
{
    WindowFixture fixture({site("alpha"), site("Beta")});
    MainWindow *mainWindow = fixture.mainWindow();
    writeBytes(fixture.filePath("short.txt"), "mysite.com\r\n");
    writeBytes(fixture.filePath("long.txt"), "<a>\r\n");
    // The edits typed next, a new Name and a contact name, go into alpha's open record. Use
    // Default posts them together with the defaults.
    QVERIFY(fixture.table()->findKey("alpha"));
    QTest::keyClick(mainWindow->nameEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(mainWindow->nameEdit(), "zeta");
    QTest::keyClicks(mainWindow->contactNameEdit(), "Jane");
    useDefault(mainWindow);

    QCOMPARE(fixture.responder.texts(), QStringList());
    const SiteRow zeta = stored(fixture, "zeta");
    QCOMPARE(zeta.shortCheck, QString("mysite.com"));
    QCOMPARE(zeta.longCheck, QString("<a>\r\n"));
    // alpha is renamed rather than added to, so the register still has two rows. The renamed row
    // is listed second and stays selected.
    QCOMPARE(RegisterFiles::read(fixture.dir()).size(), 2);
    QCOMPARE(mainWindow->siteList()->text(1), QString("zeta"));
    QVERIFY(mainWindow->siteList()->isSelected(1));
    QCOMPARE(mainWindow->contactNameEdit()->text(), QString("Jane"));
}

// A Minimum Required typed but not yet handed to the record does not win over the default,
// even when the record already holds the default's value.
void TestDefaultStrings::useDefaultWinsOverATypedMinimum()
{
    // The record already holds "mysite.com". The text typed next sits in the editor only. The
    // check is that the default's value stays in both the record and the editor.
    WindowFixture fixture({site("alpha", "mysite.com")});
    MainWindow *mainWindow = fixture.mainWindow();
    writeBytes(fixture.filePath("short.txt"), "mysite.com\r\n");
    writeBytes(fixture.filePath("long.txt"), "<a>\r\n");
    QTest::keyClick(mainWindow->minimumRequiredEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(mainWindow->minimumRequiredEdit(), "typed.com");
    useDefault(mainWindow);

    QCOMPARE(fixture.responder.texts(), QStringList());
    QCOMPARE(stored(fixture, "alpha").shortCheck, QString("mysite.com"));
    QCOMPARE(mainWindow->minimumRequiredEdit()->text(), QString("mysite.com"));
}

PELLWICK_TEST_MAIN(TestDefaultStrings)
#include "tst_defaultstrings.moc"
