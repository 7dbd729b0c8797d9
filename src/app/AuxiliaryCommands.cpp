// The small commands around the register: help, the demonstration, opening a partner's page,
// e-mailing a contact, the cursor while hovering the Abort, help and demo buttons, the logo and
// the footer, and the look at the network connection when the window is made.
#include "app/DesktopOpenThread.h"
#include "app/MainWindow.h"
#include "app/ReminderTemplateDialog.h"
#include "app/WebAddresses.h"
#include "core/check/FetchAddresses.h"
#include "core/check/ReminderMail.h"
#include "core/register/SiteSchema.h"
#include "platform/ConnectionCheck.h"
#include "platform/ScreenCursor.h"
#include "platform/UrlGrabber.h"
#include "widgets/DataSource.h"
#include "widgets/DbLineEdit.h"
#include "widgets/Guarded.h"
#include "widgets/HelpWindow.h"
#include "widgets/MessageBoxes.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace {

constexpr int HelpButtonTopic = 110;
// The help's tour of a first site and its check: the demonstration when no demo page is set.
constexpr int DemoTopic = 150;

const QString LogoFileName = QStringLiteral("pellwick_logo.jpg");
const QString LogoUserAgent = QStringLiteral("JEDI-VCL");
const QString BundledLogo = QStringLiteral(":/logo/pellwick-logo.png");
// The footer's link when no home page is set: the installed help's contents.
const QString HelpContentsLink = QStringLiteral("help:contents");

// The footer follows only links that leave the program: web addresses and e-mail addresses.
bool isOutsideLink(const QString &target)
{
    return target.contains(QStringLiteral("://")) || target.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
}

// The footer links to the home page the user set, shown by its host name, or else to the help.
QString footerText()
{
    const QString homePage = WebAddresses::homePage();
    const QString target = homePage.isEmpty() ? HelpContentsLink : homePage;
    const QString shown = homePage.isEmpty() ? QStringLiteral("Pellwick Help") : QUrl(homePage).host();
    return QStringLiteral("Visit <b>Harrowby Software</b> at<br><a href=\"%1\">%2</a><br>for additional tools")
        .arg(target.toHtmlEscaped(), shown.toHtmlEscaped());
}

// A run shows the hourglass for its whole length. Over the buttons that stay useful during a run
// (Abort, help, demo) the pointer becomes the arrow with a small hourglass, so the user can see
// that they can be clicked, and turns back into the hourglass when it leaves them. Any other
// cursor belongs to somebody else and is left alone.
void hoverEnter()
{
    if (ScreenCursor::shape() == Qt::WaitCursor)
        ScreenCursor::set(Qt::BusyCursor);
}

void hoverLeave()
{
    if (ScreenCursor::shape() == Qt::BusyCursor)
        ScreenCursor::set(Qt::WaitCursor);
}

// A browser or e-mail program that cannot be started would otherwise fail without a word: the
// user is told once what could not be opened and why.
void reportOpenFailure(const QString &target, const QString &reason)
{
    runGuarded([&] {
        MessageBoxes::show(QStringLiteral("Cannot open \"%1\": %2.").arg(target, reason), QStringLiteral("Error"));
    });
}

} // namespace

