#include "app/PellwickForm.h"
#include "platform/UrlGrabber.h"
#include "platform/widgets/ColumnListBox.h"
#include "support/FormFixture.h"
#include "support/TestHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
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

// Shows the window with the logo fetched from the test server.
// `boxes`: how many message boxes the test expects (each answered OK).
std::unique_ptr<FormFixture> showWithLogoFrom(const QString &address, const QList<SiteRow> &rows = {}, int boxes = 0)
{
    auto fixture = std::make_unique<FormFixture>(rows, false);
    fixture->responder.expectOk(boxes);
    fixture->form()->LogoAddress = address;
    fixture->show();
    return fixture;
}

// True once the download has ended and its outcome has been handled.
bool downloadHandled(const FormFixture &fixture)
{
    return !fixture.form()->JvHttpUrlGrabber1->isRunning();
}

} // namespace

// The maker's logo, fetched in the background each time the window is shown.
class TestLogoDownload : public QObject
{
    Q_OBJECT

private slots:
    void logoThatArrivesIsShownAndItsFileRemoved_data();
    void logoThatArrivesIsShownAndItsFileRemoved();
    void nothingReceivedWarnsOnceAndLeavesAnEmptyFile_data();
    void nothingReceivedWarnsOnceAndLeavesAnEmptyFile();
    void somethingThatIsNotAPictureLeavesTheLogoEmpty_data();
    void somethingThatIsNotAPictureLeavesTheLogoEmpty();
    void silentServerDoesNotDelayTheWindow();
    void noAddressFetchesNothing();
};

void TestLogoDownload::logoThatArrivesIsShownAndItsFileRemoved_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("JPEG") << encoded(makeLogo(), "JPG");
    QTest::newRow("PNG under the JPEG name") << encoded(makeLogo(), "PNG");
}

void TestLogoDownload::logoThatArrivesIsShownAndItsFileRemoved()
{
    QFETCH(QByteArray, body);
    QVERIFY(!body.isEmpty());

    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setRoute(LogoPath, 200, body, "image/jpeg");
    std::unique_ptr<FormFixture> fixture = showWithLogoFrom(server.url(LogoPath));
    TPellwickForm *form = fixture->form();

    QTRY_VERIFY(!form->Image1->pixmap().isNull());
    const QPixmap shown = form->Image1->pixmap();
    QCOMPARE(shown.size(), makeLogo().size());
    QVERIFY(closeTo(shown.toImage().pixelColor(3, 3), QColor(200, 30, 40)));
    QVERIFY(form->Image1->hasScaledContents());
    QVERIFY(!QFile::exists(fixture->filePath(LogoFile)));
    QVERIFY(fixture->responder.prompts().isEmpty());

    // The request as the logo's server sees it.
    QCOMPARE(server.requestCount(LogoPath), 1);
    const RecordedRequest request = server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.httpVersion, QByteArray("HTTP/1.0"));
    QCOMPARE(request.header("User-Agent"), QByteArray("JEDI-VCL"));

    if (qEnvironmentVariableIsSet("PELLWICK_SNAPSHOT_DIR") && QTest::currentDataTag() == QLatin1String("JPEG"))
        form->grab().save(
            QDir(qEnvironmentVariable("PELLWICK_SNAPSHOT_DIR")).filePath(QStringLiteral("window_logo.png")));
}

void TestLogoDownload::nothingReceivedWarnsOnceAndLeavesAnEmptyFile_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("empty answer") << QStringLiteral("empty");
    QTest::newRow("connection closed without an answer") << QStringLiteral("closed");
    QTest::newRow("nobody listening") << QStringLiteral("refused");
}

