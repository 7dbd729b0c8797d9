#pragma once

#include "SourceReader.h"

#include <memory>

// The reader of Excel 5 to 2003 workbooks (.xls, BIFF5 and BIFF8).
std::unique_ptr<SourceReader> makeXlsReader();
