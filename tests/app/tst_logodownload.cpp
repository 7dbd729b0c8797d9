#include "app/MainWindow.h"
#include "harness/TestMain.h"
#include "platform/UrlGrabber.h"
#include "support/TestHttpServer.h"
#include "support/UserSettingsFile.h"
#include "support/WindowFixture.h"
#include "widgets/ColumnListBox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString LogoPath = QStringLiteral("/images/pellwick_logo.jpg");
const QString LogoFile = QStringLiteral("pellwick_logo.jpg");
const QString Warning = QStringLiteral("This computer may not be connected to the Internet");

// A logo with a colour of its own and a shape unlike the place it is shown in.
QImage makeLogo()
{
    QImage logo(194, 38, QImage::Format_RGB32);
    logo.fill(QColor(200, 30, 40));
    QPainter painter(&logo);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(logo.rect().adjusted(12, 0, -12, 0), Qt::AlignCenter, QStringLiteral("HARROWBY"));
    return logo;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool closeTo(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

SiteRow partnerSite()
{
    SiteRow row;
    row.name = QStringLiteral("Partner");
    row.url = QStringLiteral("partner.example");
    row.shortCheck = QStringLiteral("mysite.com");
    return row;
}

// The window's own logo, as the program carries it and as a label holds it: through a pixmap, whose
// premultiplied pixels round the logo's half-transparent edges differently on different processors.
QImage bundledLogo()
{
    return QPixmap(QStringLiteral(":/logo/pellwick-logo.png")).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool showsBundledLogo(const MainWindow *mainWindow)
{
    const QImage shown = mainWindow->logoLabel()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    return !shown.isNull() && shown == bundledLogo();
}

// The settings file naming `address` as the logo's.
QByteArray logoSetting(const QString &address)
{
    return "[Web]\nLogoAddress=" + address.toUtf8() + "\n";
}

// Shows the window with the logo address of the settings file set to the test server.
// `boxes`: how many message boxes the test expects (each answered OK).
struct LogoWindow
{
    LogoWindow(const QString &address, const QList<SiteRow> &rows = {}, int boxes = 0) :
        settings(logoSetting(address)),
        fixture(rows, false)
    {
        fixture.responder.expectOk(boxes);
        fixture.show();
    }
    UserSettingsFile settings;
    WindowFixture fixture;
};

// True once the download has ended and its outcome has been handled.
bool downloadHandled(const WindowFixture &fixture)
{
    return !fixture.mainWindow()->logoDownloader()->isRunning();
}

} // namespace

// The window's logo: its own, unless the user's settings name a logo address, which is then
// fetched in the background each time the window is shown.
class TestLogoDownload : public QObject
{
    Q_OBJECT

private slots:
    void startWithoutSettingFetchesNothingAndWarnsOfNothing();
    void configuredLogoThatArrivesIsShownAndItsFileRemoved_data();
    void configuredLogoThatArrivesIsShownAndItsFileRemoved();
    void configuredDownloadThatFailsWarnsOnceAndLeavesNoFile_data();
    void configuredDownloadThatFailsWarnsOnceAndLeavesNoFile();
    void somethingThatIsNotAPictureKeepsTheOwnLogo_data();
    void somethingThatIsNotAPictureKeepsTheOwnLogo();
    void silentServerDoesNotDelayTheWindow();
    void addressThatIsNotForTheWebIsNotFetched_data();
    void addressThatIsNotForTheWebIsNotFetched();
};

// A machine without a network starts as any other: its own logo, no download, no warning, no
// file in the data folder.
void TestLogoDownload::startWithoutSettingFetchesNothingAndWarnsOfNothing()
{
    WindowFixture fixture({partnerSite()});
    MainWindow *mainWindow = fixture.mainWindow();
    QVERIFY(mainWindow->logoAddress().isEmpty());
    QVERIFY(!mainWindow->logoDownloader()->isRunning());
    QTest::qWait(300);
    QVERIFY(fixture.responder.prompts().isEmpty());
    QVERIFY(showsBundledLogo(mainWindow));
    QVERIFY(mainWindow->logoLabel()->hasScaledContents());
    QCOMPARE(mainWindow->logoLabel()->size(), QSize(97, 19));
    QVERIFY(!QFile::exists(fixture.filePath(LogoFile)));
    QCOMPARE(QDir(fixture.dir()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter(QStringLiteral("logo")),
        QStringList());
}

void TestLogoDownload::configuredLogoThatArrivesIsShownAndItsFileRemoved_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("JPEG") << encoded(makeLogo(), "JPG");
    QTest::newRow("PNG under the JPEG name") << encoded(makeLogo(), "PNG");
}

void TestLogoDownload::configuredLogoThatArrivesIsShownAndItsFileRemoved()
{
    QFETCH(QByteArray, body);
    QVERIFY(!body.isEmpty());

    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setRoute(LogoPath, 200, body, "image/jpeg");
    LogoWindow window(server.url(LogoPath));
    MainWindow *mainWindow = window.fixture.mainWindow();
    QCOMPARE(mainWindow->logoAddress(), server.url(LogoPath));

    QTRY_VERIFY(!showsBundledLogo(mainWindow));
    const QPixmap shown = mainWindow->logoLabel()->pixmap();
    QCOMPARE(shown.size(), makeLogo().size());
    QVERIFY(closeTo(shown.toImage().pixelColor(3, 3), QColor(200, 30, 40)));
    QVERIFY(mainWindow->logoLabel()->hasScaledContents());
    QVERIFY(!QFile::exists(window.fixture.filePath(LogoFile)));
    QVERIFY(window.fixture.responder.prompts().isEmpty());

    // The request as the logo's server sees it.
    QCOMPARE(server.requestCount(LogoPath), 1);
    const RecordedRequest request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.httpVersion, QByteArray("HTTP/1.0"));
    QCOMPARE(request.header("User-Agent"), QByteArray("JEDI-VCL"));

    if (qEnvironmentVariableIsSet("PELLWICK_SNAPSHOT_DIR") && QTest::currentDataTag() == QLatin1String("JPEG"))
        mainWindow->grab().save(
            QDir(qEnvironmentVariable("PELLWICK_SNAPSHOT_DIR")).filePath(QStringLiteral("window_logo.png")));
}

void TestLogoDownload::configuredDownloadThatFailsWarnsOnceAndLeavesNoFile_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("empty answer") << QStringLiteral("empty");
    QTest::newRow("connection closed without an answer") << QStringLiteral("closed");
    QTest::newRow("nobody listening") << QStringLiteral("refused");
    QTest::newRow("not found") << QStringLiteral("404");
    QTest::newRow("name that does not resolve") << QStringLiteral("unresolved");
}

