/*
 * Tests the look that WizardLook gives a QWizard and the help placement from WizardHelp. The
 * banner is checked as a picture of its own, and every page must show its title, its description
 * and the side banner. The help button must open a HelpWindow owned by the wizard on the topic's
 * page. WizardHelp::placeBeside is checked against a table of wizard, size and screen cases. A
 * modal wizard must leave its own help unblocked. initTestCase points HelpWindow at the help
 * folders before any test runs, and cleanup deletes the shared HelpWindow instance after each test
 * so no help window carries over.
 */
#include "app/ApplicationSetup.h"
#include "app/transfer/WizardHelp.h"
#include "app/transfer/WizardLook.h"
#include "harness/TestMain.h"
#include "widgets/HelpWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <QWizardPage>

class TestWizardLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void bannerIsTheProgramsOwnPicture();
    void everyPageShowsItsDescriptionAndTheBanner();
    void helpOpensTheWizardsPage_data();
    void helpOpensTheWizardsPage();
    void helpIsPlacedBesideTheWizard_data();
    void helpIsPlacedBesideTheWizard();
    void helpIsUsableWhileTheWizardIsModal();
};

// The help window finds the program's pages where the program tells it, as at every start.
void TestWizardLook::initTestCase()
{
    HelpWindow::setHelpDirCandidates(helpFolders());
}

void TestWizardLook::cleanup()
{
    // Deleting the shared instance means the next test, and HelpWindow::showTopic in the modal
    // test, start with no help window left over.
    if (HelpWindow *help = HelpWindow::instance())
        delete help;
}

void TestWizardLook::bannerIsTheProgramsOwnPicture()
{
    const QPixmap banner = WizardLook::banner();
    QVERIFY(!banner.isNull());
    QCOMPARE(banner.size(), QSize(95, 205));
    // Dark blue ground at the corners, not a blank or placeholder picture.
    const QImage image = banner.toImage();
    // These are the opposite corners of the 95 by 205 picture checked above.
    for (const QPoint corner : {QPoint(0, 0), QPoint(94, 204)}) {
        const QColor colour = image.pixelColor(corner);
        // The colour must lean to blue and have an HSV value below 160, so it is dark; on failure
        // its name is printed.
        QVERIFY2(colour.blue() > colour.red() && colour.value() < 160, qPrintable(colour.name()));
    }
}

void TestWizardLook::everyPageShowsItsDescriptionAndTheBanner()
{
    QWizard wizard;
    WizardLook::apply(&wizard, WizardLook::ImportHelpTopic);
    // Two pages, so that next() really moves and each page's own texts are checked.
    for (int i = 0; i < 2; ++i) {
        auto *page = new QWizardPage;
        WizardLook::describe(page, QStringLiteral("Step %1").arg(i), QStringLiteral("What to do on step %1.").arg(i));
        wizard.addPage(page);
    }
    QCOMPARE(wizard.wizardStyle(), QWizard::ModernStyle);
    auto *side = qobject_cast<QLabel *>(wizard.sideWidget());
    QVERIFY(side);
    QCOMPARE(side->pixmap().size(), QSize(95, 205));
    wizard.show();
    // Labels report isVisible() only once the window is shown, so the checks below wait for it to
    // be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(wizard.currentPage()->title(), QStringLiteral("Step %1").arg(i));
        QCOMPARE(wizard.currentPage()->subTitle(), QStringLiteral("What to do on step %1.").arg(i));
        QVERIFY(side->isVisible());
        // The description panel is laid out above the page: its texts are shown in labels.
        bool shown = false;
        for (QLabel *label : wizard.findChildren<QLabel *>())
            shown = shown || (label->isVisible() && label->text() == QStringLiteral("What to do on step %1.").arg(i));
        QVERIFY(shown);
        wizard.next();
    }
}

// Import and export share one help page.
void TestWizardLook::helpOpensTheWizardsPage_data()
{
    QTest::addColumn<int>("topic");
    QTest::addColumn<QString>("page");
    QTest::newRow("import") << WizardLook::ImportHelpTopic << "import-export.html";
    QTest::newRow("export") << WizardLook::ExportHelpTopic << "import-export.html";
}

void TestWizardLook::helpOpensTheWizardsPage()
{
    QFETCH(int, topic);
    QFETCH(QString, page);
    QWizard wizard;
    WizardLook::apply(&wizard, topic);
    wizard.addPage(new QWizardPage);
    wizard.show();
    QAbstractButton *help = wizard.button(QWizard::HelpButton);
    QVERIFY(help->isVisible());
    help->click();
    // The help is looked up among the wizard's children, so a window parented elsewhere would not
    // be found.
    auto *window = wizard.findChild<HelpWindow *>();
    QVERIFY(window);
    QCOMPARE(window->requestedTopic(), topic);
    QCOMPARE(window->currentPage(), page);
    // An empty message is required; on failure the message text is printed.
    QVERIFY2(window->message().isEmpty(), qPrintable(window->message()));
}

