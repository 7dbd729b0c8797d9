/*
 * A single help window that maps a context number to a page through the topics file in the help
 * folder, and shows that page in a text browser. A stacked widget switches between the browser and
 * a message label. Every failure (no folder, unreadable topics, unknown number, missing page)
 * shows a message rather than an empty page, and the browser keeps its last page underneath for
 * Back. updateControls follows every change of view to set the buttons and the title.
 */
#include "widgets/HelpWindow.h"

#include "platform/DesktopOpener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// QPointer clears itself when the window is deleted on close, so showTopic then builds a new
// window.
QPointer<HelpWindow> HelpWindow::s_instance;
// Set by setHelpDirCandidates. While empty, the folder "help" beside the executable is the only
// place looked.
QStringList HelpWindow::s_candidates;

namespace {

QToolButton *makeButton(QWidget *parent, const QString &text, QStyle::StandardPixmap icon, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    return button;
}

QUrl withoutFragment(QUrl url)
{
    url.setFragment(QString());
    return url;
}

} // namespace

HelpWindow::HelpWindow(const QString &helpDir, QWidget *parent) :
    QWidget(parent, Qt::Window),
    m_helpDir(helpDir.isEmpty() ? QString() : QDir::cleanPath(QDir(helpDir).absolutePath()))
{
    resize(780, 580);

    m_back = makeButton(this, tr("Back"), QStyle::SP_ArrowBack, tr("Back to the page shown before (Alt+Left)"));
    m_forward = makeButton(this, tr("Forward"), QStyle::SP_ArrowForward, tr("Forward again (Alt+Right)"));
    m_contents = makeButton(this, tr("Contents"), QStyle::SP_FileDialogContentsView, tr("The list of all help pages"));
    connect(m_back, &QToolButton::clicked, this, &HelpWindow::goBack);
    connect(m_forward, &QToolButton::clicked, this, &HelpWindow::goForward);
    connect(m_contents, &QToolButton::clicked, this, &HelpWindow::showContents);
    connect(new QShortcut(QKeySequence::Back, this), &QShortcut::activated, this, &HelpWindow::goBack);
    connect(new QShortcut(QKeySequence::Forward, this), &QShortcut::activated, this, &HelpWindow::goForward);
    // For a window made by showTopic, closing also deletes it.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    auto *bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->setSpacing(2);
    barLayout->addWidget(m_back);
    barLayout->addWidget(m_forward);
    barLayout->addSpacing(12);
    barLayout->addWidget(m_contents);
    barLayout->addStretch();

    m_browser = new QTextBrowser(this);
    // Links are followed here, so that a missing page gives a message and outside addresses
    // go to the desktop instead of an empty page.
    m_browser->setOpenLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->document()->setDocumentMargin(14);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    // A new page changes the title, and moving through history changes what Back and Forward may
    // do, so both signals update the controls.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::updateControls);
    connect(m_browser, &QTextBrowser::historyChanged, this, &HelpWindow::updateControls);

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setTextFormat(Qt::RichText);
    m_message->setMargin(24);
    m_message->setAutoFillBackground(true);
    m_message->setBackgroundRole(QPalette::Base);
    m_message->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Links in a message, such as its contents link, go through followLink like links in a page.
    connect(m_message, &QLabel::linkActivated, this, [this](const QString &link) { followLink(QUrl(link)); });

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_browser);
    m_stack->addWidget(m_message);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(line);
    layout->addWidget(m_stack, 1);

    // The browser is on show with no page, so Back and Forward start disabled.
    updateControls();
}

HelpWindow::~HelpWindow() = default;

HelpWindow *HelpWindow::instance()
{
    return s_instance.data();
}

HelpWindow *HelpWindow::showTopic(int context)
{
    HelpWindow *window = s_instance.data();
    if (!window) {
        // The folder is searched only when the window is made. A window already open does not see
        // a folder installed later.
        window = new HelpWindow(findHelpDir(helpDirCandidates()));
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Help that is still open must not keep the program alive after its main window closed.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        // Having no parent, the window is deleted at quit by this connection.
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
        s_instance = window;
    }
    window->openTopic(context);
    window->show();
    // A minimized window is restored and raised, so a repeated request for help is not hidden
    // behind the main window.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    return window;
}

void HelpWindow::setHelpDirCandidates(const QStringList &candidates)
{
    s_candidates = candidates;
}

