#pragma once

#include "DbfMemoFile.h"
#include "SourceReader.h"
#include "SourceRows.h"

#include <QFile>

#include <memory>
#include <vector>

// Reads dBase III, IV, 5 and 7 and FoxPro tables (.dbf) with their memo files (.dbt, .fpt).
// Text is decoded by the table's language driver byte unless SourceOptions::encoding names
// another set; a table whose byte names none is read as UTF-8 when its names and character
// fields are valid UTF-8 (as some programs write them), else as Windows-1252. Deleted records
// are passed over. Records are read one at a time.
class DbfReader : public SourceReader
{
public:
    bool open(const SourceOptions &options) override;
    QStringList columnTitles() const override { return m_titles; }
    bool readRow(QStringList &values) override;
    QByteArray textEncoding() const override { return m_codec; }

    // The character set a language driver byte stands for; empty when the byte names none.
    static QByteArray codecForLanguageDriver(quint8 driver);

private:
    struct Field
    {
        char type = 'C';
        int offset = 0; // inside the record, after the deletion flag
        int length = 0;
        int decimals = 0;
    };

    // A field as the header describes it, before the record is laid out.
    struct Descriptor
    {
        QByteArray name;
        char type;
        int length;
        int decimals;
        bool hidden;
    };

    bool readHeader();
    // The character set the header names (by its language driver byte, or for dBase 7 by the
    // driver's name), Windows-1252 when it names none or one that is not available here.
    void chooseCharacterSet(quint8 languageDriver, const QByteArray &header);
    bool readDescriptors(
        const QByteArray &header, int fieldsStart, int descriptorSize, std::vector<Descriptor> &descriptors);
    // The fields' places in the record, checked against the record size and their types.
    bool layOutFields(const std::vector<Descriptor> &descriptors);
    // True when the names and the character fields of the first records hold UTF-8 and
    // nothing else, with at least one character beyond ASCII.
    bool textLooksLikeUtf8();
    void openMemoFile();
    QString valueText(const Field &field, const char *data);
    QString memoText(const Field &field, const char *data);

    QString m_fileName;
    QFile m_file;
    QByteArray m_codec;
    quint8 m_version = 0;
    bool m_level7 = false;
    bool m_visualFoxPro = false;
    quint32 m_recordCount = 0;
    quint32 m_recordsRead = 0;
    int m_headerSize = 0;
    int m_recordSize = 0;
    std::vector<Field> m_fields;
    QStringList m_titles;
    std::vector<QByteArray> m_fieldNames; // of the fields shown, as the header keeps them
    bool m_unmarked = false; // the header names no character set
    QByteArray m_record;
    std::unique_ptr<DbfMemoFile> m_memo;
    bool m_memoBroken = false;
    RowWindow m_window;
};