void TestWizardLook::helpIsPlacedBesideTheWizard_data()
{
    QTest::addColumn<QRect>("wizard");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("placed");
    const QRect screen(0, 0, 1920, 1000);
    // The wizard ends at 100 + 740 = 840, and 840 + 780 = 1620 fits in 1920, so the help keeps its
    // size and the wizard's top.
    QTest::newRow("room on the right") << QRect(100, 200, 740, 590) << QSize(780, 600) << QRect(840, 200, 780, 600);
    // There are only 1920 - 1740 = 180 pixels on the right, so the help goes left at 1000 - 780 =
    // 220.
    QTest::newRow("room on the left only")
        << QRect(1000, 100, 740, 590) << QSize(780, 600) << QRect(220, 100, 780, 600);
    // At the wizard's top of 435 the 610-high help would end at 1045, so it moves up to 1000 - 610
    // = 390.
    QTest::newRow("low wizard: moved up to stay on the screen")
        << QRect(100, 435, 740, 590) << QSize(780, 610) << QRect(840, 390, 780, 610);
    // The right has 1920 - 1240 = 680 pixels and the left 500, so the help takes the right at
    // width 680.
    QTest::newRow("no full room: narrower on the side with more room")
        << QRect(500, 100, 740, 590) << QSize(780, 600) << QRect(1240, 100, 680, 600);
    // The right has 1920 - 1440 = 480 pixels and the left 700, so the help fills the left from 0.
    QTest::newRow("no full room, more on the left")
        << QRect(700, 100, 740, 590) << QSize(780, 600) << QRect(0, 100, 700, 600);
    // The right has 220 pixels and the left 300; the help keeps its full 780 at x 0 and covers
    // part of the wizard.
    QTest::newRow("too little room on either side: overlaps on the side with more room")
        << QRect(300, 100, 1400, 590) << QSize(780, 600) << QRect(0, 100, 780, 600);
    // This row uses a 1280-wide screen, chosen by its tag below, which leaves 1280 - 731 = 549
    // pixels.
    QTest::newRow("a 731 pixel wizard on a 1280 pixel screen")
        << QRect(0, 0, 731, 560) << QSize(780, 580) << QRect(731, 0, 549, 580);
    // The width is cut to the 1920 - 840 = 1080 pixels on the right, and the height to the
    // 1000-pixel screen, from y 0.
    QTest::newRow("larger than the screen: made to fit beside")
        << QRect(100, 100, 740, 590) << QSize(2500, 1200) << QRect(840, 0, 1080, 1000);
    // The screen is (1920, 0, 1600, 900), so its right edge is 3520 and leaves 820 pixels beside
    // the wizard's edge at 2700.
    QTest::newRow("screen not at the origin")
        << QRect(2000, 50, 700, 500) << QSize(600, 500) << QRect(2700, 50, 600, 500);
}

void TestWizardLook::helpIsPlacedBesideTheWizard()
{
    QFETCH(QRect, wizard);
    QFETCH(QSize, wanted);
    QFETCH(QRect, placed);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // The rows carry no screen column, so the screen is chosen from the data tag, with 1920 by
    // 1000 as the default.
    const QRect screen = tag == QLatin1String("screen not at the origin") ? QRect(1920, 0, 1600, 900)
        : tag.startsWith(QLatin1String("a 731 pixel wizard"))             ? QRect(0, 0, 1280, 1000)
                                                                          : QRect(0, 0, 1920, 1000);
    const QRect got = WizardHelp::placeBeside(wizard, wanted, screen);
    QCOMPARE(got, placed);
    // Whatever the case, the result must lie wholly on the screen.
    QVERIFY(screen.contains(got));
}

// A modal wizard blocks every window but its own: the help it opens must be one of its own, and
// lie on the screen.
void TestWizardLook::helpIsUsableWhileTheWizardIsModal()
{
    QWizard wizard;
    WizardLook::apply(&wizard, WizardLook::ImportHelpTopic);
    wizard.addPage(new QWizardPage);
    wizard.resize(400, 300);

    // Which windows Qt has told that a modal window blocks them (the widget or its window).
    struct BlockWatch : QObject
    {
        QSet<QObject *> blocked;
        // Installed on qApp, the filter sees events for every object; returning false lets them go
        // on as usual.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::WindowBlocked)
                blocked.insert(watched);
            if (event->type() == QEvent::WindowUnblocked)
                blocked.remove(watched);
            return false;
        }
        bool blocks(QWidget *widget) const
        {
            // Qt may deliver the event to the widget or to its QWindow, so both are checked.
            return widget && (blocked.contains(widget) || blocked.contains(widget->windowHandle()));
        }
    } watch;
    qApp->installEventFilter(&watch);
    bool applicationHelpBlocked = false;
    // This starts as true so that the test fails if the wizard's help window is never found.
    bool ownHelpBlocked = true;
    QRect placed;
    QRect screen;
    QString page;
    // The zero timer fires inside exec()'s modal loop, so both help windows open while the wizard
    // is modal.
    QTimer::singleShot(0, &wizard, [&] {
        // The application's own help window, opened from the main window, is blocked...
        HelpWindow *other = HelpWindow::showTopic(110);
        // This lets the WindowBlocked event arrive before it is checked.
        QCoreApplication::processEvents();
        applicationHelpBlocked = watch.blocks(other);
        // ... the wizard's is not.
        wizard.button(QWizard::HelpButton)->click();
        auto *help = wizard.findChild<HelpWindow *>();
        QCoreApplication::processEvents();
        if (help) {
            ownHelpBlocked = watch.blocks(help);
            placed = help->frameGeometry();
            screen = wizard.screen()->availableGeometry();
            page = help->currentPage();
        }
        // Rejecting ends exec(), so the checks after it run.
        wizard.reject();
    });
    wizard.exec();
    qApp->removeEventFilter(&watch);
    QVERIFY(applicationHelpBlocked);
    QVERIFY(!ownHelpBlocked);
    QCOMPARE(page, QStringLiteral("import-export.html"));
    QVERIFY2(screen.contains(placed),
        qPrintable(
            QStringLiteral("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
    // Where the screen leaves room beside the wizard, the help does not cover it (the placing
    // itself is checked case by case above).
    if (screen.width() - wizard.frameGeometry().width() >= WizardHelp::UsableWidth)
        QVERIFY(!placed.intersects(wizard.frameGeometry()));
}

PELLWICK_TEST_MAIN(TestWizardLook)
#include "tst_wizardlook.moc"
