#pragma once

#include "RowWindow.h"
#include "SourceColumns.h"
#include "SourceReader.h"

#include <QFileInfo>

// What the readers of binary tables and worksheets share: generated titles and the checks every
// source file gets before a library sees it. The first/last row choice is RowWindow's.
namespace SourceRows {

// The checks every binary source passes before it is read: it exists, is a file, is not empty
// and is not larger than a reader may take. False with `error` set otherwise.
inline bool checkFile(const QString &fileName, FormatError &error)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists()) {
        error = FormatError::make(FormatError::Kind::CannotOpen, fileName, QStringLiteral("the file does not exist"));
        return false;
    }
    if (!info.isFile() || !info.isReadable()) {
        error = FormatError::make(FormatError::Kind::CannotOpen, fileName, QStringLiteral("the file cannot be read"));
        return false;
    }
    if (info.size() == 0) {
        error = FormatError::make(FormatError::Kind::Empty, fileName, QStringLiteral("the file is empty"));
        return false;
    }
    if (info.size() > MaxSourceBytes) {
        error = FormatError::make(FormatError::Kind::TooLarge, fileName,
            QStringLiteral("the file is larger than %1 MB").arg(MaxSourceBytes / (1024 * 1024)));
        return false;
    }
    return true;
}

} // namespace SourceRows
