#include "transfer/WizardLook.h"
#include "app/ApplicationSetup.h"
#include "platform/widgets/HelpWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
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
};

// The help window finds the program's pages where the program tells it, as at every start.
void TestWizardLook::initTestCase()
{
    HelpWindow::setHelpDirCandidates(helpFolders());
}

void TestWizardLook::cleanup()
{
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
    for (const QPoint corner : {QPoint(0, 0), QPoint(94, 204)}) {
        const QColor colour = image.pixelColor(corner);
        QVERIFY2(colour.blue() > colour.red() && colour.value() < 160, qPrintable(colour.name()));
    }
}

void TestWizardLook::everyPageShowsItsDescriptionAndTheBanner()
{
    QWizard wizard;
    WizardLook::apply(&wizard, WizardLook::ImportHelpTopic);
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
    HelpWindow *window = HelpWindow::instance();
    QVERIFY(window);
    QCOMPARE(window->requestedTopic(), topic);
    QCOMPARE(window->currentPage(), page);
    QVERIFY2(window->message().isEmpty(), qPrintable(window->message()));
}

QTEST_MAIN(TestWizardLook)
#include "tst_wizardlook.moc"
