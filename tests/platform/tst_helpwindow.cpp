#include "harness/TestMain.h"
#include "platform/DesktopOpener.h"
#include "widgets/HelpWindow.h"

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

// A small folder of help pages made for these tests.
QString sampleHelpDir()
{
    return QDir::cleanPath(QStringLiteral(PELLWICK_TEST_DATA "/help"));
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

} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void topicOpensItsPage_data();
    void topicOpensItsPage();
    void titleNamesThePageAndTheHelp_data();
    void titleNamesThePageAndTheHelp();

    void unknownTopicShowsAMessage();
    void missingFolderShowsAMessage_data();
    void missingFolderShowsAMessage();
    void missingTopicListShowsAMessage();
    void topicWhosePageIsMissingShowsAMessage();

    void findHelpDirTakesTheFirstUsableCandidate_data();
    void findHelpDirTakesTheFirstUsableCandidate();
    void candidatesAreTheApplications();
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
    QApplication::setApplicationName(QStringLiteral("Sample"));
    m_helpDir = sampleHelpDir();
    QVERIFY(QFileInfo(QDir(m_helpDir).filePath(QStringLiteral("topics.txt"))).isFile());
    HelpWindow::setHelpDirCandidates({m_helpDir});
}

void TestHelpWindow::topicOpensItsPage_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("phrase");

    QTest::newRow("contents") << 110 << QStringLiteral("index.html") << QStringLiteral("Sample Help")
                              << QStringLiteral("The contents");
    QTest::newRow("a page") << 120 << QStringLiteral("main.html") << QStringLiteral("The main page")
                            << QStringLiteral("What the main page says");
    QTest::newRow("a part of a page") << 130 << QStringLiteral("second.html") << QStringLiteral("The second page")
                                      << QStringLiteral("The part the topic points at");
}

void TestHelpWindow::topicOpensItsPage()
{
    QFETCH(int, context);
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QString, phrase);

    HelpWindow window(m_helpDir);
    QVERIFY(window.openTopic(context));
    QCOMPARE(window.requestedTopic(), context);
    QCOMPARE(window.currentPage(), page);
    QCOMPARE(window.currentTitle(), title);
    QVERIFY(window.message().isEmpty());
    QVERIFY(shownText(window).contains(phrase));
}

// The window's title names the page and the application's help; a page titled like the help as
// a whole (the contents) is not named twice.
void TestHelpWindow::titleNamesThePageAndTheHelp_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");

    QTest::newRow("contents") << QStringLiteral("index.html") << QStringLiteral("Sample Help");
    QTest::newRow("a page") << QStringLiteral("main.html") << QStringLiteral("The main page - Sample Help");
    QTest::newRow("no page") << QStringLiteral("gone.html") << QStringLiteral("Sample Help");
}

void TestHelpWindow::titleNamesThePageAndTheHelp()
{
    QFETCH(QString, page);
    QFETCH(QString, title);

    HelpWindow window(m_helpDir);
    window.openPage(page);
    QCOMPARE(window.windowTitle(), title);
}

void TestHelpWindow::cleanup()
{
    setDesktopOpenerForTesting({});
    delete HelpWindow::instance();
}

void TestHelpWindow::unknownTopicShowsAMessage()
{
    HelpWindow window(m_helpDir);
    QVERIFY(!window.openTopic(999));
    QCOMPARE(window.requestedTopic(), 999);
    QVERIFY(window.currentPage().isEmpty());
    QVERIFY2(window.message().contains(QStringLiteral("There is no help page for topic number 999")),
        qPrintable(window.message()));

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
    const QString place = noFolderAtAll ? QDir::toNativeSeparators(HelpWindow::helpDirCandidates().constLast())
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
    QTest::newRow("missing, then good") << QStringList{QStringLiteral("missing"), QStringLiteral("good1")}
                                        << QStringLiteral("good1");
    QTest::newRow("two good: the first wins")
        << QStringList{QStringLiteral("good2"), QStringLiteral("good1")} << QStringLiteral("good2");
    QTest::newRow("folder without topics skipped")
        << QStringList{QStringLiteral("bare"), QStringLiteral("good2")} << QStringLiteral("good2");
    QTest::newRow("empty candidate skipped")
        << QStringList{QString(), QStringLiteral("good1")} << QStringLiteral("good1");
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

void TestHelpWindow::candidatesAreTheApplications()
{
    const auto restore = qScopeGuard([this] { HelpWindow::setHelpDirCandidates({m_helpDir}); });
    HelpWindow::setHelpDirCandidates({QStringLiteral("/somewhere/else/help"), QStringLiteral("/another")});
    QCOMPARE(HelpWindow::helpDirCandidates(),
        (QStringList{QStringLiteral("/somewhere/else/help"), QStringLiteral("/another")}));
    // Nothing named: beside the executable.
    HelpWindow::setHelpDirCandidates({});
    QCOMPARE(
        HelpWindow::helpDirCandidates(), QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/help")});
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
    emit browserOf(window)->anchorClicked(QUrl(QStringLiteral("second.html")));
    QCOMPARE(window.currentPage(), QStringLiteral("second.html"));
    QVERIFY(shownText(window).contains(QStringLiteral("A part further down")));
    QVERIFY(back->isEnabled());

    back->click();
    QCOMPARE(window.currentPage(), QStringLiteral("main.html"));
    QVERIFY(forward->isEnabled());
    forward->click();
    QCOMPARE(window.currentPage(), QStringLiteral("second.html"));

    contents->click();
    QCOMPARE(window.currentPage(), QStringLiteral("index.html"));
    QCOMPARE(window.currentTitle(), QStringLiteral("Sample Help"));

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
    QVERIFY(window.openPage(QStringLiteral("second.html#part")));
    QCOMPARE(window.currentPage(), QStringLiteral("second.html"));
    QCOMPARE(browserOf(window)->source().fragment(), QStringLiteral("part"));
}

void TestHelpWindow::linksOutsideTheHelpGoToTheDesktop()
{
    QStringList opened;
    setDesktopOpenerForTesting([&opened](const QString &target) { opened << target; });

    HelpWindow window(m_helpDir);
    QVERIFY(window.openTopic(110));
    emit browserOf(window)->anchorClicked(QUrl(QStringLiteral("mailto:someone@example.com")));
    emit browserOf(window)->anchorClicked(QUrl(QStringLiteral("http://example.com/page.htm")));

    QCOMPARE(opened,
        (QStringList{QStringLiteral("mailto:someone@example.com"), QStringLiteral("http://example.com/page.htm")}));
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
    QCOMPARE(again->currentPage(), QStringLiteral("main.html"));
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

PELLWICK_TEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
