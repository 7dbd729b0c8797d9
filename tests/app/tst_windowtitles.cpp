#include "app/ApplicationSetup.h"
#include "app/MainWindow.h"
#include "support/WindowFixture.h"
#include "widgets/HelpWindow.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The titles of the program's windows as the window system shows them: each must read exactly as
// the window sets it, with nothing of the application's name added. Checked on a real X server
// (Xvfb), where the toolkit's own additions happen, by reading the window's _NET_WM_NAME the way
// a window manager does.

namespace {

// An X server of its own for the length of the test program; none when Xvfb is not installed.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        m_server.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        m_display = QByteArray(":") + number.trimmed();
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QByteArray display() const { return m_display; }

private:
    QProcess m_server;
    QByteArray m_display;
};

VirtualDisplay *display = nullptr;

// What the window system holds as the window's name; a null string when it cannot be read.
QString systemTitle(QWidget *window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_NAME")});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        return {};
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    // _NET_WM_NAME(UTF8_STRING) = "Pellwick 1.86"; an empty name is shown as `= ` with nothing after it.
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^_NET_WM_NAME\\([A-Z0-9_]+\\) = ?(.*)$")).match(line);
    if (!match.hasMatch())
        return {};
    QString value = match.captured(1);
    if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')) && value.size() >= 2)
        value = value.mid(1, value.size() - 2);
    return value.isNull() ? QStringLiteral("") : value;
}

// Shows a real box through `show` and reads its title while it is open; the box is then closed.
QString titleOfBoxShownBy(const std::function<void()> &show)
{
    QString title;
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        QTest::qWait(100);
        title = systemTitle(box);
        seen = true;
        box->reject();
    });
    poll.start();
    show();
    poll.stop();
    return seen ? title : QStringLiteral("<no box>");
}

} // namespace

class TestWindowTitles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mainWindow();
    void boxes_data();
    void boxes();
    void setDefaultsConfirmationHasABlankTitleBar();
    void helpWindow();
};

void TestWindowTitles::initTestCase()
{
    if (!display || display->display().isEmpty())
        QSKIP("Xvfb is not installed: titles as the window system shows them need a real X server");
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        QSKIP("xprop (x11-utils) is not installed: it reads the titles as a window manager does");
    setUpApplication();
}

void TestWindowTitles::mainWindow()
{
    WindowFixture fixture;
    QVERIFY(QTest::qWaitForWindowExposed(fixture.mainWindow()));
    QCOMPARE(systemTitle(fixture.mainWindow()), QStringLiteral("Pellwick 1.86"));
}

void TestWindowTitles::boxes_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("applicationErrorBox");
    QTest::addColumn<QString>("expected");

    QTest::newRow("refusal") << QStringLiteral("Error") << false << QStringLiteral("Error");
    QTest::newRow("notice") << QStringLiteral("Warning") << false << QStringLiteral("Warning");
    QTest::newRow("blank title bar") << QString() << false << QString(QLatin1String(""));
    QTest::newRow("application's error box") << QString() << true << QStringLiteral("Pellwick");
}

void TestWindowTitles::boxes()
{
    QFETCH(QString, caption);
    QFETCH(bool, applicationErrorBox);
    QFETCH(QString, expected);

    const QString title = titleOfBoxShownBy([&] {
        if (applicationErrorBox)
            MessageBoxes::showError(QStringLiteral("Something went wrong."));
        else
            MessageBoxes::show(QStringLiteral("Some text."), caption, MessageBoxes::Buttons::OkCancel);
    });
    QCOMPARE(title, expected);
}

void TestWindowTitles::setDefaultsConfirmationHasABlankTitleBar()
{
    WindowFixture fixture;
    QVERIFY(QTest::qWaitForWindowExposed(fixture.mainWindow()));
    // Real boxes for this one: the title bar is what is looked at.
    MessageBoxes::setResponder(nullptr);
    const QString title = titleOfBoxShownBy([&] { fixture.mainWindow()->setDefaults(); });
    QCOMPARE(title, QString(QLatin1String("")));
    QVERIFY(!QFile::exists(fixture.filePath(QStringLiteral("short.txt"))));
}

void TestWindowTitles::helpWindow()
{
    HelpWindow *window = HelpWindow::showTopic(110);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(systemTitle(window), QStringLiteral("Pellwick Help"));
    window->close();
}

// The X server must be there before the application connects to it.
int main(int argc, char *argv[])
{
    VirtualDisplay server;
    display = &server;
    if (!server.display().isEmpty()) {
        qputenv("DISPLAY", server.display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    TestWindowTitles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowtitles.moc"