QStringList HelpWindow::helpDirCandidates()
{
    if (!s_candidates.isEmpty())
        return s_candidates;
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/help")};
}

// Takes the first candidate that holds the topics file, not merely the first that exists, so an
// empty help folder does not hide a later good one. Empty candidates are skipped, and none found
// gives an empty string.
QString HelpWindow::findHelpDir(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        const QDir dir(candidate);
        if (dir.exists() && QFileInfo(dir.filePath(QString::fromLatin1(topicsFileName))).isFile())
            return QDir::cleanPath(dir.absolutePath());
    }
    return QString();
}

// A useful line is a number and a page separated by spaces: "120 editing.html#keys" maps 120 to
// "editing.html#keys". Lines that are blank, start with #, do not start with a number, or have
// other than two words are skipped, so a page name with a space is never listed. A repeated number
// keeps its last page.
QHash<int, QString> HelpWindow::parseTopics(const QByteArray &text)
{
    QHash<int, QString> topics;
    for (const QByteArray &rawLine : text.split('\n')) {
        // Trimming also removes the CR of a CR LF line end.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        const int context = parts.value(0).toInt(&ok);
        if (ok && parts.size() == 2)
            topics.insert(context, parts.at(1));
    }
    return topics;
}

// On failure, `problem` receives HTML-escaped text ready for a message. On success it is left
// untouched, so the caller passes it empty and tests it.
QHash<int, QString> HelpWindow::loadTopics(QString *problem) const
{
    QFile file(QDir(m_helpDir).filePath(QString::fromLatin1(topicsFileName)));
    if (!file.open(QIODevice::ReadOnly)) {
        *problem
            = tr("The list of help topics, %1, cannot be read: %2.")
                  .arg(QDir::toNativeSeparators(file.fileName()).toHtmlEscaped(), file.errorString().toHtmlEscaped());
        return {};
    }
    return parseTopics(file.readAll());
}

bool HelpWindow::openTopic(int context)
{
    // Recorded before any check, so it holds the last request even when no page is shown.
    m_requestedTopic = context;
    if (m_helpDir.isEmpty() || !QDir(m_helpDir).exists()) {
        showMessage(tr("Help is not available"), missingFolderHtml());
        return false;
    }
    QString problem;
    const QHash<int, QString> topics = loadTopics(&problem);
    if (!problem.isEmpty()) {
        showMessage(tr("Help is not available"), QStringLiteral("<p>%1</p>").arg(problem));
        return false;
    }
    const auto found = topics.constFind(context);
    if (found == topics.constEnd()) {
        showMessage(tr("No help for this topic"),
            tr("<p>There is no help page for topic number %1.</p>"
               "<p>The <a href=\"%2\">contents</a> list every page of the help.</p>")
                .arg(context)
                .arg(QString::fromLatin1(contentsPage)));
        return false;
    }
    return openPage(found.value());
}

bool HelpWindow::openPage(const QString &page)
{
    if (m_helpDir.isEmpty() || !QDir(m_helpDir).exists()) {
        showMessage(tr("Help is not available"), missingFolderHtml());
        return false;
    }
    // The file part and the anchor are split: "editing.html#keys" opens editing.html at the anchor
    // keys, and only the file is checked for existence.
    QUrl url = QUrl::fromLocalFile(QDir(m_helpDir).filePath(page.section(QLatin1Char('#'), 0, 0)));
    const QString anchor = page.section(QLatin1Char('#'), 1);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return showUrl(url);
}

void HelpWindow::showContents()
{
    openPage(QString::fromLatin1(contentsPage));
}

bool HelpWindow::showUrl(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isFile()) {
        showMessage(tr("Page not found"),
            tr("<p>The help page %1 is missing from the help folder %2.</p>"
               "<p>The <a href=\"%3\">contents</a> list every page of the help.</p>")
                .arg(QFileInfo(path).fileName().toHtmlEscaped(), QDir::toNativeSeparators(m_helpDir).toHtmlEscaped(),
                    QString::fromLatin1(contentsPage)));
        return false;
    }
    // Showing the same page again after a message only has to bring the page back, since the
    // browser still holds it; a new page or a new anchor goes through the browser's history.
    if (m_stack->currentWidget() == m_message && withoutFragment(m_browser->source()) == withoutFragment(url)
        && m_browser->source().fragment() == url.fragment()) {
        m_stack->setCurrentWidget(m_browser);
        updateControls();
        return true;
    }
    m_stack->setCurrentWidget(m_browser);
    m_browser->setSource(url);
    updateControls();
    return true;
}

