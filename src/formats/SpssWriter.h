#pragma once

#include "TargetWriter.h"

#include <memory>

// SPSS data file (.sav) through ReadStat: text columns as string variables as wide as their
// longest value, ImageIndex numeric, dates as SPSS dates (DATE11), the column titles as variable
// labels and the generator label as the file label. ReadStat wants the row count and every
// string width before the first row, so the rows wait in a temporary file until finish().
class SpssWriter final : public TargetWriter
{
public:
    SpssWriter();
    ~SpssWriter() override;

    bool begin(const TargetOptions &options) override;
    bool writeRow(const QVariantList &values) override;
    bool finish() override;

    // The widest string variable a data file holds, in bytes of UTF-8.
    static constexpr int MaxStringBytes = 32767;

private:
    bool stop(FormatError::Kind kind, const QString &what);

    struct State;
    std::unique_ptr<State> d;
};
