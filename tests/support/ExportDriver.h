#pragma once

#include "formats/TransferFormat.h"

#include <QString>

#include <functional>

class ExportWizard;
class MainWindow;

// Works the export of a window the way a user does.
namespace ExportDriver {

// Clicks Export..., picks `format`, types `target` and finishes; `adjust` may change more on the
// way. Whatever is still open afterwards is cancelled.
void exportThroughCommand(MainWindow *mainWindow, TransferFormat format, const QString &target,
    const std::function<void(ExportWizard &)> &adjust = {});

} // namespace ExportDriver
