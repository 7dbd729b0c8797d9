#pragma once

#include "FormatError.h"

#include <QString>

// The checks a compound document (the container of .xls workbooks and other Office 97 files)
// gets before a library parses it: the signature, a sector size the format allows, and every
// sector of the allocation table inside the file, so that a truncated or damaged container is
// refused with a clear message instead of being followed out of bounds.
namespace CompoundFile {

bool hasSignature(const QString &fileName);
// False with `error` set when the file is not a sound compound document.
bool check(const QString &fileName, const QString &formatName, FormatError &error);

} // namespace CompoundFile
