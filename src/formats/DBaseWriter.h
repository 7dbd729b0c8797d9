#pragma once

#include "TargetWriter.h"

#include <memory>

// dBase III+ table (.dbf) with its memos in a .dbt file. Text is written in Windows-1252, the
// code page the header's language byte names; a value that code page cannot hold stops the
// export and is named, since a dBase reader has no way to tell another character set, unless
// TargetOptions::replaceUnencodable asks for '?' in place of such characters.
class DBaseWriter final : public TargetWriter
{
public:
    DBaseWriter();
    ~DBaseWriter() override;

    bool begin(const TargetOptions &options) override;
    bool writeRow(const QVariantList &values) override;
    bool finish() override;

private:
    bool stop(FormatError::Kind kind, const QString &fileName, const QString &what);

    struct State;
    std::unique_ptr<State> d;
};
