#include "defaults/DefaultStrings.h"

#include "app/PellwickForm.h"
#include "platform/TextLines.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/DbLineEdit.h"
#include "platform/widgets/DbMemo.h"
#include "platform/widgets/MessageBoxes.h"
#include "register/SiteSchema.h"
#include "transfer/formats/TextCodecs.h"

#include <QDir>
#include <QFileInfo>

// The Minimum Required string (usually the user's own domain) and the Preferred HTML Code (the
// user's own link) are the same for most sites. Set Defaults keeps the current record's two
// strings in "short.txt" and "long.txt" beside the register, plain text files the user may also
// edit by hand; Use Default puts them into the current record and posts it.

namespace {
const QString ShortFile = QStringLiteral("short.txt");
const QString LongFile = QStringLiteral("long.txt");

// The files are written in UTF-8, but the user may have saved them with an editor that writes the
// Windows code page. They are read as pages are: a byte-order mark decides; otherwise UTF-8 when
// the bytes are valid UTF-8, Windows-1252 when they are not, so that "café" stays "café".
QStringList readDefaultFile(const QString &path)
{
    const QByteArray bytes = TextLines::readBytes(path);
    QString text = TextCodecs::decode(bytes, TextCodecs::detect(bytes));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return TextLines::split(text);
}
} // namespace

QString DefaultStrings::savedMinimumRequired(const QString &workDir)
{
    const QString path = workDir + ShortFile;
    if (!QFileInfo(path).isFile())
        return QString();
    try {
        const QStringList lines = readDefaultFile(path);
        return lines.isEmpty() || lines.first().isEmpty() ? QString() : lines.first();
    } catch (const PlatformError &) {
        return QString();
    }
}

// Set Defaults: save the current record's two strings.
void TPellwickForm::JvXPButton3Click()
{
    if (MessageBoxes::show(QStringLiteral("Click \"OK\" to save current Required and Preferred as Default."), QString(),
                           MessageBoxes::Buttons::OkCancel)
        != MessageBoxes::Answer::Ok)
        return;

    // What the user has just typed into the two editors counts, even when the command was
    // reached without the editors losing the focus.
    DBEdit7->link()->handOver();
    DBMemo1->link()->handOver();

    const QStringList shortLines{LinkCheckTable->text(SiteSchema::ShortCheck)};
    const QStringList longLines = TextLines::split(LinkCheckTable->text(SiteSchema::LongCheck));
    TextLines::writeFile(WorkDir + ShortFile, shortLines);
    TextLines::writeFile(WorkDir + LongFile, longLines);

    // The editors show what was saved, the preferred code in whole lines as a later Use Default
    // will give it; while the record is open, that is what its next post stores.
    DBEdit7->setEditorText(shortLines.first());
    DBMemo1->setEditorText(TextLines::join(longLines));
}

// Use Default: put the saved strings into the current record and post it under the usual rules.
void TPellwickForm::JvXPButton6Click()
{
    // Both files are read before anything changes, so a missing one leaves the record alone.
    const QString shortPath = WorkDir + ShortFile;
    const QStringList shortLines = readDefaultFile(shortPath);
    const QStringList longLines = readDefaultFile(WorkDir + LongFile);

    // An open record is used with what has been typed into it; an empty register gets a new one.
    if (LinkCheckTable->state() == Table::State::Browse)
        LinkCheckTable->edit();
    // Text typed into the two editors but not yet handed to the record would otherwise be handed
    // over at the post and win over the defaults.
    DBEdit7->link()->handOver();
    DBMemo1->link()->handOver();

    if (shortLines.isEmpty())
        throw PlatformError(QStringLiteral("The file \"%1\" holds no line: there is no default Minimum Required to use.")
                                .arg(QDir::toNativeSeparators(shortPath)));
    LinkCheckTable->setText(SiteSchema::ShortCheck, shortLines.first());
    LinkCheckTable->setText(SiteSchema::LongCheck, TextLines::join(longLines));
    LinkCheckTable->post();
}
