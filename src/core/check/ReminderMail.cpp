/*
 * Builds the reminder mail for one site. It keeps a subject-and-body template in its own INI file
 * through QSettings, fills the template's brace fields with the site's values, and turns the
 * filled texts into a mailto: URI. The usual path is siteValues, which gathers the values from the
 * register fields and the check history, then fill for subject and body, then mailtoAddress. load
 * and save each open the file anew, so no state is held between calls.
 */
#include "core/check/ReminderMail.h"

#include "core/check/LinkQuality.h"
#include "platform/UserConfigFiles.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace {

// Both keys sit in the "Reminder" group, which save removes as a whole when the template is empty.
const QString SubjectKey = QStringLiteral("Reminder/Subject");
const QString BodyKey = QStringLiteral("Reminder/Body");

QString shownDate(const QDate &date)
{
    // As the record panel shows dates, in every locale.
    return QLocale::c().toString(date, QStringLiteral("d MMM yyyy"));
}

// CRLF, a lone CR and a lone LF are each one line break.
QString withLineBreaks(const QString &text, const QString &lineBreak)
{
    // Example with lineBreak " ": "a\r\nb\rc\nd" gives "a b c d".
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            result += lineBreak;
            // Skipping the LF that follows a CR makes CRLF one break instead of two.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            result += lineBreak;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

QList<ReminderMail::Field> ReminderMail::fields()
{
    return {
        {QStringLiteral("name"), QStringLiteral("the site's name")},
        {QStringLiteral("url"), QStringLiteral("the partner page's address")},
        {QStringLiteral("contact"), QStringLiteral("the contact's name")},
        {QStringLiteral("result"), QStringLiteral("the last check's result in words")},
        {QStringLiteral("missingSince"), QStringLiteral("the date since when the link has been missing")},
    };
}

QString ReminderMail::filePath()
{
    return userConfigFilePath(QStringLiteral("reminder.ini"));
}

ReminderTemplate ReminderMail::load()
{
    const QSettings file(filePath(), QSettings::IniFormat);
    // A missing or unreadable file gives invalid values, whose toString() is empty, so load
    // returns an empty template.
    return {file.value(SubjectKey).toString(), file.value(BodyKey).toString()};
}

bool ReminderMail::save(const ReminderTemplate &reminder)
{
    QSettings file(filePath(), QSettings::IniFormat);
    if (reminder.isEmpty()) {
        file.remove(QStringLiteral("Reminder"));
    } else {
        file.setValue(SubjectKey, reminder.subject);
        file.setValue(BodyKey, reminder.body);
    }
    // sync() comes first so that status() reports whether the write itself succeeded.
    file.sync();
    return file.status() == QSettings::NoError;
}

QString ReminderMail::fill(const QString &text, const QHash<QString, QString> &values)
{
    // Only ASCII letters count as a field name, so "{missing since}" or "{url2}" never match and
    // stay as written. The expression is static, so it is compiled once.
    static const QRegularExpression field(QStringLiteral("\\{([A-Za-z]+)\\}"));
    QString result;
    result.reserve(text.size());
    qsizetype done = 0;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto value = values.constFind(match.captured(1));
        // An unknown field leaves done unchanged, so its text is copied later together with the
        // next replaced span or the tail. For example, "Hi {name}, {foo}" with name=Ann gives "Hi
        // Ann, {foo}".
        if (value == values.constEnd())
            continue; // an unknown field stays as written
        result += QStringView(text).mid(done, match.capturedStart() - done);
        // The value is appended and never rescanned, so a contact named "{url}" stays literal.
        result += *value;
        done = match.capturedEnd();
    }
    result += QStringView(text).mid(done);
    return result;
}

// The newest history entry overrides the stored picture. Its quality verdict is checked first,
// then its fetch failure, and only then does the picture's text apply.
QString ReminderMail::resultInWords(ResultPicture picture, const QList<LinkCheckEntry> &newestFirst)
{
    if (!newestFirst.isEmpty()) {
        const LinkCheckEntry &latest = newestFirst.constFirst();
        picture = latest.picture;
        // Found, but of no use to the user: the reasons say what the partner can change.
        if (latest.quality.standing == LinkStanding::DoesNotCount)
            return describeQuality(latest.quality).join(QStringLiteral("; "));
        if (!latest.failure.isEmpty())
            return QStringLiteral("The page could not be fetched (%1)").arg(latest.failure);
    }
    switch (picture) {
    case ResultPicture::NotChecked:
        return QStringLiteral("Not checked yet");
    case ResultPicture::BothFound:
    case ResultPicture::MinimumFound:
        return QStringLiteral("The link was found");
    case ResultPicture::OnlyMinimumFound:
        return QStringLiteral("The link was found, but not in the agreed form");
    case ResultPicture::OnlyPreferredFound:
        return QStringLiteral("The agreed link code was found, but not the address");
    case ResultPicture::NeitherFound:
    case ResultPicture::MinimumNotFound:
        return QStringLiteral("The link is missing");
    case ResultPicture::BadUrl:
        return QStringLiteral("The page could not be read");
    }
    // This is reached only for a value outside the listed enumerators, and it gives an empty text.
    return QString();
}

QHash<QString, QString> ReminderMail::siteValues(const QString &name, const QString &pageAddress,
    const QString &contact, ResultPicture picture, const QList<LinkCheckEntry> &newestFirst)
{
    // missingSince is always present in the hash, so "{missingSince}" becomes empty text unless
    // the link is currently missing.
    const LinkSince since = linkSince(newestFirst);
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("url"), pageAddress},
        {QStringLiteral("contact"), contact},
        {QStringLiteral("result"), resultInWords(picture, newestFirst)},
        {QStringLiteral("missingSince"), since.state == LinkSince::State::Missing ? shownDate(since.since) : QString()},
    };
}

QString ReminderMail::mailtoAddress(const QString &address, const QString &subject, const QString &body)
{
    // In the address, "@" and the delimiters an address may hold stay; "?", "#", "%", "&", ";",
    // "=", "/" and everything outside ASCII are encoded. "," separates addresses.
    QString uri = QStringLiteral("mailto:")
        + QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed(), QByteArrayLiteral("@!$'()*+,:")));
    QStringList fields;
    const QString oneLine = withLineBreaks(subject, QStringLiteral(" "));
    if (!oneLine.isEmpty())
        fields << QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(oneLine));
    const QString lines = withLineBreaks(body, QStringLiteral("\r\n"));
    if (!lines.isEmpty())
        fields << QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(lines));
    // With both subject and body empty, no "?" is written and the URI is the address alone.
    if (!fields.isEmpty())
        uri += u'?' + fields.join(u'&');
    return uri;
}
