#pragma once

#include "TargetWriter.h"

#include <QString>

// The rows put on the clipboard at finish() in two forms, so that a spreadsheet and a word
// processor both paste a table: text/plain as tab-separated values (qualified with " where a
// value holds a tab, a quote or a line break, formulas neutralised as in text files) and
// text/html as a table with a bold title row. Needs a QGuiApplication.
class ClipboardWriter : public TargetWriter
{
public:
    bool begin(const TargetOptions &options) override;
    bool writeRow(const QVariantList &values) override;
    bool finish() override;

private:
    void addPlainRow(const QStringList &cells, bool isTitle, const QVariantList &values);

    TargetOptions m_options;
    QString m_plain;
    QString m_html;
    bool m_started = false;
};
