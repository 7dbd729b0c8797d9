#include "platform/widgets/HelpWindow.h"

#include "platform/DesktopOpener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolButton>

#include <memory>

namespace {

// The help pages as they travel with the program.
QString realHelpDir()
{
    return qEnvironmentVariable(HelpWindow::folderVariable);
}

QTextBrowser *browserOf(const HelpWindow &window)
{
    return window.findChild<QTextBrowser *>();
}

QString shownText(const HelpWindow &window)
{
    return browserOf(window)->toPlainText();
}

QToolButton *button(const HelpWindow &window, const QString &text)
{
    for (QToolButton *b : window.findChildren<QToolButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Every link target and image of a shown page.
void collectLinks(const QTextDocument &document, QStringList *links, QStringList *images)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                links->append(format.anchorHref());
            if (format.isImageFormat())
                images->append(format.toImageFormat().name());
        }
    }
}

} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void topicOpensItsPage_data();
    void topicOpensItsPage();
    void mainWindowTopicDescribesEveryControl_data();
    void mainWindowTopicDescribesEveryControl();
    void everyPageLinksOnlyToPagesAndPicturesThatExist_data();
    void everyPageLinksOnlyToPagesAndPicturesThatExist();
    void everyPageTakesTheSharedStyleSheet_data();
    void everyPageTakesTheSharedStyleSheet();

    void unknownTopicShowsAMessage();
    void missingFolderShowsAMessage_data();
    void missingFolderShowsAMessage();
    void missingTopicListShowsAMessage();
    void topicWhosePageIsMissingShowsAMessage();

    void findHelpDirTakesTheFirstUsableCandidate_data();
    void findHelpDirTakesTheFirstUsableCandidate();
    void defaultCandidates();
    void parseTopics_data();
    void parseTopics();

    void backForwardAndContents();
    void pageWithAnchor();
    void linksOutsideTheHelpGoToTheDesktop();
    void oneWindowIsReusedAndRaised();

private:
    QString m_helpDir;
};

void TestHelpWindow::initTestCase()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Pellwick"));
    // The test runner names the help pages; run by hand, the test finds them in the sources.
    if (qEnvironmentVariableIsEmpty(HelpWindow::folderVariable))
        qputenv(HelpWindow::folderVariable,
                QFile::encodeName(QDir::cleanPath(QStringLiteral(PELLWICK_TEST_DATA "/../../resources/help"))));
    m_helpDir = realHelpDir();
    QVERIFY2(!m_helpDir.isEmpty(), "PELLWICK_HELP_DIR must name the help pages (the test runner sets it)");
    QVERIFY(QFileInfo(QDir(m_helpDir).filePath(QStringLiteral("topics.txt"))).isFile());
}

void TestHelpWindow::cleanup()
{
    setDesktopOpenerForTesting({});
    delete HelpWindow::instance();
}

void TestHelpWindow::topicOpensItsPage_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("phrases");

    QTest::newRow("110, the help button") << 110 << QStringLiteral("index.html") << QStringLiteral("Pellwick Help")
                                          << QStringList{QStringLiteral("Getting started"), QStringLiteral("The main window"),
                                                         QStringLiteral("The result pictures"), QStringLiteral("Checking links"),
                                                         QStringLiteral("Default strings"), QStringLiteral("Importing and exporting")};
    QTest::newRow("120, F1 in the main window") << 120 << QStringLiteral("main-window.html") << QStringLiteral("The main window")
                                                << QStringList{QStringLiteral("The site list"), QStringLiteral("The commands"),
                                                               QStringLiteral("The record navigator")};
}

void TestHelpWindow::topicOpensItsPage()
{
    QFETCH(int, context);
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QStringList, phrases);

    HelpWindow window(m_helpDir);
    QVERIFY(window.openTopic(context));
    QCOMPARE(window.requestedTopic(), context);
    QCOMPARE(window.currentPage(), page);
    QCOMPARE(window.currentTitle(), title);
    QVERIFY(window.message().isEmpty());
    QVERIFY(window.windowTitle().contains(title));
    const QString text = shownText(window);
    for (const QString &phrase : phrases)
        QVERIFY2(text.contains(phrase), qPrintable(phrase));
}

