#pragma once

#include "app/transfer/ImportWizard.h"
#include "formats/TransferFormat.h"
#include "support/RowsReader.h"

#include <QList>
#include <QStringList>

#include <functional>

class WindowFixture;

// Works the import of a fixture's window the way a user does: clicks Import..., goes through the
// wizard's pages and finishes or cancels it.
namespace ImportDriver {

// Readers that give these rows whatever the format; `setUp` sees each reader as it is made.
ImportWizard::ReaderFactory rows(const QStringList &titles, const QList<QStringList> &rows, bool hasTitles = true,
    std::function<void(RowsReader &)> setUp = {});

// Clicks Import..., runs `drive` once the wizard is open, and returns when the command is over.
// Returns what the wizard's Execute gave, or 0 when the wizard never opened.
int clickImport(WindowFixture &fixture, const std::function<void(ImportWizard *)> &drive);

// Chooses the format and the file on the first page, then presses Next until the last page and
// Finish there. A page that refuses to be left (its message has been shown) cancels the wizard.
void finish(ImportWizard *wizard, TransferFormat format, const QString &file);
// Goes as far as the page `page` (or as far as the wizard lets it).
void goTo(ImportWizard *wizard, int page);

// Imports `rows` through the whole command with readers of those rows.
int importRows(
    WindowFixture &fixture, const QStringList &titles, const QList<QStringList> &rows, bool hasTitles = true);

// Imports a real file of `format` through the whole command.
int importFile(WindowFixture &fixture, TransferFormat format, const QString &file,
    const std::function<void(ImportWizard *)> &beforeFinish = {});

} // namespace ImportDriver
