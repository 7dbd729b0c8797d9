#pragma once

#include "SourceReader.h"

// The rows of a source the user asked for: from firstRow to lastRow (1-based, counted after the
// title row; lastRow 0 reads to the end). Readers count each data row through it, so that every
// format honours the same choice the same way.
class RowWindow
{
public:
    RowWindow() = default;
    explicit RowWindow(const SourceOptions &options) :
        m_first(qMax(1, options.firstRow)),
        m_last(qMax(0, options.lastRow))
    { }

    // Counts one more data row; true when it is inside the window.
    bool take()
    {
        ++m_seen;
        return m_seen >= m_first && !pastEnd();
    }
    // True once the window's last row has been counted: nothing after it is wanted.
    bool done() const { return m_last > 0 && m_seen >= m_last; }

private:
    bool pastEnd() const { return m_last > 0 && m_seen > m_last; }

    qint64 m_first = 1;
    qint64 m_last = 0;
    qint64 m_seen = 0;
};