void TestHelpWindow::mainWindowTopicDescribesEveryControl_data()
{
    QTest::addColumn<QString>("caption");

    const QStringList captions{
        QStringLiteral("Run All"), QStringLiteral("Run Selected"), QStringLiteral("Abort"), QStringLiteral("Remove Spaces"),
        QStringLiteral("Set Defaults..."), QStringLiteral("Use Default"), QStringLiteral("Import..."), QStringLiteral("Export..."),
        QStringLiteral("Delete All..."), QStringLiteral("Show Last Results"), QStringLiteral("Clear Results"),
        QStringLiteral("Site Name"), QStringLiteral("Find your Link at"), QStringLiteral("Minimum Required"),
        QStringLiteral("Preferred HTML Code"), QStringLiteral("Notes"), QStringLiteral("Last Updated:"), QStringLiteral("Last Found:"),
        QStringLiteral("Company"), QStringLiteral("EMail"), QStringLiteral("Globe button"), QStringLiteral("Envelope button"),
        QStringLiteral("Insert record"), QStringLiteral("Delete record"), QStringLiteral("Edit record"), QStringLiteral("Post edit"),
        QStringLiteral("Cancel edit"), QStringLiteral("Min / Pref"), QStringLiteral("Harrowby Software"),
        QStringLiteral("Progress bar"), QStringLiteral("Idle"), QStringLiteral("Aborting..."), QStringLiteral("Done")};
    for (const QString &caption : captions)
        QTest::newRow(qPrintable(caption)) << caption;
    // The one-letter buttons are described in their own table rows.
    QTest::newRow("D") << QStringLiteral("\nD\n");
    QTest::newRow("?") << QStringLiteral("\n?\n");
}

void TestHelpWindow::mainWindowTopicDescribesEveryControl()
{
    QFETCH(QString, caption);

    HelpWindow window(m_helpDir);
    QVERIFY(window.openTopic(120));
    QVERIFY2(shownText(window).contains(caption), qPrintable(caption));
}

void TestHelpWindow::everyPageLinksOnlyToPagesAndPicturesThatExist_data()
{
    QTest::addColumn<QString>("page");
    const QStringList pages = QDir(realHelpDir()).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    QVERIFY(pages.size() >= 8);
    for (const QString &page : pages)
        QTest::newRow(qPrintable(page)) << page;
}

void TestHelpWindow::everyPageLinksOnlyToPagesAndPicturesThatExist()
{
    QFETCH(QString, page);

    HelpWindow window(m_helpDir);
    QVERIFY(window.openPage(page));
    QTextBrowser *browser = browserOf(window);
    QVERIFY(!window.currentTitle().isEmpty());
    QVERIFY(browser->toPlainText().size() > 300);

    QStringList links;
    QStringList images;
    collectLinks(*browser->document(), &links, &images);
    if (page != QLatin1String("index.html"))
        QVERIFY2(links.contains(QStringLiteral("index.html")), "every page leads back to the contents");

    for (const QString &link : links) {
        const QUrl url(link);
        QVERIFY2(url.scheme().isEmpty(), qPrintable(page + ": the help links to nothing outside itself: " + link));
        const QString file = url.path().isEmpty() ? page : url.path();
        QVERIFY2(QFileInfo(QDir(m_helpDir).filePath(file)).isFile(), qPrintable(page + ": " + link));
        if (!url.fragment().isEmpty()) {
            QFile target(QDir(m_helpDir).filePath(file));
            QVERIFY(target.open(QIODevice::ReadOnly));
            QVERIFY2(target.readAll().contains("name=\"" + url.fragment().toUtf8() + '"'), qPrintable(page + ": " + link));
        }
    }
    for (const QString &image : images) {
        const QVariant loaded = browser->document()->resource(QTextDocument::ImageResource, QUrl(image));
        QVERIFY2(loaded.isValid() && !loaded.value<QImage>().isNull(), qPrintable(page + ": " + image));
    }
}

void TestHelpWindow::everyPageTakesTheSharedStyleSheet_data()
{
    everyPageLinksOnlyToPagesAndPicturesThatExist_data();
}