void TestLogoDownload::configuredDownloadThatFailsWarnsOnceAndLeavesNoFile()
{
    QFETCH(QString, kind);

    TestHttpServer server;
    QString address = server.url(LogoPath);
    if (kind == QLatin1String("empty")) {
        server.setRoute(LogoPath, 200, QByteArray(), "image/jpeg");
    } else if (kind == QLatin1String("closed")) {
        server.setRawResponse(LogoPath, QByteArray(), true);
    } else if (kind == QLatin1String("404")) {
        server.setRoute(LogoPath, 404, "<html><body>Not Found</body></html>");
    } else if (kind == QLatin1String("unresolved")) {
        address = QStringLiteral("http://logo.invalid") + LogoPath;
    } else {
        auto gone = std::make_unique<TestHttpServer>();
        address = gone->url(LogoPath);
        gone.reset();
    }
    LogoWindow window(address, {}, 1);
    MainWindow *mainWindow = window.fixture.mainWindow();

    QTRY_VERIFY_WITH_TIMEOUT(downloadHandled(window.fixture), 30000);
    // Anything still queued for the window has been delivered: one warning, not more.
    QCoreApplication::processEvents();
    QCOMPARE(window.fixture.responder.prompts().size(), 1);
    const MessageBoxes::Prompt prompt = window.fixture.responder.prompts().first();
    QCOMPARE(prompt.text, Warning);
    QCOMPARE(prompt.caption, QStringLiteral("Warning"));
    QCOMPARE(prompt.buttons, MessageBoxes::Buttons::Ok);

    QVERIFY(!QFile::exists(window.fixture.filePath(LogoFile)));
    QCOMPARE(QDir(window.fixture.dir()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter(QStringLiteral("logo")),
        QStringList());
    QVERIFY(showsBundledLogo(mainWindow));
    QVERIFY(mainWindow->isVisible());
}

void TestLogoDownload::somethingThatIsNotAPictureKeepsTheOwnLogo_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("text under the picture's name") << QByteArray("not a picture at all");
    QTest::newRow("JPEG start, then rubbish") << QByteArray("\xFF\xD8\xFF\xE0").append(QByteArray(300, '\x01'));
}

