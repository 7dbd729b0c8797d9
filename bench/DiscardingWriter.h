#pragma once

#include "formats/TargetWriter.h"

// A target that takes every row and writes nothing, so that an export's own cost is measured
// without a format's.
class DiscardingWriter : public TargetWriter
{
public:
    bool begin(const TargetOptions &) override { return true; }
    bool writeRow(const QVariantList &values) override
    {
        m_values += values.size();
        return true;
    }
    bool finish() override { return m_values >= 0; }

private:
    qint64 m_values = 0;
};