// The pages keep their look in one style sheet beside them: each page names it, it is there, and
// the window applies it (the main heading takes the sheet's colour, not the browser's black).
void TestHelpWindow::everyPageTakesTheSharedStyleSheet()
{
    QFETCH(QString, page);

    QFile source(QDir(m_helpDir).filePath(page));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray html = source.readAll();
    QVERIFY2(html.contains("<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\">"), qPrintable(page));
    QVERIFY2(!html.contains("<style"), qPrintable(page + ": styles belong in style.css"));
    QVERIFY(QFileInfo(QDir(m_helpDir).filePath(QStringLiteral("style.css"))).isFile());

    HelpWindow window(m_helpDir);
    QVERIFY(window.openPage(page));
    bool sawHeading = false;
    for (QTextBlock block = browserOf(window)->document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1)
            continue;
        sawHeading = true;
        QCOMPARE(block.begin().fragment().charFormat().foreground().color(), QColor(0x1d, 0x5a, 0x85));
    }
    QVERIFY2(sawHeading, qPrintable(page));
}

void TestHelpWindow::unknownTopicShowsAMessage()
{
    HelpWindow window(m_helpDir);
    QVERIFY(!window.openTopic(999));
    QCOMPARE(window.requestedTopic(), 999);
    QVERIFY(window.currentPage().isEmpty());
    QVERIFY2(window.message().contains(QStringLiteral("There is no help page for topic number 999")), qPrintable(window.message()));

    // The message offers the contents.
    auto *label = window.findChild<QLabel *>();
    QVERIFY(label && label->isVisibleTo(&window));
    QVERIFY(label->text().contains(QStringLiteral("href=\"index.html\"")));
    emit label->linkActivated(QStringLiteral("index.html"));
    QCOMPARE(window.currentPage(), QStringLiteral("index.html"));
    QVERIFY(window.message().isEmpty());
}

void TestHelpWindow::missingFolderShowsAMessage_data()
{
    QTest::addColumn<bool>("noFolderAtAll");
    QTest::newRow("folder given but gone") << false;
    QTest::newRow("no folder found") << true;
}

void TestHelpWindow::missingFolderShowsAMessage()
{
    QFETCH(bool, noFolderAtAll);

    QTemporaryDir temp;
    const QString gone = temp.filePath(QStringLiteral("help"));
    HelpWindow window(noFolderAtAll ? QString() : gone);
    QVERIFY(!window.openTopic(110));
    QVERIFY(window.currentPage().isEmpty());
    const QString message = window.message();
    QVERIFY2(message.contains(QStringLiteral("The help pages cannot be found")), qPrintable(message));
    // The places looked in are named, so the user can see what is missing where.
    const QString place = noFolderAtAll ? QDir::toNativeSeparators(HelpWindow::defaultHelpDirCandidates().constLast())
                                        : QDir::toNativeSeparators(gone);
    QVERIFY2(message.contains(place), qPrintable(message));

    QVERIFY(!window.openPage(QStringLiteral("index.html")));
    QVERIFY(window.message().contains(QStringLiteral("The help pages cannot be found")));
}

void TestHelpWindow::missingTopicListShowsAMessage()
{
    QTemporaryDir temp;
    writeFile(temp.filePath(QStringLiteral("index.html")), "<html><title>Contents</title><body>Contents</body></html>");
    HelpWindow window(temp.path());
    QVERIFY(!window.openTopic(110));
    QVERIFY2(window.message().contains(QStringLiteral("topics.txt")), qPrintable(window.message()));
    QVERIFY(window.message().contains(QStringLiteral("cannot be read")));
}

void TestHelpWindow::topicWhosePageIsMissingShowsAMessage()
{
    QTemporaryDir temp;
    writeFile(temp.filePath(QStringLiteral("topics.txt")), "110 index.html\n120 gone.html\n");
    writeFile(temp.filePath(QStringLiteral("index.html")), "<html><title>Contents</title><body>Contents</body></html>");
    HelpWindow window(temp.path());
    QVERIFY(window.openTopic(110));
    QVERIFY(!window.openTopic(120));
    QVERIFY2(window.message().contains(QStringLiteral("gone.html is missing")), qPrintable(window.message()));
    QVERIFY(window.currentPage().isEmpty());
    // Back returns to the page that was on show under the message.
    button(window, QStringLiteral("Back"))->click();
    QCOMPARE(window.currentPage(), QStringLiteral("index.html"));
}

