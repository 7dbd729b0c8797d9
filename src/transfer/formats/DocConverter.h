#pragma once

#include "FormatError.h"

#include <QString>

class QTemporaryDir;

// Word 97-2003 documents (.doc) are read by having an installed office suite convert them to
// .docx first: no library on these systems reads their tables. The suite runs headless, in a
// profile of its own inside `workDir` (so that a running instance or a damaged user profile
// does not interfere), with a time limit.
namespace DocConverter {

inline constexpr int TimeLimitMs = 60000;

// The converter program found on PATH ("soffice" or "libreoffice"); empty when none is installed.
QString converterProgram();

// Converts `docFile` into `workDir`; the .docx file's path, or empty with `error` set
// (MissingTool when no converter is installed).
QString convertToDocx(const QString &docFile, const QTemporaryDir &workDir, FormatError &error);

} // namespace DocConverter
