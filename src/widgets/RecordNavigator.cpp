/*
 * Drives the current record of a DataSource's table through a row of five tool buttons, one per
 * Action. setDataSource() connects the table's state and record signals to updateButtons(), which
 * enables each button from the table's state. trigger() carries out the chosen operation inside
 * runGuarded and then refreshes the buttons. Buttons are stored and looked up by the Action value,
 * so looks[] and the enum must keep the same order.
 */
#include "widgets/RecordNavigator.h"

#include "platform/Table.h"
#include "widgets/DataSource.h"
#include "widgets/Guarded.h"
#include "widgets/MessageBoxes.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {
struct ButtonLook
{
    const char *glyph;
    const char *hint;
};
// Order follows RecordNavigator::Action.
constexpr ButtonLook looks[] = {
    {"+", "Insert record"},
    {"\u2212", "Delete record"},
    {"\u25B2", "Edit record"},
    {"\u2713", "Post edit"},
    {"\u2717", "Cancel edit"},
};
} // namespace

RecordNavigator::RecordNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Button i is given Action(i), which works only while looks[] has exactly one entry per
    // Action, in enum order.
    for (int i = 0; i < int(std::size(looks)); ++i) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(looks[i].glyph));
        button->setToolTip(QString::fromUtf8(looks[i].hint));
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::TabFocus);
        const auto action = Action(i);
        connect(button, &QToolButton::clicked, this, [this, action] { trigger(action); });
        layout->addWidget(button);
        m_buttons << button;
    }
    updateButtons();
}

QToolButton *RecordNavigator::button(Action action) const
{
    // The enum value is the list index: Action::Edit is 2 and picks the third button.
    return m_buttons.at(int(action));
}

void RecordNavigator::setDataSource(DataSource *source)
{
    // Connections to the previous table are dropped first so its signals stop updating this row. A
    // null source, or one without a table, leaves every button disabled.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    if (source && source->table()) {
        m_connections << connect(source->table(), &Table::stateChanged, this, &RecordNavigator::updateButtons);
        m_connections << connect(source->table(), &Table::recordChanged, this, &RecordNavigator::updateButtons);
    }
    updateButtons();
}

void RecordNavigator::updateButtons()
{
    const Table *table = m_source ? m_source->table() : nullptr;
    const bool browsing = table && table->state() == Table::State::Browse;
    const bool editing = table && table->isEditing();
    // Delete and Edit need both Browse state and a current record, so an empty table in Browse
    // offers only Insert.
    const bool onRecord = browsing && table->hasCurrentRecord();
    button(Action::Insert)->setEnabled(browsing);
    button(Action::Delete)->setEnabled(onRecord);
    button(Action::Edit)->setEnabled(onRecord);
    button(Action::Post)->setEnabled(editing);
    button(Action::Cancel)->setEnabled(editing);
}

void RecordNavigator::trigger(Action action)
{
    Table *table = m_source ? m_source->table() : nullptr;
    if (!table)
        return;
    runGuarded([&] {
        switch (action) {
        case Action::Insert:
            table->insert();
            break;
        case Action::Delete:
            // A declined question removes nothing, but the buttons are still refreshed below.
            if (MessageBoxes::show(
                    QStringLiteral("Delete record?"), QStringLiteral("Confirm"), MessageBoxes::Buttons::OkCancel)
                == MessageBoxes::Answer::Ok)
                table->remove();
            break;
        case Action::Edit:
            table->edit();
            break;
        case Action::Post:
            table->post();
            break;
        case Action::Cancel:
            table->cancel();
            break;
        }
    });
    updateButtons();
}