void TestHelpWindow::findHelpDirTakesTheFirstUsableCandidate_data()
{
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("expected");

    // Placeholders, replaced in the test by folders made for it: "good1" and "good2" hold a
    // topic list, "bare" is a folder without one, "file" is a file named like a folder.
    QTest::newRow("only a good one") << QStringList{QStringLiteral("good1")} << QStringLiteral("good1");
    QTest::newRow("missing, then good") << QStringList{QStringLiteral("missing"), QStringLiteral("good1")} << QStringLiteral("good1");
    QTest::newRow("two good: the first wins") << QStringList{QStringLiteral("good2"), QStringLiteral("good1")} << QStringLiteral("good2");
    QTest::newRow("folder without topics skipped") << QStringList{QStringLiteral("bare"), QStringLiteral("good2")} << QStringLiteral("good2");
    QTest::newRow("empty candidate skipped") << QStringList{QString(), QStringLiteral("good1")} << QStringLiteral("good1");
    QTest::newRow("a file is not a folder") << QStringList{QStringLiteral("file")} << QString();
    QTest::newRow("nothing usable") << QStringList{QStringLiteral("missing"), QStringLiteral("bare")} << QString();
    QTest::newRow("no candidates") << QStringList{} << QString();
}

void TestHelpWindow::findHelpDirTakesTheFirstUsableCandidate()
{
    QFETCH(QStringList, candidates);
    QFETCH(QString, expected);

    QTemporaryDir temp;
    writeFile(temp.filePath(QStringLiteral("good1/topics.txt")), "110 index.html\n");
    writeFile(temp.filePath(QStringLiteral("good2/topics.txt")), "110 index.html\n");
    QVERIFY(QDir(temp.path()).mkpath(QStringLiteral("bare")));
    writeFile(temp.filePath(QStringLiteral("file")), "not a folder");

    for (QString &candidate : candidates) {
        if (!candidate.isEmpty())
            candidate = temp.filePath(candidate);
    }
    const QString found = HelpWindow::findHelpDir(candidates);
    QCOMPARE(found, expected.isEmpty() ? QString() : QDir::cleanPath(temp.filePath(expected)));
}

void TestHelpWindow::defaultCandidates()
{
    const QByteArray saved = qgetenv(HelpWindow::folderVariable);
    const auto restore = qScopeGuard([&saved] { qputenv(HelpWindow::folderVariable, saved); });
    const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/help");

    qputenv(HelpWindow::folderVariable, "/somewhere/else/help");
    QCOMPARE(HelpWindow::defaultHelpDirCandidates(), (QStringList{QStringLiteral("/somewhere/else/help"), besideProgram}));

    qunsetenv(HelpWindow::folderVariable);
    QCOMPARE(HelpWindow::defaultHelpDirCandidates(), QStringList{besideProgram});
}

void TestHelpWindow::parseTopics_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("contexts");
    QTest::addColumn<QStringList>("pages");

    QTest::newRow("two topics") << QByteArray("110 index.html\n120 main-window.html\n") << QList<int>{110, 120}
                                << QStringList{QStringLiteral("index.html"), QStringLiteral("main-window.html")};
    QTest::newRow("comments, blank lines, CR LF, extra spaces")
        << QByteArray("# heading\r\n\r\n   110    index.html  \r\n#120 commented.html\r\n") << QList<int>{110}
        << QStringList{QStringLiteral("index.html")};
    QTest::newRow("page with anchor") << QByteArray("130 checking-links.html#spaces") << QList<int>{130}
                                      << QStringList{QStringLiteral("checking-links.html#spaces")};
    QTest::newRow("malformed lines skipped") << QByteArray("abc index.html\n140\n150 two words.html\n160 ok.html\n")
                                             << QList<int>{160} << QStringList{QStringLiteral("ok.html")};
    QTest::newRow("later line wins") << QByteArray("110 old.html\n110 new.html\n") << QList<int>{110}
                                     << QStringList{QStringLiteral("new.html")};
    QTest::newRow("empty") << QByteArray() << QList<int>{} << QStringList{};
}

