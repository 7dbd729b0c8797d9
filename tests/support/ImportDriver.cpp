/*
 * Drives the import wizard from tests. The drive code is queued on a zero-delay timer before
 * Import is clicked, so it runs from the event loop while the command has the wizard open. finish
 * and importFile walk the pages with goTo, which stops where a page refuses to be left. Whatever
 * stays open is rejected, so the click can return.
 */
#include "support/ImportDriver.h"

#include "app/MainWindow.h"
#include "app/transfer/ImportWizardPages.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace ImportDriver {

ImportWizard::ReaderFactory rows(
    const QStringList &titles, const QList<QStringList> &rows, bool hasTitles, std::function<void(RowsReader &)> setUp)
{
    // Captures by value, so the rows outlive this call. Each call makes a fresh reader and ignores
    // the format and file name.
    return [=](TransferFormat, const QString &) -> std::unique_ptr<SourceReader> {
        auto reader = std::make_unique<RowsReader>(titles, rows, hasTitles);
        if (setUp)
            setUp(*reader);
        return reader;
    };
}

int clickImport(WindowFixture &fixture, const std::function<void(ImportWizard *)> &drive)
{
    MainWindow *mainWindow = fixture.mainWindow();
    ImportWizard *wizard = mainWindow->ensureImportWizard();
    bool opened = false;
    // If the wizard is not visible when the timer fires, `drive` is skipped and 0 is returned.
    QTimer::singleShot(0, wizard, [&] {
        opened = wizard->isVisible();
        if (opened)
            drive(wizard);
    });
    mainWindow->importButton()->click();
    return opened ? wizard->lastResult() : 0;
}

void goTo(ImportWizard *wizard, int page)
{
    while (wizard->currentId() != page) {
        const int before = wizard->currentId();
        wizard->next();
        // If next() leaves the page unchanged, the page refused or there is no further page;
        // returning here avoids looping forever.
        if (wizard->currentId() == before)
            return;
    }
}

void finish(ImportWizard *wizard, TransferFormat format, const QString &file)
{
    wizard->setFormat(format);
    wizard->sourcePage()->fileName->setText(file);
    goTo(wizard, ImportWizard::ModePage);
    // A page before ModePage refused to be left, so the wizard is cancelled.
    if (wizard->currentId() != ImportWizard::ModePage) {
        wizard->reject();
        return;
    }
    wizard->button(QWizard::FinishButton)->click();
    // Finish was refused, so the wizard is cancelled rather than left open.
    if (wizard->isVisible())
        wizard->reject();
}

int importRows(WindowFixture &fixture, const QStringList &titles, const QList<QStringList> &rowList, bool hasTitles)
{
    // The factory is set before the click. The XML format and "rows.xml" only reach this factory,
    // which ignores them.
    fixture.mainWindow()->ensureImportWizard()->setReaderFactory(rows(titles, rowList, hasTitles));
    return clickImport(
        fixture, [](ImportWizard *wizard) { finish(wizard, TransferFormat::XML, QStringLiteral("rows.xml")); });
}

int importFile(WindowFixture &fixture, TransferFormat format, const QString &file,
    const std::function<void(ImportWizard *)> &beforeFinish)
{
    return clickImport(fixture, [&](ImportWizard *wizard) {
        // Same steps as finish, but the hook runs after the format and file are set and before any
        // page is left.
        if (beforeFinish) {
            wizard->setFormat(format);
            wizard->sourcePage()->fileName->setText(file);
            beforeFinish(wizard);
            goTo(wizard, ImportWizard::ModePage);
            if (wizard->currentId() != ImportWizard::ModePage) {
                wizard->reject();
                return;
            }
            wizard->button(QWizard::FinishButton)->click();
            if (wizard->isVisible())
                wizard->reject();
            return;
        }
        finish(wizard, format, file);
    });
}

} // namespace ImportDriver
