#pragma once

#include "support/RegisterFiles.h"
#include "support/ScriptedResponder.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

class MainWindow;
class Table;

// A fresh main window over a fresh register in its own temporary directory, which is the
// current directory while the fixture lives. Message boxes are answered by `responder`. Unless
// the test chose a configuration folder (XDG_CONFIG_HOME) itself, the window gets an empty one of
// its own, so that no setting of the user running the tests changes what they see.
// No logo is fetched unless the settings name one (support/UserSettingsFile.h) or the test sets
// MainWindow::setLogoAddress() before showing the window.
class WindowFixture
{
public:
    // `rows` are written into the register before the window opens it.
    explicit WindowFixture(const QList<SiteRow> &rows = {}, bool show = true);
    // A window started in `directory` as it is (a register of another layout, a damaged file ...);
    // the directory outlives the fixture, so that a second start can follow.
    struct ExistingDirectory
    {
        explicit ExistingDirectory(QString directory) : path(std::move(directory)) { }
        QString path;
    };
    explicit WindowFixture(const ExistingDirectory &directory, bool show = true);
    ~WindowFixture();
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    void show();
    QString dir() const { return m_path; }
    QString filePath(const QString &name) const;
    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    Table *table() const;

    ScriptedResponder responder;

private:
    void start(bool show);

    std::optional<QTemporaryDir> m_ownDir;
    std::optional<QTemporaryDir> m_ownConfig;
    QString m_path;
    QString m_previousDir;
    std::unique_ptr<MainWindow> m_mainWindow;
};
