/*
 * Reads a text file in 64 KB pieces and decodes each piece into a buffer that the header's get,
 * peek and appendUntil consume. open checks the file and settles the character set: the one given,
 * or detectEncoding's answer from a scan of the whole file. It then picks a decoder, rewinds, and
 * reads the first piece. refill drops the consumed characters and decodes the next piece, either
 * through TextCodecs for single-byte sets or through a QStringDecoder that carries a split
 * multi-byte sequence over to the next piece. A read failure or a zero byte is kept in m_error,
 * and after that refill returns false for good.
 */
#include "DecodedTextFile.h"

#include "platform/TextCodecs.h"

#include "SourceReader.h"

namespace {

// Used both for the detection scan and for reading, so the buffer holds at most one piece's
// characters at a time.
constexpr qint64 ChunkBytes = 64 * 1024;

// The name is compared in lower case, so "CP1252" matches too. These sets map each byte to one
// character, so each piece can be decoded on its own with no state carried over.
bool isTableSet(const QByteArray &codec)
{
    const QByteArray name = codec.toLower();
    for (const char *known : {"windows-1252", "cp1252", "latin1", "iso-8859-1", "ibm437", "cp437", "ibm850", "cp850"})
        if (name == known)
            return true;
    return false;
}

} // namespace

bool DecodedTextFile::open(const QString &fileName, const QByteArray &encoding, FormatError &error)
{
    m_fileName = fileName;
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadOnly)) {
        error = FormatError::make(FormatError::Kind::CannotOpen, fileName, m_file.errorString());
        return false;
    }
    if (m_file.size() == 0) {
        error = FormatError::make(FormatError::Kind::Empty, fileName, QStringLiteral("The file is empty."));
        return false;
    }
    if (m_file.size() > MaxSourceBytes) {
        error = FormatError::make(FormatError::Kind::TooLarge, fileName,
            QStringLiteral("The file is larger than %1 MB.").arg(MaxSourceBytes / (1024 * 1024)));
        return false;
    }
    m_encoding = encoding.isEmpty() ? QByteArray() : encoding;
    // Detection reads the file to its end, which is why the seek back to 0 below is needed before
    // reading.
    if (m_encoding.isEmpty() && !detectEncoding()) {
        error = m_error;
        return false;
    }
    if (!TextCodecs::isKnown(m_encoding)) {
        error = FormatError::make(FormatError::Kind::Unsupported, fileName,
            QStringLiteral("The character set %1 is not known.").arg(QString::fromLatin1(m_encoding)));
        return false;
    }
    m_singleByte = isTableSet(m_encoding);
    // The uppercase prefix test covers UTF-16LE and UTF-16BE as well as plain UTF-16.
    m_wide = m_encoding.toUpper().startsWith("UTF-16");
    if (!m_singleByte)
        m_decoder = QStringDecoder(m_encoding.constData());
    if (!m_file.seek(0)) {
        error = FormatError::make(FormatError::Kind::CannotOpen, fileName, m_file.errorString());
        return false;
    }
    // The first piece is read now, so that a binary file is refused before any row is asked for.
    if (!refill() && m_error) {
        error = m_error;
        return false;
    }
    m_pos = 0;
    return true;
}

bool DecodedTextFile::detectEncoding()
{
    // peek does not move the read position. Four bytes are enough for the byte-order marks.
    const QByteArray head = m_file.peek(4);
    const QByteArray byBom = TextCodecs::detect(head);
    // Only a UTF-8 mark or a UTF-16 answer is trusted. Any other answer from detect is ignored,
    // and the scan below decides.
    if (head.startsWith("\xEF\xBB\xBF") || byBom.startsWith("UTF-16")) {
        m_encoding = byBom;
        return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // One decoder spans all pieces, so a character split across two pieces is not an error. The
    // first invalid byte ends the scan, so a large ASCII file with a single lone 0xE9 byte near
    // its end is read as Windows-1252.
    while (!m_file.atEnd()) {
        const QByteArray chunk = m_file.read(ChunkBytes);
        // An empty read with an error set is a failure. Stopping here keeps the loop from
        // spinning.
        if (chunk.isEmpty() && m_file.error() != QFileDevice::NoError) {
            m_error = FormatError::make(FormatError::Kind::CannotOpen, m_fileName, m_file.errorString());
            return false;
        }
        const QString decoded = utf8.decode(chunk);
        Q_UNUSED(decoded);
        if (utf8.hasError()) {
            m_encoding = "windows-1252";
            return true;
        }
    }
    m_encoding = "UTF-8";
    return true;
}

QString DecodedTextFile::decodeChunk(const QByteArray &bytes)
{
    if (m_singleByte)
        return TextCodecs::decode(bytes, m_encoding);
    return m_decoder(bytes);
}

bool DecodedTextFile::refill()
{
    if (m_error)
        return false;
    // Called once m_pos has passed the last character, so this empties the buffer.
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    // Loops because a piece can decode to nothing, such as the first bytes of a multi-byte
    // character that is completed in the next piece.
    while (m_buffer.isEmpty()) {
        if (m_file.atEnd())
            return false;
        const QByteArray chunk = m_file.read(ChunkBytes);
        if (chunk.isEmpty()) {
            m_error = FormatError::make(FormatError::Kind::CannotOpen, m_fileName, m_file.errorString());
            return false;
        }
        // Checked piece by piece, so binary data found past the first piece stops reading later:
        // get then returns -1 and error() tells why.
        if (!m_wide && chunk.contains('\0')) {
            m_error = FormatError::make(
                FormatError::Kind::Malformed, m_fileName, QStringLiteral("The file holds binary data, not text."));
            return false;
        }
        m_buffer = decodeChunk(chunk);
    }
    return true;
}
