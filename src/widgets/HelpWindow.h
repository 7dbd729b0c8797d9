#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QTextBrowser;
class QToolButton;
class QUrl;

// A window that shows the program's help: a folder of HTML pages with an index page
// ("index.html", the contents) and a list of topics ("topics.txt") that maps the context
// numbers the program asks for to pages. It has Back, Forward and Contents, like a browser
// kept small. Links to other pages of the folder open in the window; links to anything else
// (web or mail addresses) go to the desktop's default program.
//
// Whatever goes wrong (no folder, no topic list, a topic that is not listed, a page that is not
// there), the window says so in plain words instead of showing a blank page.
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *topicsFileName = "topics.txt";
    static constexpr const char *contentsPage = "index.html";

    explicit HelpWindow(const QString &helpDir, QWidget *parent = nullptr);
    ~HelpWindow() override;

    // The application's one help window, made on the first request and then reused: it opens
    // the topic, is shown and raised. Closing it destroys it; the next request makes a new one.
    // It never keeps the application running once the other windows are closed.
    static HelpWindow *showTopic(int context);
    static HelpWindow *instance();

    // Where showTopic() looks for the help folder, in order; the first that holds a topic list is
    // taken. The application names its own places at start; until then, "help" beside the
    // executable.
    static void setHelpDirCandidates(const QStringList &candidates);
    static QStringList helpDirCandidates();
    // The first candidate that is a folder holding a topic list, or an empty string.
    static QString findHelpDir(const QStringList &candidates);

    // The topic list: one "<context number> <page>" per line; blank lines and lines starting
    // with '#' are skipped, as are lines that do not have that shape. A page may carry an
    // anchor ("page.html#part").
    static QHash<int, QString> parseTopics(const QByteArray &text);

    bool openTopic(int context);
    bool openPage(const QString &page);
    void showContents();

    QString helpDir() const { return m_helpDir; }
    // The context number most recently asked for through openTopic(), 0 before the first.
    int requestedTopic() const { return m_requestedTopic; }
    // The page on show, as a path inside the help folder without its anchor ("index.html");
    // empty while a message is shown instead.
    QString currentPage() const;
    // The title of the page on show.
    QString currentTitle() const;
    // The message shown instead of a page, as plain text; empty while a page is shown.
    QString message() const;

private:
    bool showUrl(const QUrl &url);
    void showMessage(const QString &title, const QString &html);
    void followLink(const QUrl &url);
    void goBack();
    void goForward();
    void updateControls();
    QHash<int, QString> loadTopics(QString *problem) const;
    QString missingFolderHtml() const;

    QString m_helpDir;
    int m_requestedTopic = 0;

    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_contents = nullptr;
    QStackedWidget *m_stack = nullptr;
    QTextBrowser *m_browser = nullptr;
    QLabel *m_message = nullptr;

    static QPointer<HelpWindow> s_instance;
    static QStringList s_candidates;
};