void TestLogoDownload::somethingThatIsNotAPictureKeepsTheOwnLogo()
{
    QFETCH(QByteArray, body);

    TestHttpServer server;
    server.setRoute(LogoPath, 200, body, "image/jpeg");
    LogoWindow window(server.url(LogoPath), {partnerSite()});
    MainWindow *mainWindow = window.fixture.mainWindow();

    QTRY_VERIFY(downloadHandled(window.fixture));
    QCoreApplication::processEvents();
    QCOMPARE(server.requestCount(LogoPath), 1);
    QVERIFY(showsBundledLogo(mainWindow));
    // Nothing is said about a logo that cannot be shown, and what came is not kept.
    QVERIFY(window.fixture.responder.prompts().isEmpty());
    QVERIFY(!QFile::exists(window.fixture.filePath(LogoFile)));
    // The window carries on as before.
    QVERIFY(mainWindow->isVisible());
    QCOMPARE(mainWindow->siteList()->count(), 1);
    QVERIFY(mainWindow->runAllButton()->isEnabled());
}

// A logo server that takes the request and never answers: the window is up and usable while
// the download is still waiting.
void TestLogoDownload::silentServerDoesNotDelayTheWindow()
{
    TestHttpServer server;
    server.setSilent(LogoPath);
    auto window = std::make_unique<LogoWindow>(server.url(LogoPath), QList<SiteRow>{partnerSite()});
    MainWindow *mainWindow = window->fixture.mainWindow();

    QVERIFY(mainWindow->isVisible());
    QVERIFY(mainWindow->logoDownloader()->isRunning());
    QCOMPARE(mainWindow->siteList()->count(), 1);
    QVERIFY(mainWindow->runAllButton()->isEnabled());

    QTRY_COMPARE(server.requestCount(LogoPath), 1);
    QVERIFY(mainWindow->isVisible());
    QVERIFY(mainWindow->logoDownloader()->isRunning());
    QVERIFY(showsBundledLogo(mainWindow));
    QVERIFY(window->fixture.responder.prompts().isEmpty());
    // Closing the window gives the waiting download up; nothing is reported afterwards.
    const QString logoFile = window->fixture.filePath(LogoFile);
    window.reset();
    QVERIFY(!QFile::exists(logoFile));
}

void TestLogoDownload::addressThatIsNotForTheWebIsNotFetched_data()
{
    QTest::addColumn<QString>("address");

    QTest::newRow("blank") << QStringLiteral("   ");
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("no scheme") << QStringLiteral("logo.example/logo.jpg");
    QTest::newRow("ftp") << QStringLiteral("ftp://logo.example/logo.jpg");
}

// Only an http or https address counts as a logo address: anything else is as if none were set.
void TestLogoDownload::addressThatIsNotForTheWebIsNotFetched()
{
    QFETCH(QString, address);

    LogoWindow window(address);
    MainWindow *mainWindow = window.fixture.mainWindow();
    QVERIFY(mainWindow->logoAddress().isEmpty());
    QVERIFY(!mainWindow->logoDownloader()->isRunning());
    QCoreApplication::processEvents();
    QVERIFY(window.fixture.responder.prompts().isEmpty());
    QVERIFY(showsBundledLogo(mainWindow));
}

PELLWICK_TEST_MAIN(TestLogoDownload)
#include "tst_logodownload.moc"
