#pragma once

#include "TargetWriter.h"

#include <cstdio>
#include <memory>
#include <optional>

class StagedFile;

// Paradox 7 table (.db) with its memos in a .mb file beside it, written through the Paradox
// library. Text is written in Windows-1252, the code page the table's header names; a value that
// code page cannot hold stops the export and is named, since a Paradox table has no way to hold
// another character set (or, when TargetOptions::replaceUnencodable asks so, has '?' for the
// characters it cannot hold). Field names follow the titles, cut to 25 characters and made unique.
class ParadoxWriter final : public TargetWriter
{
public:
    ParadoxWriter();
    ~ParadoxWriter() override;

    bool begin(const TargetOptions &options) override;
    bool writeRow(const QVariantList &values) override;
    bool finish() override;

private:
    bool stop(FormatError::Kind kind, const QString &fileName, const QString &what);
    std::FILE *createStaged(std::unique_ptr<StagedFile> &staged, const QString &path);
    bool createTable();
    bool createMemoFile();
    std::optional<QByteArray> encoded(int field, const QString &text);
    bool putText(int field, const QVariant &value, char *slot);
    bool putMemo(int field, const QVariant &value, char *slot);
    bool finishTable();

    struct State;
    std::unique_ptr<State> d;
};
