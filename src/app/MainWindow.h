#pragma once

#include "platform/Table.h"
#include "core/register/FoldedNames.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>

class ColumnListBox;
class ConnectionCheck;
class DataSource;
class DbLineEdit;
class DbMemo;
class DbText;
class ImportWizard;
class ExportWizard;
class CheckRunWorker;
class QCheckBox;
class QGridLayout;
class QHeaderView;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class RecordNavigator;
class DesktopOpenThread;
class UrlGrabber;

// The main window. Its handlers live in a file for each subsystem: the list in app/SiteList.cpp,
// the small commands in app/AuxiliaryCommands.cpp, the store's opening in app/SiteStoreOpening.cpp,
// the record rules in app/RecordRules.cpp, the run commands and the result hand-back in
// app/RunCommands.cpp, the default strings in app/DefaultStrings.cpp, the import and the export in
// app/transfer/.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // --- window lifecycle (app/MainWindow.cpp) ---
    void prepareFirstShow();
    void closeRegisterAndRun();
    // Turns off every command that needs the register, when it could not be opened.
    void disableRegisterCommands();

    // --- the site store (app/SiteStoreOpening.cpp) ---
    void openSiteStore();
    void closeSiteStore();

    // --- the site list (app/SiteList.cpp) ---
    void loadSiteList();
    void siteListClicked();
    void showLastResults(); // Show Last Results
    void clearResults(); // Clear Results
    // The list's tool tip over the site of this row id; empty: the list's own hint.
    QString siteListToolTip(qint64 rowId) const;

    // --- the record rules (app/RecordRules.cpp) ---
    void beforeSiteInsert();
    void beforeSiteEdit();
    void beforeSitePost();
    void afterSitePost();
    void afterSiteDelete();
    void siteTablePostError(const PlatformError &error, Table::ErrorAction &action);
    void deleteAllSites(); // Delete All...
    // True when a site other than the record being written already holds `name`, ignoring letter
    // case in every script (FoldedNames). `ownName` is that record's stored Name, null for a new
    // record. One hash look-up: usable for every row of an import.
    bool siteNameTaken(const QString &name, const QVariant &ownName = QVariant()) const;
    // Tells the user why a rule refused a post: in an error box, or through refusalHandler.
    void tellRefusal(const QString &message);
    // While an import writes its rows, it tells the user itself which row a rule refused (and
    // lets the user pass over further messages of a kind); empty otherwise.
    std::function<void(const QString &message)> refusalHandler;

    // --- the check run (app/RunCommands.cpp; the window's side of the run is app/CheckRunWorker.cpp,
    // the run itself core/check/CheckRun) ---
    void runAll(); // Run All
    void runSelected(); // Run Selected
    void abortRun(); // Abort
    // Stops a run that is under way and waits for its worker (the window is going away).
    void stopCheckRun();

    // --- the default strings (app/DefaultStrings.cpp) ---
    void setDefaults(); // Set Defaults...
    void useDefault(); // Use Default

    // --- the import (app/transfer/ImportCommand.cpp; the wizard and the run beside it) ---
    void importSites(); // Import...
    // The fields the import may fill, as "Field=" entries for the wizard to complete.
    void importFieldList(QObject *sender, QStringList &list);
    void setImportCaptions();
    void importFixUpPass();
    // The import wizard, made at the first import and kept, with the user's last choices, for as
    // long as the window lives.
    ImportWizard *ensureImportWizard();
    // While importing, the record rules put the list refill after each write off (it would make
    // an import of n rows cost n refills of n sites); they note here what it would have selected.
    // The import refills once at its end, to the same result.
    void deferSiteListRefill(const QString &selectName);
    void refillDeferredSiteList();
    // --- export (app/transfer/ExportCommand.cpp; the wizard is app/transfer/Export*, its run core/transfer/ExportRun) ---
    void exportSites(); // Export...

    // --- the small commands (app/AuxiliaryCommands.cpp) ---
    void showHelpContents();  // ? (help)
    void showDemo(); // D (demo)
    void openPartnerPage(); // open the partner page
    void emailContact(); // e-mail the contact
    void logoDownloaded(const QString &fileName, qint64 bytes, const QString &url);
    void startLogoDownload();
    void startConnectionCheck();
    void showHelp(int context);
    // Made once by the constructor: the footer, the logo downloader, the connection check, the hover rule.
    void setUpAuxiliaryCommands();

    // Where the logo comes from; empty: no logo is fetched.
    QString logoAddress;

    // --- form-level state ---
    QString workDir; // the starting directory, separator appended: home of the register and default files
    bool importing = false;
    bool siteListRefillDeferred = false;
    QString deferredListSelection; // the Name whose row the deferred refill selects; empty: none
    QPointer<DesktopOpenThread> browseThread;
    CheckRunWorker *checkWorker = nullptr; // the run's worker until it has finished; cleared then
    bool running = false;
    bool abortRequested = false; // Abort was clicked for the run under way, or for the one about to start
    bool keepAddedDate = false;
    // The caseless forms of every Name in the register: rebuilt by loadSiteList, kept in step by
    // each post (app/RecordRules.cpp).
    FoldedNameSet siteNames;
    // The address that each site's last check in this session fetched, by the site's row id, and
    // the one it tried first and could not reach (empty when the first answered). Shown in the
    // list's tool tip over the site; kept in memory only, forgotten with the site.
    struct FetchedAddress
    {
        QString fetched;
        QString passedOver;
    };
    QHash<qint64, FetchedAddress> fetchedAddresses;

    // --- the store ---
    Table *siteTable = nullptr;
    DataSource *siteSource = nullptr;

    // --- list area ---
    QWidget *listArea = nullptr;
    QHeaderView *listHeader = nullptr;
    ColumnListBox *siteList = nullptr;
    QPushButton *showLastResultsButton = nullptr; // Show Last Results
    QPushButton *clearResultsButton = nullptr; // Clear Results
    QLabel *footerLabel = nullptr;        // footer

    // --- command column ---
    QWidget *commandColumn = nullptr;
    QPushButton *runAllButton = nullptr; // Run All
    QPushButton *runSelectedButton = nullptr; // Run Selected
    QPushButton *abortButton = nullptr; // Abort
    QCheckBox *removeSpacesCheckBox = nullptr; // Remove Spaces
    QPushButton *setDefaultsButton = nullptr; // Set Defaults...
    QPushButton *useDefaultButton = nullptr; // Use Default
    QPushButton *importButton = nullptr; // Import...
    QPushButton *exportButton = nullptr; // Export...
    QPushButton *deleteAllButton = nullptr; // Delete All...
    QPushButton *demoButton = nullptr; // D
    QPushButton *helpButton = nullptr;  // ?
    QProgressBar *progressBar = nullptr;
    QLabel *statusLabel = nullptr; // status
    QLabel *logoLabel = nullptr;  // logo

    // --- record column ---
    QWidget *recordPanel = nullptr;
    QLabel *requiredFieldsLabel = nullptr; // Required Fields
    QLabel *addedLabel = nullptr;
    DbText *addedText = nullptr; // Added
    QLabel *lastFoundLabel = nullptr;
    DbText *lastFoundText = nullptr; // LastFound
    QLabel *nameLabel = nullptr;
    DbLineEdit *nameEdit = nullptr; // Name
    QLabel *urlLabel = nullptr;
    DbLineEdit *urlEdit = nullptr; // URL
    QPushButton *openPageButton = nullptr; // globe
    QLabel *minimumRequiredLabel = nullptr;
    DbLineEdit *minimumRequiredEdit = nullptr; // ShortCheck
    QLabel *contactInfoLabel = nullptr;      // Contact Info
    QLabel *contactNameLabel = nullptr;
    DbLineEdit *contactNameEdit = nullptr; // ContactName
    QLabel *contactCompanyLabel = nullptr;
    DbLineEdit *contactCompanyEdit = nullptr; // ContactCompany
    QLabel *contactEmailLabel = nullptr;
    DbLineEdit *contactEmailEdit = nullptr;       // Contactemail
    QPushButton *emailButton = nullptr; // envelope
    QTabWidget *checkAndNotesTabs = nullptr;
    DbMemo *preferredCodeMemo = nullptr; // LongCheck
    DbMemo *notesMemo = nullptr; // Notes
    RecordNavigator *recordNavigator = nullptr;

    // --- components without a window ---
    ImportWizard *importWizard = nullptr;
    UrlGrabber *logoDownloader = nullptr;
    ConnectionCheck *connectionCheck = nullptr;
    ExportWizard *exportWizard = nullptr; // made at the first export, kept for the next one's choices

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override; // the hover rule

private:
    void buildListArea();
    void buildCommandColumn();
    void buildRecordColumn();
    void buildDateHeading(QWidget *fields, QGridLayout *grid);
    void buildRecordFields(QWidget *fields, QGridLayout *grid);
    void buildCheckAndNotesTabs();
    template <typename Editor>
    void bindToField(Editor *editor, const QString &field);
    void setTabOrder();
    void fitListAreaCaptions();
    void fitRecordColumn();
    void connectHandlers();

    // The Name change that the post under way makes, applied to siteNames once it is written.
    QVariant m_postedOldName;
    QString m_postedName;

    bool m_shown = false;
    bool m_closed = false;
};

