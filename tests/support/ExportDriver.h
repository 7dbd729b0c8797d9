#pragma once

#include "transfer/formats/TransferFormat.h"

#include <QString>

#include <functional>

class ExportWizard;
class TPellwickForm;

// Works the export of a window the way a user does.
namespace ExportDriver {

// Clicks Export..., picks `format`, types `target` and finishes; `adjust` may change more on the
// way. Whatever is still open afterwards is cancelled.
void exportThroughCommand(TPellwickForm *form, TransferFormat format, const QString &target,
    const std::function<void(ExportWizard &)> &adjust = {});

} // namespace ExportDriver
