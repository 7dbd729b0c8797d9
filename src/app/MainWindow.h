#pragma once

#include "core/check/LinkQuality.h"
#include "core/register/SiteOrder.h"
#include "core/register/SiteRegister.h"
#include "platform/Table.h"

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
struct LinkCheckEntry;
class ReminderTemplateDialog;
class ExportWizard;
class CheckRunWorker;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHeaderView;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class RecordNavigator;
class DesktopOpenThread;
class UrlGrabber;

// The main window, one front of the register (core/register/SiteRegister). Its handlers live in a
// file for each subsystem: the list in app/SiteList.cpp, the small commands in
// app/AuxiliaryCommands.cpp, how it follows the register in app/RegisterEvents.cpp, the run
// commands and the result hand-back in app/RunCommands.cpp, the default strings in
// app/DefaultStrings.cpp, the import and the export in app/transfer/ (their runs in core/transfer).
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

    // --- the site list (app/SiteList.cpp; how it follows one written or deleted site,
    // app/SiteListUpdates.cpp) ---
    // Fills the list from the register, the sites in site order (core/register/SiteOrder).
    void loadSiteList();
    // The order of the list, of a run over it and of an export: the user's language's.
    const SiteOrder &siteOrder() const { return m_siteOrder; }
    void siteListClicked();
    void showLastResults();
    void clearResults();
    // The list's tool tip over the site of this row id; empty: the list's own hint.
    QString siteListToolTip(qint64 rowId) const;
    // Which sites the list shows ("Show:" beside it). Not kept: every start shows all sites.
    enum class SiteListFilter { AllSites, ChangedInLastRun, DoesNotCount };
    SiteListFilter siteListFilter() const;
    void setSiteListFilter(SiteListFilter filter);
    // The tool tip over a site's link quality mark: the judgement and since when the link has been
    // found or missing, in words.
    QString linkStandingToolTip(qint64 rowId) const;
    // The record panel's words on the current record's link quality, read from its history.
    void showLinkQuality();
    // The link quality text of the site with this row id, one line per reason.
    QStringList linkQualityLines(qint64 rowId) const;
    // A check run stored the result of the site with this row id, shown by this list item, with
    // its link's standing.
    void followCheckedSite(int item, qint64 rowId, LinkStanding standing);

    // --- following the register (app/RegisterEvents.cpp) ---
    void focusField(SiteRegister::Field field);
    void disableCommandsWhileEditing();
    void followWrittenSite(const SiteRegister::WrittenSite &site);
    void followDeletedSite(qint64 rowId, const QString &name);
    void deleteAllSites();

    // --- the check run (app/RunCommands.cpp; the window's side of the run is app/CheckRunWorker.cpp,
    // the run itself core/check/CheckRun) ---
    void runAll();
    void runSelected();
    void abortRun();
    // Stops a run that is under way and waits for its worker (the window is going away).
    void stopCheckRun();

    // --- the default strings (app/DefaultStrings.cpp) ---
    void setDefaults();
    void useDefault();

    // --- the import (app/transfer/ImportCommand.cpp; the wizard in app/transfer, the run in core/transfer) ---
    void importSites();
    // While importing, the list does not follow each write (placing each of a hundred thousand
    // rows in a list of as many would cost seconds); it is filled once when the import has ended,
    // as it would stand after the import's last write, and the table stays where the import left it.
    void fillSiteListAfterImport();
    // The fields the import may fill, as "Field=" entries for the wizard to complete.
    void importFieldList(QStringList &list) const;
    void setImportCaptions();
    // The import wizard, made at the first import and kept, with the user's last choices, for as
    // long as the window lives.
    ImportWizard *ensureImportWizard();
    // --- the export (app/transfer/ExportCommand.cpp; the wizard in app/transfer, the run in core/transfer) ---
    void exportSites();

    // --- the small commands (app/AuxiliaryCommands.cpp) ---
    void showHelpContents();
    void showDemo();
    void openPartnerPage();
    void emailContact();
    // The dialog of the reminder the envelope sends, from the envelope's context menu; shown
    // without waiting for it.
    void editReminderTemplate();
    void logoDownloaded(const QString &fileName, qint64 bytes, const QString &url);
    void startLogoDownload();
    void startConnectionCheck();
    void showHelp(int context);
    // Made once by the constructor: the footer, the logo downloader, the connection check, the hover rule.
    void setUpAuxiliaryCommands();

    // The address that each site's last check in this session fetched, by the site's row id, and
    // the one it tried first and could not reach (empty when the first answered). Shown in the
    // list's tool tip over the site; kept in memory only, forgotten with the site.
    struct FetchedAddress
    {
        QString fetched;
        QString passedOver;
    };

    // --- the window's state ---
    // Where the logo comes from; empty: no logo is fetched.
    QString logoAddress() const { return m_logoAddress; }
    void setLogoAddress(const QString &address) { m_logoAddress = address; }
    // The starting directory, separator appended: home of the register and default files.
    QString workDir() const { return m_workDir; }
    void setWorkDir(const QString &directory) { m_workDir = directory; }
    QPointer<DesktopOpenThread> browseThread() const { return m_browseThread; }
    // The envelope's context menu, and its template dialog while that is open.
    QMenu *emailMenu() const { return m_emailMenu; }
    QPointer<ReminderTemplateDialog> reminderTemplateDialog() const { return m_reminderTemplateDialog; }
    // The run's worker until it has finished; cleared then.
    CheckRunWorker *checkWorker() const { return m_checkWorker; }
    // Abort was clicked for the run under way, or for the one about to start.
    bool abortRequested() const { return m_abortRequested; }
    const QHash<qint64, FetchedAddress> &fetchedAddresses() const { return m_fetchedAddresses; }

    // The window's controls, for its own handlers beside it and for tests that act as a user does.
    SiteRegister *siteRegister() const { return m_siteRegister; }
    Table *siteTable() const { return m_siteTable; }
    DataSource *siteSource() const { return m_siteSource; }
    QWidget *listArea() const { return m_listArea; }
    QHeaderView *listHeader() const { return m_listHeader; }
    ColumnListBox *siteList() const { return m_siteList; }
    QPushButton *showLastResultsButton() const { return m_showLastResultsButton; }
    QPushButton *clearResultsButton() const { return m_clearResultsButton; }
    QComboBox *siteListFilterBox() const { return m_siteListFilterBox; }
    QLabel *footerLabel() const { return m_footerLabel; }
    QWidget *commandColumn() const { return m_commandColumn; }
    QPushButton *runAllButton() const { return m_runAllButton; }
    QPushButton *runSelectedButton() const { return m_runSelectedButton; }
    QPushButton *abortButton() const { return m_abortButton; }
    QCheckBox *removeSpacesCheckBox() const { return m_removeSpacesCheckBox; }
    QPushButton *setDefaultsButton() const { return m_setDefaultsButton; }
    QPushButton *useDefaultButton() const { return m_useDefaultButton; }
    QPushButton *importButton() const { return m_importButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    QPushButton *deleteAllButton() const { return m_deleteAllButton; }
    QPushButton *demoButton() const { return m_demoButton; }
    QPushButton *helpButton() const { return m_helpButton; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QLabel *logoLabel() const { return m_logoLabel; }
    QWidget *recordPanel() const { return m_recordPanel; }
    QLabel *requiredFieldsLabel() const { return m_requiredFieldsLabel; }
    QLabel *addedLabel() const { return m_addedLabel; }
    DbText *addedText() const { return m_addedText; }
    QLabel *linkQualityLabel() const { return m_linkQualityLabel; }
    QLabel *lastFoundLabel() const { return m_lastFoundLabel; }
    DbText *lastFoundText() const { return m_lastFoundText; }
    QLabel *nameLabel() const { return m_nameLabel; }
    DbLineEdit *nameEdit() const { return m_nameEdit; }
    QLabel *urlLabel() const { return m_urlLabel; }
    DbLineEdit *urlEdit() const { return m_urlEdit; }
    QPushButton *openPageButton() const { return m_openPageButton; }
    QLabel *minimumRequiredLabel() const { return m_minimumRequiredLabel; }
    DbLineEdit *minimumRequiredEdit() const { return m_minimumRequiredEdit; }
    QLabel *contactInfoLabel() const { return m_contactInfoLabel; }
    QLabel *contactNameLabel() const { return m_contactNameLabel; }
    DbLineEdit *contactNameEdit() const { return m_contactNameEdit; }
    QLabel *contactCompanyLabel() const { return m_contactCompanyLabel; }
    DbLineEdit *contactCompanyEdit() const { return m_contactCompanyEdit; }
    QLabel *contactEmailLabel() const { return m_contactEmailLabel; }
    DbLineEdit *contactEmailEdit() const { return m_contactEmailEdit; }
    QPushButton *emailButton() const { return m_emailButton; }
    QTabWidget *checkAndNotesTabs() const { return m_checkAndNotesTabs; }
    DbMemo *preferredCodeMemo() const { return m_preferredCodeMemo; }
    DbMemo *notesMemo() const { return m_notesMemo; }
    RecordNavigator *recordNavigator() const { return m_recordNavigator; }
    ImportWizard *importWizard() const { return m_importWizard; }
    UrlGrabber *logoDownloader() const { return m_logoDownloader; }
    ConnectionCheck *connectionCheck() const { return m_connectionCheck; }
    ExportWizard *exportWizard() const { return m_exportWizard; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override; // the hover rule

private:
    // The window's side of a check run keeps the run's state here.
    friend class CheckRunWorker;

    QString m_logoAddress;
    QString m_workDir;
    SiteOrder m_siteOrder;
    // How many sites the register holds, as of the list's last fill and the writes since.
    qsizetype m_registerCount = 0;
    // The list shows what a fill would not: results cleared, or a narrowed list that a run has
    // changed the choice of. The next write fills it again rather than placing one site.
    bool m_siteListStale = false;
    // The last run as of the list's fill: "Changed in the last run" shows that run's changes, and
    // deleting the last site that run checked makes an earlier run the last.
    qint64 m_listedLastRunId = 0;
    // An import has written or deleted sites since it started; the last write's site (-1 when the
    // last change was a delete), which the fill at the import's end selects.
    bool m_importChangedList = false;
    qint64 m_importLastWritten = -1;
    QPointer<DesktopOpenThread> m_browseThread;
    QMenu *m_emailMenu = nullptr;
    QPointer<ReminderTemplateDialog> m_reminderTemplateDialog;
    CheckRunWorker *m_checkWorker = nullptr;
    bool m_abortRequested = false;
    QHash<qint64, FetchedAddress> m_fetchedAddresses;
    qint64 m_linkQualityRowId = -1; // the site whose link quality the record panel shows

    SiteRegister *m_siteRegister = nullptr;
    Table *m_siteTable = nullptr;
    DataSource *m_siteSource = nullptr;
    QWidget *m_listArea = nullptr;
    QHeaderView *m_listHeader = nullptr;
    ColumnListBox *m_siteList = nullptr;
    QPushButton *m_showLastResultsButton = nullptr;
    QPushButton *m_clearResultsButton = nullptr;
    QLabel *m_siteListFilterLabel = nullptr;
    QComboBox *m_siteListFilterBox = nullptr;
    QLabel *m_footerLabel = nullptr;
    QWidget *m_commandColumn = nullptr;
    QPushButton *m_runAllButton = nullptr;
    QPushButton *m_runSelectedButton = nullptr;
    QPushButton *m_abortButton = nullptr;
    QCheckBox *m_removeSpacesCheckBox = nullptr;
    QPushButton *m_setDefaultsButton = nullptr;
    QPushButton *m_useDefaultButton = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_deleteAllButton = nullptr;
    QPushButton *m_demoButton = nullptr;
    QPushButton *m_helpButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_logoLabel = nullptr;
    QWidget *m_recordPanel = nullptr;
    QLabel *m_requiredFieldsLabel = nullptr;
    QLabel *m_addedLabel = nullptr;
    DbText *m_addedText = nullptr;
    QLabel *m_lastFoundLabel = nullptr;
    DbText *m_lastFoundText = nullptr;
    QLabel *m_linkQualityLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    DbLineEdit *m_nameEdit = nullptr;
    QLabel *m_urlLabel = nullptr;
    DbLineEdit *m_urlEdit = nullptr;
    QPushButton *m_openPageButton = nullptr;
    QLabel *m_minimumRequiredLabel = nullptr;
    DbLineEdit *m_minimumRequiredEdit = nullptr;
    QLabel *m_contactInfoLabel = nullptr;
    QLabel *m_contactNameLabel = nullptr;
    DbLineEdit *m_contactNameEdit = nullptr;
    QLabel *m_contactCompanyLabel = nullptr;
    DbLineEdit *m_contactCompanyEdit = nullptr;
    QLabel *m_contactEmailLabel = nullptr;
    DbLineEdit *m_contactEmailEdit = nullptr;
    QPushButton *m_emailButton = nullptr;
    QTabWidget *m_checkAndNotesTabs = nullptr;
    DbMemo *m_preferredCodeMemo = nullptr;
    DbMemo *m_notesMemo = nullptr;
    RecordNavigator *m_recordNavigator = nullptr;
    ImportWizard *m_importWizard = nullptr;
    UrlGrabber *m_logoDownloader = nullptr;
    ConnectionCheck *m_connectionCheck = nullptr;
    ExportWizard *m_exportWizard = nullptr;
    void buildListArea();
    void buildCommandColumn();
    void buildRecordColumn();
    void buildDateHeading(QWidget *fields, QGridLayout *grid);
    void buildRecordFields(QWidget *fields, QGridLayout *grid);
    void buildCheckAndNotesTabs();
    template <typename Editor> void bindToField(Editor *editor, const QString &field);
    void setTabOrder();
    void fitListAreaCaptions();
    void showSiteListCount();
    void fillSiteList(bool withResults);
    static int standingMark(const LinkCheckEntry *latest);
    static bool filterShows(SiteListFilter filter, const LinkCheckEntry *latest, qint64 lastRunId);
    bool placeWrittenSite(const SiteRegister::WrittenSite &site);
    void refillShowingSite(qint64 rowId, const QString &name);
    int siteListPlace(const SiteOrder::Place &place) const;
    int siteListItem(qint64 rowId, const QString &listedName) const;
    void showLinkQualityLines(const QStringList &lines);
    void fitRecordColumn();
    void fitLinkQualityLabel();
    void connectHandlers();
    void connectRegister();

    bool m_shown = false;
    bool m_closed = false;
};
