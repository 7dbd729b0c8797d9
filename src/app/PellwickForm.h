#pragma once

#include "platform/Table.h"
#include "register/FoldedNames.h"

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
class PellwickThread;
class QCheckBox;
class QHeaderView;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class RecordNavigator;
class ThreadBrowse;
class UrlGrabber;

// The main window. Its handlers live beside the subsystem that owns them: the list in
// app/SiteList.cpp, the small commands in app/AuxiliaryCommands.cpp, the store's opening in
// register/SiteStoreOpening.cpp, the record rules in register/RecordRules.cpp, the run commands
// and the result hand-back in check/, the default strings in defaults/, the import and the
// export in transfer/.
class TPellwickForm : public QWidget
{
    Q_OBJECT

public:
    explicit TPellwickForm(QWidget *parent = nullptr);
    ~TPellwickForm() override;

    // --- window lifecycle (app/PellwickForm.cpp) ---
    void FormShow();
    void FormClose();
    // Turns off every command that needs the register, when it could not be opened.
    void DisableRegisterCommands();

    // --- the site store (register/SiteStoreOpening.cpp) ---
    void OpenSiteStore();
    void CloseSiteStore();

    // --- the site list (app/SiteList.cpp) ---
    void LoadSiteList();
    void ColumnListBox1Click();
    void JvXPButton14Click(); // Show Last Results
    void JvXPButton15Click(); // Clear Results
    // The list's tool tip over the site of this row id; empty: the list's own hint.
    QString SiteListToolTip(qint64 rowId) const;

    // --- the record rules (register/RecordRules.cpp) ---
    void LinkCheckTableBeforeInsert();
    void LinkCheckTableBeforeEdit();
    void LinkCheckTableBeforePost();
    void LinkCheckTableAfterPost();
    void LinkCheckTableAfterDelete();
    void LinkCheckTablePostError(const PlatformError &error, Table::ErrorAction &action);
    void JvXPButton9Click(); // Delete All...
    // True when a site other than the record being written already holds `name`, ignoring letter
    // case in every script (FoldedNames). `ownName` is that record's stored Name, null for a new
    // record. One hash look-up: usable for every row of an import.
    bool SiteNameTaken(const QString &name, const QVariant &ownName = QVariant()) const;
    // Tells the user why a rule refused a post: in an error box, or through RefusalHandler.
    void TellRefusal(const QString &message);
    // While an import writes its rows, it tells the user itself which row a rule refused (and
    // lets the user pass over further messages of a kind); empty otherwise.
    std::function<void(const QString &message)> RefusalHandler;

    // --- the check run (check/RunCommands.cpp; the worker is check/PellwickThread.cpp) ---
    void JvXPButton1Click(); // Run All
    void JvXPButton2Click(); // Run Selected
    void JvXPButton4Click(); // Abort
    void StoreResultImage();
    // Stops a run that is under way and waits for its worker (the window is going away).
    void StopCheckRun();

    // --- the default strings (defaults/DefaultStrings.cpp) ---
    void JvXPButton3Click(); // Set Defaults...
    void JvXPButton6Click(); // Use Default

    // --- the import (transfer/ImportCommand.cpp; the wizard and the run beside it) ---
    void JvXPButton7Click(); // Import...
    // The fields the import may fill, as "Field=" entries for the wizard to complete.
    void SMIWizardDlg1GetFieldList(QObject *sender, QStringList &list);
    void SetImportCaptions();
    void ImportFixUpPass();
    // The import wizard, made at the first import and kept, with the user's last choices, for as
    // long as the window lives.
    ImportWizard *GetImportWizard();
    // While importing, the record rules put the list refill after each write off (it would make
    // an import of n rows cost n refills of n sites); they note here what it would have selected.
    // The import refills once at its end, to the same result.
    void DeferSiteListRefill(const QString &selectName);
    void RefillDeferredSiteList();
    // --- export (transfer/ExportCommand.cpp; the wizard and its run are transfer/Export*) ---
    void JvXPButton8Click(); // Export...

    // --- the small commands (app/AuxiliaryCommands.cpp) ---
    void JvXPButton5Click();  // ? (help)
    void JvXPButton13Click(); // D (demo)
    void JvXPButton10Click(); // open the partner page
    void JvXPButton11Click(); // e-mail the contact
    void JvXPButton4MouseEnter();
    void JvXPButton4MouseLeave();
    void JvXPButton5MouseEnter();
    void JvXPButton5MouseLeave();
    void JvHttpUrlGrabber1DoneFile(const QString &fileName, qint64 bytes, const QString &url);
    void StartLogoDownload();
    void StartConnectionCheck();
    void ShowHelp(int context);
    // Made once by the constructor: the footer, the logo downloader, the connection check, the hover rule.
    void SetUpAuxiliaryCommands();

    // Where the logo comes from; empty: no logo is fetched.
    QString LogoAddress;

