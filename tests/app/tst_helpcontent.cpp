/*
 * Checks the shipped help pages by opening them in a real HelpWindow and reading what its text
 * browser shows. initTestCase settles the help folder through the environment variable, falling
 * back to the source tree, and keeps it in m_helpDir; every test builds a fresh window from that
 * folder. The data functions supply the rows: topic numbers, the main window's captions and each
 * HTML file in the folder. Page tests inspect the browser's QTextDocument for text, links, images
 * and heading colour. The last test checks the folder search order and puts the variable back
 * afterwards.
 */
#include "app/ApplicationSetup.h"
#include "harness/TestMain.h"
#include "widgets/HelpWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

// The program's own help pages: the topics the window asks for, a description of every control,
// links that lead somewhere, one style sheet. And where the program looks for them.

namespace {

// The program's help pages as they travel with it.
QString realHelpDir()
{
    // The variable is read again on each call, so once initTestCase has run this gives the same
    // folder as m_helpDir.
    return qEnvironmentVariable(HelpFolderVariable);
}

QTextBrowser *browserOf(const HelpWindow &window)
{
    // Callers dereference the result without a check, so the window must hold a QTextBrowser.
    return window.findChild<QTextBrowser *>();
}

QString shownText(const HelpWindow &window)
{
    // Plain text drops the markup, so phrase checks match only the words a reader sees.
    return browserOf(window)->toPlainText();
}

// Every link target and image of a shown page.
void collectLinks(const QTextDocument &document, QStringList *links, QStringList *images)
{
    // Fragments split wherever the character format changes, so an anchor spread over several
    // fragments adds its href more than once; repeated checks of the same link are harmless.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Name-only anchors such as <a name="x"> also count as anchors but have no href, so
            // they are skipped here.
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                links->append(format.anchorHref());
            // The image name is the src as written; it is resolved later through the document's
            // resources.
            if (format.isImageFormat())
                images->append(format.toImageFormat().name());
        }
    }
}

} // namespace

// Each test builds its own HelpWindow, so no page or history carries over from one row to the
// next.
class TestHelpContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void topicOpensItsPage_data();
    void topicOpensItsPage();
    void mainWindowTopicDescribesEveryControl_data();
    void mainWindowTopicDescribesEveryControl();
    void everyPageLinksOnlyToPagesAndPicturesThatExist_data();
    void everyPageLinksOnlyToPagesAndPicturesThatExist();
    void everyPageTakesTheSharedStyleSheet_data();
    void everyPageTakesTheSharedStyleSheet();
    void helpFoldersOfTheProgram();

private:
    // Set once in initTestCase and read by every test that opens a window.
    QString m_helpDir;
};

void TestHelpContent::initTestCase()
{
    QApplication::setApplicationName(QStringLiteral("Pellwick"));
    // The test runner names the help pages; run by hand, the test finds them in the sources.
    if (qEnvironmentVariableIsEmpty(HelpFolderVariable))
        qputenv(HelpFolderVariable,
            QFile::encodeName(QDir::cleanPath(QStringLiteral(PELLWICK_TEST_DATA "/../../resources/help"))));
    // Read back from the variable, so the explicit folder and the source-tree fallback end up in
    // the same place.
    m_helpDir = realHelpDir();
    // A failure here stops the whole run, rather than letting each test fail on its own against a
    // wrong folder.
    QVERIFY(QFileInfo(QDir(m_helpDir).filePath(QStringLiteral("topics.txt"))).isFile());
}

void TestHelpContent::topicOpensItsPage_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("phrases");

    // Each row pairs a context number with the page, title and phrases it must bring up; every
    // phrase has to appear.
    QTest::newRow("110, the help button")
        << 110 << QStringLiteral("index.html") << QStringLiteral("Pellwick Help")
        << QStringList{QStringLiteral("Getting started"), QStringLiteral("The main window"),
               QStringLiteral("The result pictures"), QStringLiteral("Checking links"),
               QStringLiteral("Default strings"), QStringLiteral("Importing and exporting")};
    QTest::newRow("120, F1 in the main window")
        << 120 << QStringLiteral("main-window.html") << QStringLiteral("The main window")
        << QStringList{
               QStringLiteral("The site list"), QStringLiteral("The commands"), QStringLiteral("The record navigator")};
}

