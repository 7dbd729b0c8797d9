#include "app/MainWindow.h"
#include "harness/TestMain.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

// Everything in the window stays legible down to its minimum size: a Name too long for the list
// is cut with "…" after a good part of it, and the captions under the list are whole.
class TestLegibility : public QObject
{
    Q_OBJECT

private slots:
    void atEverySize_data();
    void atEverySize();
};

namespace {
const QString LongName = QStringLiteral("A partner site with a long name");
}

void TestLegibility::atEverySize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("minimum") << QSize(588, 368);
    QTest::newRow("initial") << QSize(660, 441);
    QTest::newRow("wide") << QSize(900, 500);
}

void TestLegibility::atEverySize()
{
    QFETCH(QSize, size);

    SiteRow longSite;
    longSite.name = LongName;
    longSite.url = QStringLiteral("example.com/links.htm");
    longSite.shortCheck = QStringLiteral("mysite.com");
    SiteRow shortSite = longSite;
    shortSite.name = QStringLiteral("abc");
    // Enough sites for the list to scroll: its scroll bar takes room from the names too.
    QList<SiteRow> rows{longSite, shortSite};
    for (int i = 0; i < 40; ++i) {
        SiteRow more = shortSite;
        more.name = QStringLiteral("site %1").arg(i, 2, 10, QLatin1Char('0'));
        rows << more;
    }
    WindowFixture fixture(rows);
    MainWindow *mainWindow = fixture.mainWindow();
    mainWindow->resize(size);
    QTest::qWait(50);
    QCOMPARE(mainWindow->size(), size);

    // Set PELLWICK_GRAB_DIR to look at the window at each size.
    if (!qEnvironmentVariableIsEmpty("PELLWICK_GRAB_DIR"))
        mainWindow->grab().save(QDir(qEnvironmentVariable("PELLWICK_GRAB_DIR"))
                                    .filePath(QStringLiteral("window-%1x%2.png").arg(size.width()).arg(size.height())));

    ColumnListBox *list = mainWindow->siteList();
    const int longRow = list->indexOf(LongName);
    const int shortRow = list->indexOf(QStringLiteral("abc"));
    QVERIFY(longRow >= 0 && shortRow >= 0);
    const QString shown = list->drawnText(longRow);
    QVERIFY2(shown.endsWith(QStringLiteral("\u2026")), qPrintable(shown));
    // Names stay readable: a good part of a long name, not the ellipsis alone, also at the
    // smallest size, where the record column gives way to the list.
    QVERIFY2(shown.size() > 12, qPrintable(shown));
    QVERIFY(LongName.startsWith(shown.chopped(1)));
    QCOMPARE(list->drawnText(shortRow), QStringLiteral("abc"));
    // The shown text fits the part of the text column inside the list.
    QVERIFY(QFontMetrics(list->font()).horizontalAdvance(shown) <= list->width() - list->imageColumnWidth());

    for (QPushButton *button : {mainWindow->showLastResultsButton(), mainWindow->clearResultsButton()}) {
        const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text());
        QVERIFY2(needed <= button->width() - 4,
            qPrintable(QStringLiteral("%1: %2 of %3").arg(button->text()).arg(needed).arg(button->width())));
        QVERIFY(button->font().pixelSize() >= 8);
    }

    QLabel *footer = mainWindow->footerLabel();
    QTextDocument document;
    document.setHtml(footer->text());
    QFont bold = footer->font();
    bold.setBold(true);
    for (const QString &word :
        document.toPlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        QVERIFY2(QFontMetrics(bold).horizontalAdvance(word) <= footer->width(), qPrintable(word));
    QVERIFY2(footer->heightForWidth(footer->width()) <= footer->height(),
        qPrintable(
            QStringLiteral("%1 needed, %2 given").arg(footer->heightForWidth(footer->width())).arg(footer->height())));
    QVERIFY(footer->font().pixelSize() >= 8);
    QVERIFY(footer->geometry().bottom() < mainWindow->listArea()->height());
}

PELLWICK_TEST_MAIN(TestLegibility)
#include "tst_legibility.moc"
