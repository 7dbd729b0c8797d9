#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

class ColumnListBox;
class QLineEdit;
class QWidget;

// What the tests do to the main window the way a user does it, and what they read back from its
// site list.

// A click on a row of the site list, with the modifiers held.
void clickListRow(ColumnListBox *list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Types `text` into the widget with the focus key by key, any character included (QTest's own
// key clicks know ASCII only).
void typeText(QWidget *widget, const QString &text);

// Replaces an editor's whole text the way a user does: select all, then type (or delete).
void retype(QLineEdit *editor, const QString &text);

// The text of every row of the list, in order.
QStringList listTexts(const ColumnListBox *list);

// The rows selected in the list, in order.
QList<int> selectedRows(const ColumnListBox *list);
