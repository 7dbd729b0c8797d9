#pragma once

#include "SourceReader.h"

#include <memory>

// The reader of Lotus 1-2-3 (.wk1, .wks) and Quattro Pro (.wq1) worksheets.
std::unique_ptr<SourceReader> makeWorksheetReader();
