#pragma once

#include "core/transfer/ImportRun.h"

#include <QLabel>
#include <QList>
#include <QStringList>
#include <QWizardPage>

#include <functional>

class ImportWizard;
class QCheckBox;
class QComboBox;
class QGridLayout;
class SourceReader;

// Which column of the source feeds each field the import may fill. The wizard matches columns by
// their titles and shows this page only when that is not enough: the source has titles and none
// of them feeds Name (a link tool's export, say), or the user asked to choose. The choices start
// from the matching by titles and stay while the source keeps its columns.
class ImportMappingPage : public QWizardPage
{
    Q_OBJECT

public:
    // What a drop-down offers besides the columns.
    static QString noColumnText() { return QStringLiteral("(none)"); }
    // In the drop-down of ShortCheck, when Set Defaults saved one: the same text for every row.
    static QString defaultText(const QString &minimumRequired)
    {
        return QStringLiteral("(default: %1)").arg(minimumRequired);
    }

    explicit ImportMappingPage(ImportWizard *wizard);

    // The columns of the source as the preview opened it.
    void takeColumns(const SourceReader &reader);
    // Whether the page comes after the preview.
    bool wanted() const;
    // The choices made here for the source `reader` reads; the matching by titles when its columns
    // are not the ones the page was filled for.
    ImportMapping chosenMapping(const SourceReader &reader) const;

    void initializePage() override;
    int nextId() const override;

    // One drop-down per field of the list, in its order; item data: the column, -1 for none.
    QList<QComboBox *> columnBoxes;
    // Name taken from the host of the address that feeds URL.
    QCheckBox *nameFromHost = nullptr;
    QLabel *status = nullptr;

private:
    void rebuild();
    void updateState();
    QList<int> chosenColumns() const;
    // Per field: the fixed text its drop-down has chosen, null for a column or none.
    QStringList chosenTexts() const;
    // The value of `column` in the first row the preview shows.
    QString sample(int column) const;

    ImportWizard *m_wizard;
    QStringList m_fieldList;
    QStringList m_titles;
    bool m_hasTitles = false;
    ImportMapping m_automatic;
    // The fields and columns the drop-downs were filled for.
    QStringList m_filledFields;
    QStringList m_filledTitles;
    QString m_filledDefault;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_rowWidgets;
    QList<QLabel *> m_samples;
};

// The column titles the import matches, listed on the source page so that the user can title a
// file to suit; filled each time the page is shown, from the captions the fields then have.
class ImportExpectedTitles : public QLabel
{
    Q_OBJECT

public:
    ImportExpectedTitles(ImportWizard *wizard, QWidget *parent);

    static QString describe(const QStringList &fieldList, const std::function<QString(const QString &)> &caption);

protected:
    void showEvent(QShowEvent *event) override;

private:
    ImportWizard *m_wizard;
};
