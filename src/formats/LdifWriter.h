#pragma once

#include "StreamTargetWriter.h"

#include <QString>
#include <QStringList>

// An LDIF file (RFC 2849) of content records: one entry per row under options().ldifBaseDn,
// named by its Name as "cn=<name>" with the RFC 4514 escapes. Its attributes take the field
// names (cn for Name), with objectClass top and extensibleObject, which admits any attribute.
// A value that is not a safe string (leading space, ':' or '<', trailing space, control
// characters, line breaks, anything beyond ASCII) is written base64-encoded after "::". Empty
// values are left out. Long lines are folded at 76 columns. The generator label is a comment
// at the top.
class LdifWriter : public StreamTargetWriter
{
public:
    explicit LdifWriter(QIODevice *device = nullptr);

    // One "name: value" or "name:: base64" line, folded, with its line feed.
    static QByteArray attributeLine(const QByteArray &name, const QString &value);
    // A value for an attribute of a DN, escaped as RFC 4514 asks.
    static QString dnValue(const QString &value);
    // An attribute description made of a field name: letters, digits and '-', starting with a
    // letter.
    static QByteArray attributeName(const QString &field);

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;

private:
    QList<QByteArray> m_names;
    qsizetype m_nameColumn = -1;
};
