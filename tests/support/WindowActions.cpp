/*
 * Acts on the main window's widgets through QTest events as a user would, and reads rows and their
 * selection back from a ColumnListBox.
 */
#include "support/WindowActions.h"

#include "widgets/ColumnListBox.h"

#include <QLineEdit>
#include <QTest>

void clickListRow(ColumnListBox *list, int row, Qt::KeyboardModifiers modifiers)
{
    // The click goes to the viewport, at the center of the row's rectangle, because the list's
    // contents are drawn there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->itemRect(row).center());
}

void typeText(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the BMP is one key press that types both halves of its pair.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        // Skips the low surrogate already sent with its pair. A high surrogate that ends the text
        // goes out alone.
        i += length - 1;
    }
}

void retype(QLineEdit *editor, const QString &text)
{
    // Selecting everything first lets the typed text, or a single Backspace when the text is
    // empty, replace the old contents.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Backspace);
    else if (ascii)
        QTest::keyClicks(editor, text);
    else
        typeText(editor, text);
}

QStringList listTexts(const ColumnListBox *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->text(i);
    return result;
}

QList<int> selectedRows(const ColumnListBox *list)
{
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i) {
        if (list->isSelected(i))
            rows << i;
    }
    return rows;
}
