#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

// Small text rules that several writers share.
namespace WriterText {

// True for a value a spreadsheet would take as a formula or a command: one starting with
// = + - @, a tab or a carriage return.
bool looksLikeFormula(QStringView text);
// `text` without the C0 control characters and DEL; tabs, line feeds and carriage returns stay
// when `keepTabsAndBreaks`.
QString withoutControls(const QString &text, bool keepTabsAndBreaks);
// `text` with every line break (CR LF, LF or CR) and tab as one space, and no other control
// characters: for places where a value must stay on one line.
QString oneLine(const QString &text);
// `text` with the five characters that could end markup text or an attribute value (& < > " ')
// written as references; nothing else changes.
QString markupEscaped(const QString &text);
// CR LF and CR made LF.
QString unixBreaks(const QString &text);
// Characters as a reader counts them: a surrogate pair is one.
qsizetype characterCount(QStringView text);
// The first `count` characters, never splitting a surrogate pair.
QString leftCharacters(const QString &text, qsizetype count);
// A generator label made safe for a one-line comment: no line breaks, no controls, and no
// text that would close the comment (`closing`, e.g. "--" for XML and HTML).
QString commentText(const QString &label, QStringView closing = {});
// What an export tells after it wrote `values` values with '?' for characters the format's code
// page cannot hold; empty for none.
QString replacedNotice(qsizetype values);
// Two notices as one, either of them possibly empty.
QString joinNotices(const QString &first, const QString &second);

} // namespace WriterText
