#pragma once

#include "core/check/LinkHistory.h"
#include "core/check/ResultPicture.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The reminder a user sends a partner whose link has gone: a subject and a body written once, with
// fields in braces that each site fills in. The mail is handed to the desktop as a mailto: address.
struct ReminderTemplate
{
    QString subject;
    QString body;

    // A template with neither subject nor body is no template: the envelope then opens a plain
    // message to the contact.
    bool isEmpty() const { return subject.trimmed().isEmpty() && body.trimmed().isEmpty(); }
};

namespace ReminderMail {

// The fields a template may use, in the order the template dialog lists them, each with a few
// words on what it gives.
struct Field
{
    QString name; // as written in a template, without the braces
    QString meaning;
};
QList<Field> fields();

// The template file: "reminder.ini" in the program's folder under the user's configuration folder.
// It is a file of its own, so that saving the template never rewrites the settings file the user
// edits by hand.
QString filePath();
// The saved template; an empty one when none was saved or the file cannot be read.
ReminderTemplate load();
// Saves the template; an empty one removes the saved template. False when the file cannot be
// written.
bool save(const ReminderTemplate &reminder);

// The text with every "{field}" whose field is in `values` replaced by its value, in one pass: a
// value is never read for fields itself, and braces around anything else stay as written.
QString fill(const QString &text, const QHash<QString, QString> &values);

// The values of one site's fields: its name, page address and contact as the register holds them,
// and the result and the missing-since date from its check history (newest first; empty when it
// has none, then the stored picture gives the result).
QHash<QString, QString> siteValues(const QString &name, const QString &pageAddress, const QString &contact,
    ResultPicture picture, const QList<LinkCheckEntry> &newestFirst);

// The result of a check in words a partner understands.
QString resultInWords(ResultPicture picture, const QList<LinkCheckEntry> &newestFirst);

// "mailto:" with the address and, where they are not empty, the subject and the body, encoded so
// that whatever they hold stays text of the message: every character outside the unreserved ones
// is percent-encoded as UTF-8, so no value can end the address, add a header or a field, or break
// a line of the URI. Line breaks in the body (CR, LF or CRLF) become %0D%0A; a subject has a
// single line, so its line breaks become spaces.
QString mailtoAddress(const QString &address, const QString &subject, const QString &body);

} // namespace ReminderMail
