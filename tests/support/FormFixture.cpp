/*
 * Opens a main window over a register directory, which is either a fresh temporary one seeded with
 * rows or an existing one. That directory is the current directory for the fixture's life. The
 * destructor closes the window, restores the previous directory and unsets the configuration
 * variable only if the fixture set it.
 */
#include "support/FormFixture.h"

#include "app/ApplicationSetup.h"
#include "app/MainWindow.h"

#include <QDir>
#include <QTest>

// `m_path` reads `m_ownDir`, so `m_ownDir` must stay declared before `m_path`.
FormFixture::FormFixture(const QList<SiteRow> &rows, bool showNow) :
    m_ownDir(std::in_place),
    m_path(m_ownDir->path()),
    m_previousDir(QDir::currentPath())
{
    if (!rows.isEmpty())
        RegisterFiles::write(m_path, rows);
    start(showNow);
}

FormFixture::FormFixture(const ExistingDirectory &directory, bool showNow) :
    m_path(directory.path),
    m_previousDir(QDir::currentPath())
{
    start(showNow);
}

void FormFixture::start(bool showNow)
{
    // A configuration home the test already set is left alone.
    if (!qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        m_ownConfig.emplace();
        qputenv("XDG_CONFIG_HOME", m_ownConfig->path().toUtf8());
    }
    setUpApplication();
    QDir::setCurrent(m_path);
    // The window is made only after the register directory is current.
    m_form = std::make_unique<MainWindow>();
    if (showNow)
        show();
}

FormFixture::~FormFixture()
{
    if (m_form) {
        m_form->close();
        m_form.reset();
    }
    QDir::setCurrent(m_previousDir);
    if (m_ownConfig)
        qunsetenv("XDG_CONFIG_HOME");
}

void FormFixture::show()
{
    m_form->show();
    // Runs pending events so the show takes effect before the test acts.
    QTest::qWait(0);
}

QString FormFixture::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

Table *FormFixture::table() const
{
    return m_form->siteTable();
}
