#pragma once

#include "TargetWriter.h"

#include <memory>

// Excel workbook (.xlsx), written directly with libxlsxwriter: a bold title row frozen above the
// rows, columns as wide as their values, dates as date cells and numbers as number cells. The
// library's constant-memory mode sends each finished row to a temporary file, so a large
// register is never held in memory.
class ExcelWorkbookWriter final : public TargetWriter
{
public:
    ExcelWorkbookWriter();
    ~ExcelWorkbookWriter() override;

    bool begin(const TargetOptions &options) override;
    bool writeRow(const QVariantList &values) override;
    bool finish() override;

private:
    bool stop(FormatError::Kind kind, const QString &what);

    struct State;
    std::unique_ptr<State> d;
};