void TestHelpContent::topicOpensItsPage()
{
    QFETCH(int, context);
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QStringList, phrases);

    HelpWindow window(m_helpDir);
    // Both a true return and an empty message are required, so a fallback page shown with a notice
    // would fail.
    QVERIFY(window.openTopic(context));
    QCOMPARE(window.requestedTopic(), context);
    QCOMPARE(window.currentPage(), page);
    QCOMPARE(window.currentTitle(), title);
    QVERIFY(window.message().isEmpty());
    // The title only has to contain the page title, so the window may add more to it.
    QVERIFY(window.windowTitle().contains(title));
    const QString text = shownText(window);
    for (const QString &phrase : phrases)
        QVERIFY2(text.contains(phrase), qPrintable(phrase));
}

void TestHelpContent::mainWindowTopicDescribesEveryControl_data()
{
    QTest::addColumn<QString>("caption");

    const QStringList captions{QStringLiteral("Run All"), QStringLiteral("Run Selected"), QStringLiteral("Abort"),
        QStringLiteral("Remove Spaces"), QStringLiteral("Set Defaults..."), QStringLiteral("Use Default"),
        QStringLiteral("Import..."), QStringLiteral("Export..."), QStringLiteral("Delete All..."),
        QStringLiteral("Show Last Results"), QStringLiteral("Clear Results"), QStringLiteral("Site Name"),
        QStringLiteral("Find your Link at"), QStringLiteral("Minimum Required"), QStringLiteral("Preferred HTML Code"),
        QStringLiteral("Notes"), QStringLiteral("Last Updated:"), QStringLiteral("Last Found:"),
        QStringLiteral("Company"), QStringLiteral("EMail"), QStringLiteral("Globe button"),
        QStringLiteral("Envelope button"), QStringLiteral("Insert record"), QStringLiteral("Delete record"),
        QStringLiteral("Edit record"), QStringLiteral("Post edit"), QStringLiteral("Cancel edit"),
        QStringLiteral("Min / Pref"), QStringLiteral("Harrowby Software"), QStringLiteral("Progress bar"),
        QStringLiteral("Idle"), QStringLiteral("Aborting..."), QStringLiteral("Done"), QStringLiteral("Show:"),
        QStringLiteral("Changed in the last run"), QStringLiteral("Does not count"), QStringLiteral("Link quality")};
    for (const QString &caption : captions)
        QTest::newRow(qPrintable(caption)) << caption;
    // The one-letter buttons are described in their own table rows.
    QTest::newRow("D") << QStringLiteral("\nD\n");
    QTest::newRow("?") << QStringLiteral("\n?\n");
}

void TestHelpContent::mainWindowTopicDescribesEveryControl()
{
    QFETCH(QString, caption);

    HelpWindow window(m_helpDir);
    // Each caption row opens the page again and searches the whole shown text for that one
    // caption.
    QVERIFY(window.openTopic(120));
    QVERIFY2(shownText(window).contains(caption), qPrintable(caption));
}

void TestHelpContent::everyPageLinksOnlyToPagesAndPicturesThatExist_data()
{
    QTest::addColumn<QString>("page");
    // Sorted by name, so the row order is stable. The minimum of eight catches a wrong or empty
    // folder, which would otherwise give no rows and pass.
    const QStringList pages = QDir(realHelpDir()).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    QVERIFY(pages.size() >= 8);
    for (const QString &page : pages)
        QTest::newRow(qPrintable(page)) << page;
}

