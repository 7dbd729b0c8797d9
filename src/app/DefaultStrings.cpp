#include "app/DefaultStrings.h"

#include "app/MainWindow.h"
#include "core/register/SiteSchema.h"
#include "platform/TextCodecs.h"
#include "platform/TextLines.h"
#include "widgets/DataSource.h"
#include "widgets/DbLineEdit.h"
#include "widgets/DbMemo.h"
#include "widgets/MessageBoxes.h"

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

QString DefaultStrings::savedMinimumRequired(const QString &m_workDir)
{
    const QString path = m_workDir + ShortFile;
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
void MainWindow::setDefaults()
{
    if (MessageBoxes::show(QStringLiteral("Click \"OK\" to save current Required and Preferred as Default."), QString(),
            MessageBoxes::Buttons::OkCancel)
        != MessageBoxes::Answer::Ok)
        return;

    // What the user has just typed into the two editors counts, even when the command was
    // reached without the editors losing the focus.
    m_minimumRequiredEdit->link()->handOver();
    m_preferredCodeMemo->link()->handOver();

    const QStringList shortLines{m_siteTable->text(SiteSchema::ShortCheck)};
    const QStringList longLines = TextLines::split(m_siteTable->text(SiteSchema::LongCheck));
    TextLines::writeFile(m_workDir + ShortFile, shortLines);
    TextLines::writeFile(m_workDir + LongFile, longLines);

    // The editors show what was saved, the preferred code in whole lines as a later Use Default
    // will give it; while the record is open, that is what its next post stores.
    m_minimumRequiredEdit->setEditorText(shortLines.first());
    m_preferredCodeMemo->setEditorText(TextLines::join(longLines));
}

// Use Default: put the saved strings into the current record and post it under the usual rules.
void MainWindow::useDefault()
{
    // Both files are read before anything changes, so a missing one leaves the record alone.
    const QString shortPath = m_workDir + ShortFile;
    const QStringList shortLines = readDefaultFile(shortPath);
    const QStringList longLines = readDefaultFile(m_workDir + LongFile);

    // An open record is used with what has been typed into it; an empty register gets a new one.
    if (m_siteTable->state() == Table::State::Browse)
        m_siteTable->edit();
    // Text typed into the two editors but not yet handed to the record would otherwise be handed
    // over at the post and win over the defaults.
    m_minimumRequiredEdit->link()->handOver();
    m_preferredCodeMemo->link()->handOver();

    if (shortLines.isEmpty())
        throw PlatformError(
            QStringLiteral("The file \"%1\" holds no line: there is no default Minimum Required to use.")
                .arg(QDir::toNativeSeparators(shortPath)));
    m_siteTable->setText(SiteSchema::ShortCheck, shortLines.first());
    m_siteTable->setText(SiteSchema::LongCheck, TextLines::join(longLines));
    m_siteTable->post();
}
