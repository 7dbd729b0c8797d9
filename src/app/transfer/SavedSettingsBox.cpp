/*
 * Builds the name box and its Save, Load and Delete buttons, and ties each button to a method that
 * works on the NamedSettings store of the box's kind. Save writes what `collect` returns under the
 * trimmed name, and asks first when that name is already stored. Load passes a stored map to
 * `apply`, then emits `loaded`. Delete removes a set once the user confirms. After each change,
 * refreshNames reloads the list but keeps the typed text, and updateButtons enables the buttons by
 * whether the name is non-empty and stored.
 */
#include "app/transfer/SavedSettingsBox.h"

#include "widgets/MessageBoxes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

SavedSettingsBox::SavedSettingsBox(const QString &kind, std::function<QVariantMap()> collect,
    std::function<void(const QVariantMap &)> apply, QWidget *parent) :
    QGroupBox(QStringLiteral("Saved settings"), parent),
    m_sets(kind),
    m_collect(std::move(collect)),
    m_apply(std::move(apply))
{
    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("settingsName"));
    m_name->setEditable(true);
    // The name can be edited, but typing never adds an entry: the list holds only stored names,
    // put there by refreshNames.
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->setMinimumContentsLength(16);
    m_name->lineEdit()->setPlaceholderText(QStringLiteral("Name of the settings"));
    m_save = new QPushButton(QStringLiteral("&Save"), this);
    m_load = new QPushButton(QStringLiteral("&Load"), this);
    m_delete = new QPushButton(QStringLiteral("&Delete"), this);
    m_save->setToolTip(QStringLiteral("Keep the wizard's choices under this name."));
    m_load->setToolTip(QStringLiteral("Put the choices saved under this name back into the wizard."));
    m_delete->setToolTip(QStringLiteral("Forget the choices saved under this name."));
    // With auto-default off, Enter on the page does not press Save, Load or Delete.
    for (QPushButton *button : {m_save, m_load, m_delete})
        button->setAutoDefault(false);

    auto *row = new QHBoxLayout(this);
    row->addWidget(m_name, 1);
    row->addWidget(m_save);
    row->addWidget(m_load);
    row->addWidget(m_delete);

    connect(m_save, &QPushButton::clicked, this, &SavedSettingsBox::saveSet);
    connect(m_load, &QPushButton::clicked, this, &SavedSettingsBox::loadSet);
    connect(m_delete, &QPushButton::clicked, this, &SavedSettingsBox::deleteSet);
    connect(m_name, &QComboBox::editTextChanged, this, &SavedSettingsBox::updateButtons);
    // Fills the list and sets the first enabled state of the buttons.
    refreshNames();
}

QString SavedSettingsBox::chosenName() const
{
    return m_name->currentText().trimmed();
}

void SavedSettingsBox::refreshNames()
{
    const QString typed = m_name->currentText();
    // Clearing and refilling would emit editTextChanged for each step, so signals are blocked; the
    // typed text is put back and updateButtons runs once at the end.
    const QSignalBlocker blocker(m_name);
    m_name->clear();
    m_name->addItems(m_sets.names());
    m_name->setEditText(typed);
    updateButtons();
}

void SavedSettingsBox::updateButtons()
{
    const QString name = chosenName();
    // A name of only spaces trims to empty, which disables all three buttons.
    const bool known = !name.isEmpty() && m_sets.contains(name);
    m_save->setEnabled(!name.isEmpty());
    m_load->setEnabled(known);
    m_delete->setEnabled(known);
}

void SavedSettingsBox::saveSet()
{
    const QString name = chosenName();
    if (name.isEmpty())
        return;
    // The question comes only for an existing name; Cancel leaves the stored set as it was and
    // never calls `collect`.
    if (m_sets.contains(name)
        && MessageBoxes::show(QStringLiteral("Settings named \"%1\" already exist. Replace them?").arg(name),
               QStringLiteral("Warning"), MessageBoxes::Buttons::OkCancel)
            != MessageBoxes::Answer::Ok)
        return;
    if (!m_sets.save(name, m_collect())) {
        MessageBoxes::show(QStringLiteral("The settings could not be saved in %1.").arg(NamedSettings::filePath()),
            QStringLiteral("Error"));
        return;
    }
    refreshNames();
}

void SavedSettingsBox::loadSet()
{
    const QString name = chosenName();
    const std::optional<QVariantMap> values = m_sets.load(name);
    if (!values) {
        MessageBoxes::show(
            QStringLiteral("No settings are saved under the name \"%1\".").arg(name), QStringLiteral("Error"));
        // Re-reading the names drops one that is no longer stored, and Load and Delete turn off
        // for it.
        refreshNames();
        return;
    }
    m_apply(*values);
    // Emitted after `apply`, so receivers see the wizard already holding the loaded values.
    emit loaded(name);
}

void SavedSettingsBox::deleteSet()
{
    const QString name = chosenName();
    // An unknown name is ignored without a message.
    if (!m_sets.contains(name))
        return;
    if (MessageBoxes::show(QStringLiteral("Delete the settings named \"%1\"?").arg(name), QStringLiteral("Warning"),
            MessageBoxes::Buttons::OkCancel)
        != MessageBoxes::Answer::Ok)
        return;
    m_sets.remove(name);
    // The text is cleared first, so refreshNames keeps an empty field and all three buttons end up
    // disabled.
    m_name->setEditText(QString());
    refreshNames();
}