void MainWindow::setUpAuxiliaryCommands()
{
    m_footerLabel->setText(footerText());
    // The footer's lines are wider than the list area of a narrow window: rather than pushing the
    // command and record columns out of the window, it wraps and grows there (its height follows
    // its width).
    QSizePolicy footerPolicy(QSizePolicy::Ignored, m_footerLabel->sizePolicy().verticalPolicy());
    footerPolicy.setHeightForWidth(true);
    m_footerLabel->setSizePolicy(footerPolicy);
    // The label opens its links itself, and only those that lead out of the program.
    m_footerLabel->setOpenExternalLinks(false);
    m_footerLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(m_footerLabel, &QLabel::linkActivated, this, [this](const QString &target) {
        if (target == HelpContentsLink)
            showHelp(HelpButtonTopic);
        else if (isOutsideLink(target))
            m_browseThread = new DesktopOpenThread(target, reportOpenFailure);
    });

    // The window's own logo; a logo address in the settings may replace it once its download
    // has arrived.
    m_logoLabel->setPixmap(QPixmap(BundledLogo));
    m_logoAddress = WebAddresses::logo();
    m_logoDownloader = new UrlGrabber(this);
    m_logoDownloader->setUserAgent(LogoUserAgent);
    // A download that could not even be set up shows nothing: the logo is decoration.
    connect(m_logoDownloader, &UrlGrabber::done, this, &MainWindow::logoDownloaded);

    m_connectionCheck = new ConnectionCheck(this);

    // The reminder's template is written once, from the envelope's own menu: the window has no
    // settings page.
    m_emailMenu = new QMenu(m_emailButton);
    m_emailMenu->setObjectName(QStringLiteral("emailMenu"));
    m_emailMenu->addAction(
        QStringLiteral("Edit Reminder Template..."), this, guarded([this] { editReminderTemplate(); }));
    m_emailButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_emailButton, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { m_emailMenu->popup(m_emailButton->mapToGlobal(at)); });

    // The demo button shares the help button's hover handlers.
    for (QPushButton *button : {m_abortButton, m_helpButton, m_demoButton})
        button->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_listArea && type == QEvent::Resize)
        fitListAreaCaptions();
    if (type == QEvent::Enter || type == QEvent::Leave) {
        const bool entering = type == QEvent::Enter;
        if (watched == m_abortButton || watched == m_helpButton || watched == m_demoButton)
            entering ? hoverEnter() : hoverLeave();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showHelp(int context)
{
    HelpWindow::showTopic(context);
}

void MainWindow::showHelpContents()
{
    showHelp(HelpButtonTopic);
}

// The demonstration page set in the settings, in the browser; without one, the help's tour.
void MainWindow::showDemo()
{
    const QString demoPage = WebAddresses::demoPage();
    if (demoPage.isEmpty())
        showHelp(DemoTopic);
    else
        m_browseThread = new DesktopOpenThread(demoPage, reportOpenFailure);
}

// The address as the editor shows it, typing not yet saved included. Unlike a check run, no
// "www." is put in front: the user sees the page exactly as typed, with "http://" in front unless
// it has a scheme of its own.
void MainWindow::openPartnerPage()
{
    const QString address = m_urlEdit->text();
    m_browseThread = new DesktopOpenThread(
        startsWithScheme(address) ? address : QStringLiteral("http://") + address, reportOpenFailure);
}

void MainWindow::emailContact()
{
    // The envelope takes no focus, so an address typed into the e-mail editor would not reach the
    // record as leaving the editor makes it: hand it over first, as that would.
    m_contactEmailEdit->link()->handOver();
    const QString address = m_siteTable->isActive() ? m_siteTable->text(SiteSchema::Contactemail) : QString();
    const ReminderTemplate reminder = ReminderMail::load();
    if (reminder.isEmpty() || !m_siteTable->isActive()) {
        // An empty address still opens a new message, with no recipient.
        m_browseThread = new DesktopOpenThread(QStringLiteral("mailto:") + address, reportOpenFailure);
        return;
    }
    // The page address as the globe opens the stored one.
    const QString page = m_siteTable->text(SiteSchema::URL);
    const qint64 rowId = m_siteTable->rowId();
    const QList<LinkCheckEntry> entries
        = rowId < 0 ? QList<LinkCheckEntry>() : m_siteRegister->history().entries(rowId);
    const QHash<QString, QString> values = ReminderMail::siteValues(m_siteTable->text(SiteSchema::Name),
        startsWithScheme(page) ? page : QStringLiteral("http://") + page, m_siteTable->text(SiteSchema::ContactName),
        ResultPicture(m_siteTable->integer(SiteSchema::ImageIndex)), entries);
    m_browseThread
        = new DesktopOpenThread(ReminderMail::mailtoAddress(address, ReminderMail::fill(reminder.subject, values),
                                    ReminderMail::fill(reminder.body, values)),
            reportOpenFailure);
}

void MainWindow::editReminderTemplate()
{
    if (m_reminderTemplateDialog) {
        m_reminderTemplateDialog->raise();
        m_reminderTemplateDialog->activateWindow();
        return;
    }
    m_reminderTemplateDialog = new ReminderTemplateDialog(this);
    m_reminderTemplateDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_reminderTemplateDialog->open();
}

// Fetched in the background at every start when the settings name a logo address; the window
// appears without waiting for it.
void MainWindow::startLogoDownload()
{
    if (m_logoAddress.isEmpty())
        return;
    m_logoDownloader->setUrl(m_logoAddress);
    // Resolved now: the current directory at start is where the file goes, whatever a file
    // dialog makes current while the download runs.
    m_logoDownloader->setFileName(QDir::current().absoluteFilePath(LogoFileName));
    m_logoDownloader->start();
}

void MainWindow::logoDownloaded(const QString &fileName, qint64 bytes, const QString &)
{
    const bool written = m_logoDownloader->succeeded();
    if (written && bytes > 0) {
        // Something came, but it may not be a picture: then the window keeps its own logo and
        // nothing is said, the logo being decoration.
        QImageReader reader(fileName);
        reader.setDecideFormatFromContent(true);
        const QImage picture = reader.read();
        if (!picture.isNull())
            m_logoLabel->setPixmap(QPixmap::fromImage(picture));
    }
    // The file only carried the download, in the user's data folder: it goes at once.
    if (written)
        QFile::remove(fileName);
    if (!written || bytes == 0) {
        // The logo address the user set gave nothing: the likeliest reason is a machine that is
        // not online, which the user wants to know before starting a check run.
        MessageBoxes::show(
            QStringLiteral("This computer may not be connected to the Internet"), QStringLiteral("Warning"));
    }
}

// There is nothing to dial on this system: the connection is only looked at, on a thread of its
// own so that the window appears at once, and its state is kept in connectionCheck. The user is never
// asked anything: a check run's results show what could not be reached.
void MainWindow::startConnectionCheck()
{
    m_connectionCheck->start();
}
