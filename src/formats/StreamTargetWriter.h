#pragma once

#include "StagedFile.h"
#include "TargetWriter.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <memory>

// The common part of the writers whose format is a stream of bytes: where the bytes go, the
// buffering, and what happens when the target refuses them.
//
// Without a device the writer stages a file beside options.fileName and renames it over the
// target in finish(); any failure, or destruction before finish(), removes the staged file.
// With a device (opened for writing by the caller, neither closed nor owned here) the bytes go
// there, which lets a caller keep an export in memory and lets tests make the target fail.
class StreamTargetWriter : public TargetWriter
{
public:
    ~StreamTargetWriter() override;

    bool begin(const TargetOptions &options) final;
    bool writeRow(const QVariantList &values) final;
    bool finish() final;

protected:
    explicit StreamTargetWriter(QIODevice *device);

    // The format's own parts: what comes before the rows (the title row among it when
    // options().addTitle), each row, and what closes the document.
    virtual bool writeStart() = 0;
    virtual bool writeRecord(const QVariantList &values) = 0;
    virtual bool writeEnd() { return true; }

    const TargetOptions &options() const { return m_options; }
    // The name the user knows the target by, for messages.
    QString targetName() const { return m_options.fileName; }
    // Rows written so far, the title row not counted.
    qsizetype recordCount() const { return m_records; }

    // Appends to the output. False, with the error set, once the target refused data.
    bool put(QByteArrayView bytes);
    bool put(const QString &text) { return put(QByteArrayView(text.toUtf8())); }
    // The character set putEncoded() writes in (UTF-8 when empty): options().encoding unless
    // the format has a setting of its own.
    virtual QByteArray textEncoding() const { return m_options.encoding; }
    // Appends `text` in textEncoding(). When that set cannot hold a character of it, the export
    // stops with a message naming `where` and the whole `value`, rather than writing a
    // replacement character; unless options().replaceUnencodable, which writes '?' for it and
    // counts the value in the notice.
    bool putEncoded(const QString &text, const QString &value, const QString &where);
    // "record N, column M (title)" for messages about the value being written.
    QString valuePlace(qsizetype column) const;
    // The target itself, for a library that writes on its own (everything put() so far is
    // passed on first); null with the error set when that failed.
    QIODevice *target();
    // Records a value the format cannot hold; the export stops with this message.
    bool failValue(const QString &what) { return fail(FormatError::Kind::Unsupported, targetName(), what); }
    // Records that the target refused data, with the device's reason.
    bool failWrite(const QString &reason);

private:
    bool flush();
    // Ends the export after a failure: the staged file goes away, later calls do nothing.
    bool stop();

    QIODevice *m_device = nullptr; // the caller's device, or m_file
    std::unique_ptr<StagedFile> m_staged;
    std::unique_ptr<QFile> m_file;
    QByteArray m_buffer;
    TargetOptions m_options;
    qsizetype m_records = 0;
    qsizetype m_replacedValues = 0;
    bool m_started = false;
    bool m_failed = false;
};