void TestHelpContent::everyPageLinksOnlyToPagesAndPicturesThatExist()
{
    QFETCH(QString, page);

    HelpWindow window(m_helpDir);
    QVERIFY(window.openPage(page));
    QTextBrowser *browser = browserOf(window);
    QVERIFY(!window.currentTitle().isEmpty());
    // More than 300 characters rejects a page that loads but is nearly empty.
    QVERIFY(browser->toPlainText().size() > 300);

    QStringList links;
    QStringList images;
    collectLinks(*browser->document(), &links, &images);
    // index.html is the contents page; every other page must link to it by that exact href.
    if (page != QLatin1String("index.html"))
        QVERIFY2(links.contains(QStringLiteral("index.html")), "every page leads back to the contents");

    for (const QString &link : links) {
        const QUrl url(link);
        // Any scheme, such as http or mailto, fails; only relative links are allowed.
        QVERIFY2(url.scheme().isEmpty(), qPrintable(page + ": the help links to nothing outside itself: " + link));
        // A fragment-only link such as "#top" has an empty path, so it is checked against the page
        // itself.
        const QString file = url.path().isEmpty() ? page : url.path();
        QVERIFY2(QFileInfo(QDir(m_helpDir).filePath(file)).isFile(), qPrintable(page + ": " + link));
        if (!url.fragment().isEmpty()) {
            QFile target(QDir(m_helpDir).filePath(file));
            QVERIFY(target.open(QIODevice::ReadOnly));
            // Searched in the raw file bytes, so "#tables" needs name="tables" in the target; an
            // id attribute alone does not satisfy it.
            QVERIFY2(
                target.readAll().contains("name=\"" + url.fragment().toUtf8() + '"'), qPrintable(page + ": " + link));
        }
    }
    for (const QString &image : images) {
        // The document loads the image through the browser relative to the page; an invalid or
        // null image fails the row.
        const QVariant loaded = browser->document()->resource(QTextDocument::ImageResource, QUrl(image));
        QVERIFY2(loaded.isValid() && !loaded.value<QImage>().isNull(), qPrintable(page + ": " + image));
    }
}

void TestHelpContent::everyPageTakesTheSharedStyleSheet_data()
{
    // Reuses the same list of HTML files, so both tests cover exactly the same pages.
    everyPageLinksOnlyToPagesAndPicturesThatExist_data();
}

// The pages keep their look in one style sheet beside them: each page names it, it is there, and
// the window applies it (the main heading takes the sheet's colour, not the browser's black).
void TestHelpContent::everyPageTakesTheSharedStyleSheet()
{
    QFETCH(QString, page);

    QFile source(QDir(m_helpDir).filePath(page));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray html = source.readAll();
    // This is an exact byte match, so a different attribute order, quoting or self-closing form
    // fails.
    QVERIFY2(html.contains("<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\">"), qPrintable(page));
    QVERIFY2(!html.contains("<style"), qPrintable(page + ": styles belong in style.css"));
    QVERIFY(QFileInfo(QDir(m_helpDir).filePath(QStringLiteral("style.css"))).isFile());

    HelpWindow window(m_helpDir);
    QVERIFY(window.openPage(page));
    bool sawHeading = false;
    // Every level-one heading on the page is checked, but only the colour of its first fragment.
    for (QTextBlock block = browserOf(window)->document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1)
            continue;
        sawHeading = true;
        QCOMPARE(block.begin().fragment().charFormat().foreground().color(), QColor(0x1d, 0x5a, 0x85));
    }
    QVERIFY2(sawHeading, qPrintable(page));
}

// The folder PELLWICK_HELP_DIR names comes first, then "help" beside the executable, then the
// installed copy's share/pellwick/help; the application hands them to the help window at start.
void TestHelpContent::helpFoldersOfTheProgram()
{
    const QByteArray saved = qgetenv(HelpFolderVariable);
    // The guard runs even when a QCOMPARE returns early, so later tests see the old variable and
    // an empty candidate list.
    const auto restore = qScopeGuard([&saved] {
        qputenv(HelpFolderVariable, saved);
        HelpWindow::setHelpDirCandidates({});
    });
    // The expected paths are not cleaned, so helpFolders must return them in this exact form,
    // "/../" included.
    const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/help");
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pellwick/help");

    qputenv(HelpFolderVariable, "/somewhere/else/help");
    QCOMPARE(helpFolders(), (QStringList{QStringLiteral("/somewhere/else/help"), besideProgram, installed}));
    // Setup passes the folder list to HelpWindow, which is checked through its static candidate
    // list.
    setUpApplication();
    QCOMPARE(HelpWindow::helpDirCandidates(),
        (QStringList{QStringLiteral("/somewhere/else/help"), besideProgram, installed}));

    // With the variable unset, its entry disappears and only the two folders next to the program
    // remain.
    qunsetenv(HelpFolderVariable);
    QCOMPARE(helpFolders(), (QStringList{besideProgram, installed}));
}

PELLWICK_TEST_MAIN(TestHelpContent)
#include "tst_helpcontent.moc"
