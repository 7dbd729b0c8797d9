#pragma once

#include "SourceReader.h"

#include <memory>

// The reader of Paradox tables (.db, with memos in .mb beside them).
std::unique_ptr<SourceReader> makeParadoxReader();