void TestHelpWindow::parseTopics()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, contexts);
    QFETCH(QStringList, pages);

    const QHash<int, QString> topics = HelpWindow::parseTopics(text);
    QCOMPARE(topics.size(), contexts.size());
    for (qsizetype i = 0; i < contexts.size(); ++i)
        QCOMPARE(topics.value(contexts.at(i)), pages.at(i));
}

void TestHelpWindow::backForwardAndContents()
{
    HelpWindow window(m_helpDir);
    QToolButton *back = button(window, QStringLiteral("Back"));
    QToolButton *forward = button(window, QStringLiteral("Forward"));
    QToolButton *contents = button(window, QStringLiteral("Contents"));
    QVERIFY(back && forward && contents);

    QVERIFY(window.openTopic(120));
    QVERIFY(!back->isEnabled());
    QVERIFY(!forward->isEnabled());

    // Following a link of the page, as a click on it does.
    emit browserOf(window)->anchorClicked(QUrl(QStringLiteral("results.html")));
    QCOMPARE(window.currentPage(), QStringLiteral("results.html"));
    QVERIFY(shownText(window).contains(QStringLiteral("Bad URL")));
    QVERIFY(back->isEnabled());

    back->click();
    QCOMPARE(window.currentPage(), QStringLiteral("main-window.html"));
    QVERIFY(forward->isEnabled());
    forward->click();
    QCOMPARE(window.currentPage(), QStringLiteral("results.html"));

    contents->click();
    QCOMPARE(window.currentPage(), QStringLiteral("index.html"));
    QCOMPARE(window.currentTitle(), QStringLiteral("Pellwick Help"));

    // A link to a page that is not there leaves a message, and Back returns from it.
    emit browserOf(window)->anchorClicked(QUrl(QStringLiteral("no-such-page.html")));
    QVERIFY(window.message().contains(QStringLiteral("no-such-page.html is missing")));
    back->click();
    QCOMPARE(window.currentPage(), QStringLiteral("index.html"));
}

void TestHelpWindow::pageWithAnchor()
{
    HelpWindow window(m_helpDir);
    window.resize(600, 400);
    QVERIFY(window.openPage(QStringLiteral("checking-links.html#spaces")));
    QCOMPARE(window.currentPage(), QStringLiteral("checking-links.html"));
    QCOMPARE(browserOf(window)->source().fragment(), QStringLiteral("spaces"));
}

void TestHelpWindow::linksOutsideTheHelpGoToTheDesktop()
{
    QStringList opened;
    setDesktopOpenerForTesting([&opened](const QString &target) { opened << target; });

    HelpWindow window(m_helpDir);
    QVERIFY(window.openTopic(110));
    emit browserOf(window)->anchorClicked(QUrl(QStringLiteral("mailto:someone@example.com")));
    emit browserOf(window)->anchorClicked(QUrl(QStringLiteral("http://example.com/page.htm")));

    QCOMPARE(opened, (QStringList{QStringLiteral("mailto:someone@example.com"), QStringLiteral("http://example.com/page.htm")}));
    QCOMPARE(window.currentPage(), QStringLiteral("index.html"));
}

void TestHelpWindow::oneWindowIsReusedAndRaised()
{
    QVERIFY(!HelpWindow::instance());

    QPointer<HelpWindow> first = HelpWindow::showTopic(110);
    QVERIFY(first);
    QCOMPARE(HelpWindow::instance(), first.data());
    QVERIFY(first->isVisible());
    QCOMPARE(first->currentPage(), QStringLiteral("index.html"));
    QCOMPARE(first->helpDir(), QDir::cleanPath(QDir(m_helpDir).absolutePath()));
    // Help left open must not keep the program running after its main window closed.
    QVERIFY(!first->testAttribute(Qt::WA_QuitOnClose));

    first->showMinimized();
    HelpWindow *again = HelpWindow::showTopic(120);
    QCOMPARE(again, first.data());
    QCOMPARE(again->currentPage(), QStringLiteral("main-window.html"));
    QVERIFY(again->isVisible());
    QVERIFY(!(again->windowState() & Qt::WindowMinimized));

    // Closing destroys it; the next request makes a fresh one.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(!HelpWindow::instance());

    HelpWindow *next = HelpWindow::showTopic(999);
    QVERIFY(next);
    QVERIFY(next->message().contains(QStringLiteral("999")));
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
