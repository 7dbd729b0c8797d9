#pragma once

#include "formats/TransferFormat.h"

#include <QString>

// The import format a source file's name points to: `current` when its file patterns take the
// name (the user's choice stands where it fits), else the first import format whose patterns
// take it, letter case ignored; `current` again when none does.
TransferFormat sourceFormatForFile(const QString &fileName, TransferFormat current);
