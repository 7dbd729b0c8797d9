#pragma once

#include "formats/SourceReader.h"

#include <QList>
#include <QStringList>

#include <functional>

// A source that gives rows handed to it in the test: titles (or none), rows of values, and
// optionally a failure after some rows, as a damaged file would end.
class RowsReader : public SourceReader
{
public:
    RowsReader(QStringList titles, QList<QStringList> rows, bool hasTitles = true) :
        m_titles(std::move(titles)),
        m_rows(std::move(rows)),
        m_hasTitles(hasTitles)
    { }

    // After `rows` rows, readRow fails with `message` (only while `when` holds, if given).
    void failAfter(int rows, QString message, std::function<bool()> when = {})
    {
        m_failAfter = rows;
        m_failure = std::move(message);
        m_failWhen = std::move(when);
    }
    // The source cannot be opened at all.
    void failToOpen(QString message) { m_openFailure = std::move(message); }
    // Runs each time row `row` (0-based) is about to be handed out, e.g. to press Cancel.
    void beforeRow(int row, std::function<void()> action)
    {
        m_beforeRow = row;
        m_action = std::move(action);
    }

    bool open(const SourceOptions &options) override
    {
        m_options = options;
        m_next = 0;
        if (!m_openFailure.isEmpty())
            return fail(FormatError::Kind::Malformed, options.fileName, m_openFailure);
        return true;
    }
    QStringList columnTitles() const override
    {
        if (m_hasTitles)
            return m_titles;
        QStringList generated;
        const int columns = m_rows.isEmpty() ? int(m_titles.size()) : int(m_rows.first().size());
        for (int i = 1; i <= columns; ++i)
            generated << QStringLiteral("Column %1").arg(i);
        return generated;
    }
    bool hasTitles() const override { return m_hasTitles; }
    bool readRow(QStringList &values) override
    {
        if (m_action && m_next == m_beforeRow)
            m_action();
        if (m_failAfter >= 0 && m_next >= m_failAfter && (!m_failWhen || m_failWhen()))
            return fail(FormatError::Kind::Truncated, m_options.fileName, m_failure);
        if (m_next >= m_rows.size())
            return false;
        values = m_rows.at(m_next++);
        return true;
    }

    const SourceOptions &options() const { return m_options; }

private:
    QStringList m_titles;
    QList<QStringList> m_rows;
    bool m_hasTitles;
    int m_next = 0;
    int m_failAfter = -1;
    QString m_failure;
    std::function<bool()> m_failWhen;
    QString m_openFailure;
    int m_beforeRow = -1;
    std::function<void()> m_action;
    SourceOptions m_options;
};
