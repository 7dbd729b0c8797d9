#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// The object layer of a PDF file: numbered objects and streams written one after the other as
// they are made, and the cross-reference table and trailer at the end. Nothing is held but each
// object's offset, so a file of any length costs the same memory. The file's id is a digest of
// everything before the trailer: the same content gives the same file.
class PdfFile
{
public:
    // Where the bytes go; false when the target refused them, which ends the file.
    using Sink = std::function<bool(QByteArrayView)>;

    explicit PdfFile(Sink sink);

    // Writes the header. False when the sink refused it.
    bool start();
    // A number for an object written later (a parent or a resource that is complete only at the end).
    int reserve();
    // `body` (a dictionary, an array...) as object `id`.
    bool writeObject(int id, QByteArrayView body);
    // A stream with the entries of `dictionary` (without the brackets and /Length), deflated
    // when `deflate`.
    bool writeStream(int id, QByteArrayView dictionary, QByteArrayView data, bool deflate = true);
    // The cross-reference table and the trailer naming the catalog and the information dictionary.
    bool finish(int catalog, int info);

    // A text string as PDF wants it: a literal of printable ASCII, or UTF-16 with its byte-order mark.
    static QByteArray textString(const QString &text);
    // A date as PDF writes it: (D:YYYYMMDDHHmmSSZ), in UTC.
    static QByteArray date(const QDateTime &moment);
    // A number with at most three decimals and no needless zeros.
    static void appendNumber(QByteArray &out, double value);

private:
    bool put(QByteArrayView bytes);

    Sink m_sink;
    QCryptographicHash m_digest{QCryptographicHash::Md5};
    QList<qint64> m_offsets; // of objects 1, 2, ...; -1 until written
    qint64 m_written = 0;
    QByteArray m_compressed; // reused for each deflated stream
};