    // --- form-level state ---
    QString WorkDir; // the starting directory, separator appended: home of the register and default files
    bool Importing = false;
    bool SiteListRefillDeferred = false;
    QString DeferredListSelection; // the Name whose row the deferred refill selects; empty: none
    QPointer<ThreadBrowse> BrowseThread;
    PellwickThread *CheckThread = nullptr; // the run's worker until it has finished; cleared then
    bool Running = false;
    std::atomic<bool> AbortRequested{false};
    bool KeepAddedDate = false;
    int CurrentItem = 0;
    int PendingImage = 0;
    // The caseless forms of every Name in the register: rebuilt by LoadSiteList, kept in step by
    // each post (register/RecordRules.cpp).
    FoldedNameSet SiteNames;
    // The address that each site's last check in this session fetched, by the site's row id, and
    // the one it tried first and could not reach (empty when the first answered). Shown in the
    // list's tool tip over the site; kept in memory only, forgotten with the site.
    struct FetchedAddress
    {
        QString fetched;
        QString passedOver;
    };
    QHash<qint64, FetchedAddress> FetchedAddresses;

    // --- the store ---
    Table *LinkCheckTable = nullptr;
    DataSource *DataSource1 = nullptr;

    // --- list area ---
    QWidget *Panel1 = nullptr;
    QHeaderView *HeaderControl1 = nullptr;
    ColumnListBox *ColumnListBox1 = nullptr;
    QPushButton *JvXPButton14 = nullptr; // Show Last Results
    QPushButton *JvXPButton15 = nullptr; // Clear Results
    QLabel *JvHTLabel1 = nullptr;        // footer

    // --- command column ---
    QWidget *Panel2 = nullptr;
    QPushButton *JvXPButton1 = nullptr; // Run All
    QPushButton *JvXPButton2 = nullptr; // Run Selected
    QPushButton *JvXPButton4 = nullptr; // Abort
    QCheckBox *JvXPCheckbox1 = nullptr; // Remove Spaces
    QPushButton *JvXPButton3 = nullptr; // Set Defaults...
    QPushButton *JvXPButton6 = nullptr; // Use Default
    QPushButton *JvXPButton7 = nullptr; // Import...
    QPushButton *JvXPButton8 = nullptr; // Export...
    QPushButton *JvXPButton9 = nullptr; // Delete All...
    QPushButton *JvXPButton13 = nullptr; // D
    QPushButton *JvXPButton5 = nullptr;  // ?
    QProgressBar *JvXPProgressBar1 = nullptr;
    QLabel *Label14 = nullptr; // status
    QLabel *Image1 = nullptr;  // logo

    // --- record column ---
    QWidget *Panel3 = nullptr;
    QLabel *Label10 = nullptr; // Required Fields
    QLabel *Label12 = nullptr;
    DbText *DBText1 = nullptr; // Added
    QLabel *Label11 = nullptr;
    DbText *DBText2 = nullptr; // LastFound
    QLabel *Label1 = nullptr;
    DbLineEdit *DBEdit1 = nullptr; // Name
    QLabel *Label2 = nullptr;
    DbLineEdit *DBEdit2 = nullptr; // URL
    QPushButton *JvXPButton10 = nullptr; // globe
    QLabel *Label8 = nullptr;
    DbLineEdit *DBEdit7 = nullptr; // ShortCheck
    QLabel *Label3 = nullptr;      // Contact Info
    QLabel *Label4 = nullptr;
    DbLineEdit *DBEdit3 = nullptr; // ContactName
    QLabel *Label5 = nullptr;
    DbLineEdit *DBEdit4 = nullptr; // ContactCompany
    QLabel *Label6 = nullptr;
    DbLineEdit *DBEdit5 = nullptr;       // Contactemail
    QPushButton *JvXPButton11 = nullptr; // envelope
    QTabWidget *JvgPageControl1 = nullptr;
    DbMemo *DBMemo1 = nullptr; // LongCheck
    DbMemo *DBMemo2 = nullptr; // Notes
    RecordNavigator *DBAdvNavigator1 = nullptr;

    // --- components without a window ---
    ImportWizard *SMIWizardDlg1 = nullptr;
    UrlGrabber *JvHttpUrlGrabber1 = nullptr;
    ConnectionCheck *WebConnect1 = nullptr;
    ExportWizard *SMEWizardDlg1 = nullptr; // made at the first export, kept for the next one's choices

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override; // the hover rule

private:
    void buildListArea();
    void buildCommandColumn();
    void buildRecordColumn();
    void setTabOrder();
    void fitListAreaCaptions();
    void fitRecordColumn();
    void connectHandlers();

    // The Name change that the post under way makes, applied to SiteNames once it is written.
    QVariant m_postedOldName;
    QString m_postedName;

    bool m_shown = false;
    bool m_closed = false;
};

// The one main window, reachable from the worker thread's synchronised steps.
extern TPellwickForm *PellwickForm;
