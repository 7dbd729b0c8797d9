/*
 * Holds the displayed rows of the box as a flat list model. Each row has an Entry in m_rows and,
 * in step with it, a 0/1 selection flag in m_selected, while m_selectedCount stays equal to the
 * number of set flags. The delegate reads rows through data() under the custom roles. Every
 * mutator announces exactly the rows it touched through Qt's reset, insert, remove or dataChanged
 * notifications, so the view repaints only those. replaceAll is the whole rebuild; the others are
 * single-row or selection edits whose row arguments must already be in range.
 */
#pragma once

#include "widgets/ColumnListBox.h"

#include <QAbstractListModel>

#include <algorithm>
#include <utility>
#include <vector>

// The displayed rows. Their selection is a flag per row rather than Qt's selection model: that
// model stores ranges of persistent indexes and searches them linearly, so a program that selects
// many rows one by one (restoring a selection after a rebuild, say) would take quadratic time.
class ColumnListBox::Model final : public QAbstractListModel
{
public:
    // The roles start above Qt::UserRole so they never collide with Qt's own; the delegate asks
    // for image value, selection, mark value and key through them.
    enum Role {
        ImageValueRole = Qt::UserRole + 1,
        SelectedRole,
        MarkValueRole,
        KeyRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: only the invisible root has children.
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rows past the end give an empty variant; negative rows already arrive as invalid
        // indexes.
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Entry &entry = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return entry.text;
        case ImageValueRole:
            return entry.imageValue;
        case SelectedRole:
            return bool(m_selected[std::size_t(index.row())]);
        case MarkValueRole:
            return entry.markValue;
        case KeyRole:
            return entry.key;
        case Qt::ToolTipRole:
            // The owner's callback is asked on every tool tip request; with none set the row
            // answers an empty value.
            if (rowToolTip)
                return rowToolTip(entry.key, entry.text);
            return {};
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        // Rows report themselves selectable, but the view keeps Qt's selection model switched off;
        // selection lives in m_selected here.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    const Entry &row(int row) const { return m_rows.at(row); }

    RowToolTip rowToolTip;
    MarkToolTip markToolTip;

    // Shows `entries` in place of every row, none selected.
    void replaceAll(const QList<Entry> &entries)
    {
        beginResetModel();
        m_rows = entries; // shares the data until one side changes
        // The flags are rebuilt to the new length, all zero, so the count resets with them.
        m_selected.assign(std::size_t(m_rows.size()), 0);
        m_selectedCount = 0;
        endResetModel();
    }

    void append(const Entry &entry)
    {
        const int at = int(m_rows.size());
        beginInsertRows(QModelIndex(), at, at);
        m_rows.append(entry);
        m_selected.push_back(0);
        endInsertRows();
    }

    void insert(int at, const Entry &entry)
    {
        beginInsertRows(QModelIndex(), at, at);
        m_rows.insert(at, entry);
        // The flag vector keeps the same length and order as m_rows; a new row starts unselected.
        m_selected.insert(m_selected.begin() + at, 0);
        endInsertRows();
    }

    void remove(int at)
    {
        beginRemoveRows(QModelIndex(), at, at);
        m_rows.remove(at);
        // Flags are only ever 0 or 1, so subtracting the removed one keeps the count exact.
        m_selectedCount -= m_selected[std::size_t(at)];
        m_selected.erase(m_selected.begin() + at);
        endRemoveRows();
    }

    void setText(int row, const QString &text)
    {
        // An unchanged value emits nothing, so repeated sets cost no repaint.
        if (m_rows.at(row).text == text)
            return;
        m_rows[row].text = text;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::AccessibleTextRole});
    }

    void setImageValue(int row, int value)
    {
        if (m_rows.at(row).imageValue == value)
            return;
        m_rows[row].imageValue = value;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {ImageValueRole});
    }

    void setMarkValue(int row, int value)
    {
        if (m_rows.at(row).markValue == value)
            return;
        m_rows[row].markValue = value;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {MarkValueRole});
    }

    bool isSelected(int row) const { return m_selected[std::size_t(row)] != 0; }
    int selectedCount() const { return m_selectedCount; }
    const std::vector<char> &selection() const { return m_selected; }

    // Each setter returns whether any row changed.
    bool setSelected(int row, bool on)
    {
        // The row must be in range; it is not checked here.
        char &flag = m_selected[std::size_t(row)];
        if (bool(flag) == on)
            return false;
        flag = on ? 1 : 0;
        m_selectedCount += on ? 1 : -1;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {SelectedRole});
        return true;
    }

    // Replaces every flag at once; the vector is taken by value so callers can move it in. A
    // length other than the row count is refused. Nonzero entries are normalized to 1 so the count
    // and later subtractions stay exact, and only the span from the first to the last differing
    // row is announced. Example: flags 0,1,0,0,0 replaced by 0,0,0,1,0 give first 1, last 3, count
    // 1, and one dataChanged for rows 1 to 3.
    bool setSelection(std::vector<char> selection)
    {
        if (selection.size() != m_selected.size())
            return false;
        int first = -1;
        int last = -1;
        int count = 0;
        for (std::size_t i = 0; i < selection.size(); ++i) {
            selection[i] = selection[i] ? 1 : 0;
            count += selection[i];
            if (selection[i] != m_selected[i]) {
                if (first < 0)
                    first = int(i);
                last = int(i);
            }
        }
        if (first < 0)
            return false;
        m_selected = std::move(selection);
        m_selectedCount = count;
        emit dataChanged(index(first), index(last), {SelectedRole});
        return true;
    }

    bool setAllSelected(bool on)
    {
        if (!on) {
            // Clearing touches only the span from the first selected row to the last, so that
            // clearing one row of a long list stays cheap.
            if (m_selectedCount == 0)
                return false;
            const auto first = std::find(m_selected.begin(), m_selected.end(), char(1));
            // base() of the reverse iterator points one past the last set flag, so [first, last)
            // covers exactly that span. Example: flags 0,1,0,1,0 clear rows 1 to 3 and announce
            // rows 1 to 3.
            const auto last = std::find(m_selected.rbegin(), m_selected.rend(), char(1)).base();
            std::fill(first, last, char(0));
            m_selectedCount = 0;
            emit dataChanged(index(int(first - m_selected.begin())), index(int(last - m_selected.begin()) - 1),
                {SelectedRole});
            return true;
        }
        // Selecting all compares every row and announces the span of rows that were unselected;
        // false when all already were.
        return setSelection(std::vector<char>(m_selected.size(), 1));
    }

private:
    QList<Entry> m_rows;
    std::vector<char> m_selected;
    int m_selectedCount = 0;
};