void HelpWindow::showMessage(const QString &title, const QString &html)
{
    // Only the title is escaped. `html` goes in as given, so callers escape the names and errors
    // they build into it.
    m_message->setText(QStringLiteral("<h2>%1</h2>%2").arg(title.toHtmlEscaped(), html));
    m_stack->setCurrentWidget(m_message);
    updateControls();
}

QString HelpWindow::missingFolderHtml() const
{
    QString places;
    // Without a folder, every candidate searched is listed; with a folder that has since gone,
    // only that one.
    const QStringList candidates = m_helpDir.isEmpty() ? helpDirCandidates() : QStringList{m_helpDir};
    for (const QString &candidate : candidates)
        places += QStringLiteral("<li>%1</li>").arg(QDir::toNativeSeparators(candidate).toHtmlEscaped());
    return tr("<p>The help pages cannot be found. They belong in a folder named \"help\" beside the "
              "program, which holds the pages and the list of topics (%1).</p>"
              "<p>Looked in:</p><ul>%2</ul>"
              "<p>Installing the program again puts the help pages back in their place.</p>")
        .arg(QString::fromLatin1(topicsFileName), places);
}

void HelpWindow::followLink(const QUrl &link)
{
    // Relative links resolve against the page on show. A message has no address, so its links
    // resolve against the contents page, which lets its "contents" link find it.
    const QUrl base = m_stack->currentWidget() == m_browser && m_browser->source().isValid()
        ? m_browser->source()
        : QUrl::fromLocalFile(QDir(m_helpDir).filePath(QString::fromLatin1(contentsPage)));
    const QUrl target = base.resolved(link);
    // Local files open here through showUrl; every other scheme goes to the desktop.
    if (target.isLocalFile())
        showUrl(target);
    else
        openWithDesktop(target.toString());
}

void HelpWindow::goBack()
{
    if (m_stack->currentWidget() == m_message) {
        // Leaving a message returns to the page that was on show under it.
        if (m_browser->source().isValid())
            m_stack->setCurrentWidget(m_browser);
    } else {
        m_browser->backward();
    }
    updateControls();
}

void HelpWindow::goForward()
{
    // The shortcut can call this while a message shows, so the page underneath is brought back
    // before moving forward.
    m_stack->setCurrentWidget(m_browser);
    m_browser->forward();
    updateControls();
}

void HelpWindow::updateControls()
{
    const bool onMessage = m_stack->currentWidget() == m_message;
    const bool hasPage = m_browser->source().isValid();
    // On a message, Back needs only a page to return to; on a page it follows the browser's
    // history.
    m_back->setEnabled(onMessage ? hasPage : m_browser->isBackwardAvailable());
    m_forward->setEnabled(!onMessage && m_browser->isForwardAvailable());
    m_contents->setEnabled(!m_helpDir.isEmpty());

    const QString appName = QGuiApplication::applicationName();
    const QString helpTitle = appName.isEmpty() ? tr("Help") : tr("%1 Help").arg(appName);
    // A page that is titled like the help as a whole (the contents) is not named twice.
    const QString pageTitle = onMessage ? QString() : currentTitle();
    const bool named = !pageTitle.isEmpty() && pageTitle != helpTitle;
    // For example, page "Editing" in application "Notes" gives "Editing - Notes Help".
    setWindowTitle(named ? QStringLiteral("%1 - %2").arg(pageTitle, helpTitle) : helpTitle);
}

QString HelpWindow::currentPage() const
{
    // Returns the page relative to the help folder, for example "sub/page.html", and empty while a
    // message shows.
    if (m_stack->currentWidget() != m_browser || !m_browser->source().isLocalFile() || m_helpDir.isEmpty())
        return QString();
    return QDir(m_helpDir).relativeFilePath(m_browser->source().toLocalFile());
}

QString HelpWindow::currentTitle() const
{
    if (m_stack->currentWidget() != m_browser)
        return QString();
    return m_browser->documentTitle();
}

QString HelpWindow::message() const
{
    if (m_stack->currentWidget() != m_message)
        return QString();
    // The message's HTML is loaded into a scratch document to get its text without markup.
    QTextDocument document;
    document.setHtml(m_message->text());
    return document.toPlainText().trimmed();
}
