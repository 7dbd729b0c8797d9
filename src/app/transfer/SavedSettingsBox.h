#pragma once

#include "platform/NamedSettings.h"

#include <QGroupBox>
#include <QVariantMap>

#include <functional>

class QComboBox;
class QPushButton;

// The row of a wizard page where the user keeps the wizard's choices under a name: pick or type
// a name, then Save, Load or Delete. The wizard says what its choices are (`collect`) and how to
// take them back (`apply`); the sets live in NamedSettings of the given kind.
class SavedSettingsBox : public QGroupBox
{
    Q_OBJECT

public:
    SavedSettingsBox(const QString &kind, std::function<QVariantMap()> collect,
        std::function<void(const QVariantMap &)> apply, QWidget *parent = nullptr);

    QComboBox *nameBox() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *deleteButton() const { return m_delete; }

    // Re-reads the saved names (another page's box may have changed them).
    void refreshNames();

    void saveSet();
    void loadSet();
    void deleteSet();

signals:
    // A set was loaded into the wizard.
    void loaded(const QString &name);

private:
    QString chosenName() const;
    void updateButtons();

    NamedSettings m_sets;
    std::function<QVariantMap()> m_collect;
    std::function<void(const QVariantMap &)> m_apply;
    QComboBox *m_name = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_delete = nullptr;
};
