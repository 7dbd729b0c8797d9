#pragma once

#include "formats/TargetWriter.h"

#include <QList>
#include <QVariantList>

#include <memory>

// An export writer that keeps what it is given instead of writing a file, so that tests can see
// the columns, the options and every row an export hands over. It can refuse a row, as a full
// device would.
class RecordingWriter : public TargetWriter
{
public:
    struct Log
    {
        int begun = 0;
        int finished = 0;
        TargetOptions options;
        QList<QVariantList> rows;
        QString notice; // what finish() leaves for the user
    };

    explicit RecordingWriter(std::shared_ptr<Log> log, int refuseRow = -1) :
        m_log(std::move(log)),
        m_refuseRow(refuseRow)
    { }

    bool begin(const TargetOptions &options) override
    {
        ++m_log->begun;
        m_log->options = options;
        return true;
    }

    bool writeRow(const QVariantList &values) override
    {
        if (m_log->rows.size() == m_refuseRow)
            return fail(
                FormatError::Kind::WriteFailed, m_log->options.fileName, QStringLiteral("No space left on device"));
        m_log->rows << values;
        return true;
    }

    bool finish() override
    {
        ++m_log->finished;
        m_notice = m_log->notice;
        return true;
    }

private:
    std::shared_ptr<Log> m_log;
    int m_refuseRow;
};
