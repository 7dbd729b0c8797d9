#pragma once

#include "SourceReader.h"

#include <QFileInfo>

// What the readers of binary tables and worksheets share: the first/last row choice of the
// wizard, and the checks every source file gets before a library sees it.
namespace SourceRows {

// Counts the data rows a reader meets and tells which of them the user asked for. Rows are
// 1-based, counted after the title row; lastRow 0 means to the end.
class Window
{
public:
    Window() = default;
    Window(int firstRow, int lastRow) : m_first(qMax(1, firstRow)), m_last(qMax(0, lastRow)) {}

    enum class Verdict { Skip, Take, Stop };
    // Called once for each data row met, in order.
    Verdict next()
    {
        ++m_seen;
        if (m_last > 0 && m_seen > m_last)
            return Verdict::Stop;
        return m_seen < m_first ? Verdict::Skip : Verdict::Take;
    }
    bool finished() const { return m_last > 0 && m_seen >= m_last; }

private:
    int m_first = 1;
    int m_last = 0;
    int m_seen = 0;
};

// Titles for columns that have none: "Column 1", "Column 2", ...
inline QString generatedTitle(int column)
{
    return QStringLiteral("Column %1").arg(column + 1);
}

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
