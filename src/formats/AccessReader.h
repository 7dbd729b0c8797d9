#pragma once

#include "SourceReader.h"

#include <memory>

// The reader of MS Access databases (.mdb, and .accdb as far as the library reads them).
std::unique_ptr<SourceReader> makeAccessReader();
