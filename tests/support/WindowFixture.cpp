/*
 * Opens a MainWindow over a register in a directory made current for the fixture's life, with a
 * configuration folder of its own unless the test set one. The destructor closes the window and
 * restores the previous directory and the environment.
 */
#include "support/WindowFixture.h"

#include "app/ApplicationSetup.h"
#include "app/MainWindow.h"

#include <QDir>
#include <QTest>

WindowFixture::WindowFixture(const QList<SiteRow> &rows, bool showNow) :
    m_ownDir(std::in_place),
    m_path(m_ownDir->path()),
    m_previousDir(QDir::currentPath())
{
    if (!rows.isEmpty())
        RegisterFiles::write(m_path, rows);
    start(showNow);
}

WindowFixture::WindowFixture(const ExistingDirectory &directory, bool showNow) :
    m_path(directory.path),
    m_previousDir(QDir::currentPath())
{
    start(showNow);
}

void WindowFixture::start(bool showNow)
{
    if (!qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        // A folder the test set through XDG_CONFIG_HOME is kept; only a folder made here is unset
        // in the destructor.
        m_ownConfig.emplace();
        qputenv("XDG_CONFIG_HOME", m_ownConfig->path().toUtf8());
    }
    setUpApplication();
    // The directory is made current before the window is built, so the window opens the register
    // there.
    QDir::setCurrent(m_path);
    m_mainWindow = std::make_unique<MainWindow>();
    if (showNow)
        show();
}

WindowFixture::~WindowFixture()
{
    if (m_mainWindow) {
        m_mainWindow->close();
        m_mainWindow.reset();
    }
    QDir::setCurrent(m_previousDir);
    if (m_ownConfig)
        qunsetenv("XDG_CONFIG_HOME");
}

void WindowFixture::show()
{
    m_mainWindow->show();
    // Waiting zero milliseconds processes the events the show queued before the test goes on.
    QTest::qWait(0);
}

QString WindowFixture::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

Table *WindowFixture::table() const
{
    return m_mainWindow->siteTable();
}
