#pragma once

#include "TargetWriter.h"

#include <memory>

// Excel spreadsheet (.xls): BIFF8 records of our own in an OLE2 compound file written through
// libgsf. Text goes into the shared string table, the title row is bold, dates are numbers in a
// date format. Rows past a worksheet's 65,536 continue on further worksheets, each with the
// title row. Cells and strings wait in temporary files until the workbook is put together, so
// memory stays flat however large the register.
class ExcelSpreadsheetWriter final : public TargetWriter
{
public:
    ExcelSpreadsheetWriter();
    ~ExcelSpreadsheetWriter() override;

    bool begin(const TargetOptions &options) override;
    bool writeRow(const QVariantList &values) override;
    bool finish() override;

    // Rows one worksheet holds, the title row included.
    static constexpr int MaxRows = 65536;

private:
    bool stop(FormatError::Kind kind, const QString &what);
    bool startSheet();
    bool writeString(quint16 row, quint16 col, QString text, quint16 xf);
    bool assemble(QIODevice &globals);

    struct State;
    std::unique_ptr<State> d;
};
