#pragma once

#include "TargetWriter.h"

#include <memory>

// The DOS spreadsheet formats that share one record layout: Lotus 1-2-3 worksheets (.wk1) and
// Quattro Pro worksheets (.wq1), which differ in the version their first record names. Labels
// are left-aligned text in the DOS code page 850, which spreadsheet programs assume for these
// files (a value it cannot hold stops the export and is named, or has '?' for the characters it
// cannot hold when TargetOptions::replaceUnencodable asks so), at most LabelLimit characters
// (longer ones are cut and counted in notice()); dates are serial numbers in the formats'
// month/day/year format, ImageIndex an integer.
class WorksheetWriter final : public TargetWriter
{
public:
    enum class Flavour { Lotus, Quattro };

    explicit WorksheetWriter(Flavour flavour);
    ~WorksheetWriter() override;

    bool begin(const TargetOptions &options) override;
    bool writeRow(const QVariantList &values) override;
    bool finish() override;

    static constexpr int LabelLimit = 239; // characters, after the alignment prefix
    static constexpr int MaxRows = 8192; // the title row included
    static constexpr int MaxColumns = 256;

private:
    bool stop(FormatError::Kind kind, const QString &what);
    bool put(quint16 opcode, const QByteArray &data);
    bool label(quint16 row, quint16 col, const QString &text);

    struct State;
    std::unique_ptr<State> d;
};