void TestLogoDownload::nothingReceivedWarnsOnceAndLeavesAnEmptyFile()
{
    QFETCH(QString, kind);

    TestHttpServer server;
    QString address = server.url(LogoPath);
    if (kind == QLatin1String("empty")) {
        server.setRoute(LogoPath, 200, QByteArray(), "image/jpeg");
    } else if (kind == QLatin1String("closed")) {
        server.setRawResponse(LogoPath, QByteArray(), true);
    } else {
        auto gone = std::make_unique<TestHttpServer>();
        address = gone->url(LogoPath);
        gone.reset();
    }
    std::unique_ptr<FormFixture> fixture = showWithLogoFrom(address, {}, 1);
    TPellwickForm *form = fixture->form();

    QTRY_VERIFY(downloadHandled(*fixture));
    // Anything still queued for the window has been delivered: one warning, not more.
    QCoreApplication::processEvents();
    QCOMPARE(fixture->responder.prompts().size(), 1);
    const MessageBoxes::Prompt prompt = fixture->responder.prompts().first();
    QCOMPARE(prompt.text, Warning);
    QCOMPARE(prompt.caption, QStringLiteral("Warning"));
    QCOMPARE(prompt.buttons, MessageBoxes::Buttons::Ok);

    const QFileInfo file(fixture->filePath(LogoFile));
    QVERIFY(file.exists());
    QCOMPARE(file.size(), 0);
    QVERIFY(form->Image1->pixmap().isNull());
    QVERIFY(form->isVisible());
}

void TestLogoDownload::somethingThatIsNotAPictureLeavesTheLogoEmpty_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("error page") << 404 << QByteArray("<html><body>Not Found</body></html>");
    QTest::newRow("text under the picture's name") << 200 << QByteArray("not a picture at all");
    QTest::newRow("JPEG start, then rubbish") << 200 << QByteArray("\xFF\xD8\xFF\xE0").append(QByteArray(300, '\x01'));
}

void TestLogoDownload::somethingThatIsNotAPictureLeavesTheLogoEmpty()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    TestHttpServer server;
    server.setRoute(LogoPath, status, body, "image/jpeg");
    std::unique_ptr<FormFixture> fixture = showWithLogoFrom(server.url(LogoPath), {partnerSite()});
    TPellwickForm *form = fixture->form();

    QTRY_VERIFY(downloadHandled(*fixture));
    QCoreApplication::processEvents();
    QCOMPARE(server.requestCount(LogoPath), 1);
    QVERIFY(form->Image1->pixmap().isNull());
    // Nothing is said about a logo that cannot be shown, and what came is not kept.
    QVERIFY(fixture->responder.prompts().isEmpty());
    QVERIFY(!QFile::exists(fixture->filePath(LogoFile)));
    // The window carries on as before.
    QVERIFY(form->isVisible());
    QCOMPARE(form->ColumnListBox1->count(), 1);
    QVERIFY(form->JvXPButton1->isEnabled());
}

// A logo server that takes the request and never answers: the window is up and usable while
// the download is still waiting.
void TestLogoDownload::silentServerDoesNotDelayTheWindow()
{
    TestHttpServer server;
    server.setSilent(LogoPath);
    std::unique_ptr<FormFixture> fixture = showWithLogoFrom(server.url(LogoPath), {partnerSite()});
    TPellwickForm *form = fixture->form();

    QVERIFY(form->isVisible());
    QVERIFY(form->JvHttpUrlGrabber1->isRunning());
    QCOMPARE(form->ColumnListBox1->count(), 1);
    QVERIFY(form->JvXPButton1->isEnabled());

    QTRY_COMPARE(server.requestCount(LogoPath), 1);
    QVERIFY(form->isVisible());
    QVERIFY(form->JvHttpUrlGrabber1->isRunning());
    QVERIFY(form->Image1->pixmap().isNull());
    QVERIFY(fixture->responder.prompts().isEmpty());
    // Closing the window gives the waiting download up; nothing is reported afterwards.
    fixture.reset();
}

void TestLogoDownload::noAddressFetchesNothing()
{
    FormFixture fixture; // clears the logo address
    TPellwickForm *form = fixture.form();
    QVERIFY(form->LogoAddress.isEmpty());
    QVERIFY(!form->JvHttpUrlGrabber1->isRunning());
    QCoreApplication::processEvents();
    QVERIFY(fixture.responder.prompts().isEmpty());
    QVERIFY(!QFile::exists(fixture.filePath(LogoFile)));
}

QTEST_MAIN(TestLogoDownload)
#include "tst_logodownload.moc"
