#pragma once

#include "TargetWriter.h"

#include <memory>

// Word document: a .docx (WordprocessingML in a zip) holding one table, its bold title row
// repeated at the top of every page, on landscape pages when the columns would not fit upright.
// A target named .doc is converted through an installed office suite run headless; without one
// the document is written as .docx beside it, and notice() says so.
class WordDocumentWriter final : public TargetWriter
{
public:
    WordDocumentWriter();
    ~WordDocumentWriter() override;

    bool begin(const TargetOptions &options) override;
    bool writeRow(const QVariantList &values) override;
    bool finish() override;

    // How long the conversion to .doc may take.
    static constexpr int ConversionTimeLimitMs = 180000;

private:
    bool stop(FormatError::Kind kind, const QString &what);
    bool writeCells(const QStringList &texts, bool title);
    bool zipInto(const QString &zipPath);
    bool convertToDoc(const QString &docxPath, const QString &docPath);

    struct State;
    std::unique_ptr<State> d;
};
