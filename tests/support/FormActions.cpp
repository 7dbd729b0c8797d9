/*
 * Helpers that work a ColumnListBox and a QLineEdit through simulated input, as a user would, and
 * read back a list's texts and selected rows.
 */
#include "FormActions.h"

#include "widgets/ColumnListBox.h"

#include <QLineEdit>
#include <QTest>

void clickListRow(ColumnListBox *list, int row, Qt::KeyboardModifiers modifiers)
{
    // The click lands at the centre of the row's rectangle on the viewport, with `modifiers` held,
    // for example Ctrl to add to a selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->itemRect(row).center());
}

void retype(QLineEdit *editor, const QString &text)
{
    // Ctrl+A selects the whole text, so typing replaces it; for empty `text`, Backspace deletes
    // the selection.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Backspace);
    else
        QTest::keyClicks(editor, text);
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
