#pragma once

#include "RegisterFiles.h"
#include "ScriptedResponder.h"

#include <QTemporaryDir>

#include <memory>

class TPellwickForm;
class Table;

// A fresh main window over a fresh register in its own temporary directory, which is the
// current directory while the fixture lives. Message boxes are answered by `responder`.
// No logo is fetched unless the test sets one (see TPellwickForm::LogoAddress).
class FormFixture
{
public:
    // `rows` are written into the register before the window opens it.
    explicit FormFixture(const QList<SiteRow> &rows = {}, bool show = true);
    ~FormFixture();
    FormFixture(const FormFixture &) = delete;
    FormFixture &operator=(const FormFixture &) = delete;

    void show();
    QString dir() const { return m_dir.path(); }
    QString filePath(const QString &name) const;
    TPellwickForm *form() const { return m_form.get(); }
    Table *table() const;

    ScriptedResponder responder;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    std::unique_ptr<TPellwickForm> m_form;
};
