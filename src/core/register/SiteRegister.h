#pragma once

#include "core/register/FoldedNames.h"
#include "core/register/UserMessages.h"
#include "platform/Table.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class LinkHistory;

// The register of partner sites without a window: its table, the caseless forms of its Names,
// the opening sequence and the rules every change passes through, whoever makes it (the user
// through a front's editors, Use Default, an import, a check run).
//
// A rule that refuses a change tells why through `UserMessages` (or to the refusal listener an
// import installs) and asks the front to put the cursor where it can be put right
// (onFieldToCorrect); then it throws SilentAbort, so that the record stays open with everything
// typed into it. A rule that asks a question asks it through `UserMessages`. What a front shows
// of the register follows the callbacks below.
class SiteRegister : public QObject
{
    Q_OBJECT

public:
    // The fields a refusal sends the cursor to.
    enum class Field { Name, Url, MinimumRequired };

    // What a refusing rule says, and where the cursor goes to put it right.
    struct Refusal
    {
        UserMessage message;
        Field field = Field::Name;
    };
    // Hears the refusals in place of `UserMessages` (an import tells them with the row's number).
    using RefusalListener = std::function<void(const Refusal &refusal)>;

    // `messages` outlives the register.
    explicit SiteRegister(UserMessages &messages, QObject *parent = nullptr);
    ~SiteRegister() override;

    Table *table() const { return m_table; }
    // Every check's outcome per site, in the register's file beside its table.
    LinkHistory &history() const { return *m_history; }
    UserMessages &messages() const { return m_messages; }

    // --- opening and closing ---
    // Opens the register in `folder` (the separator appended), ready to be read. A missing
    // register is created empty; one written by an earlier version is upgraded once. The repair
    // and compaction that follow are worth doing but not worth refusing to start over: their
    // failure is told and the register is opened all the same. A register that cannot be opened
    // throws PlatformError, explained when the folder is not writable. The rules read the Names
    // when they first need them, unless a front has read them first (readNames), so that a front
    // which lists the sites reads them only once.
    void open(const QString &folder);
    void close();

    // --- the Names ---
    // Every Name of the register in the store's index order (with each record's row id when
    // asked), read in one pass; the caseless set the rules check is rebuilt from them. Whatever
    // shows or walks the sites one after another sorts them first (SiteOrder).
    QList<QVariant> readNames(QList<qint64> *rowIds = nullptr);
    // True when a site other than the record being written already holds `name`, ignoring letter
    // case in every script (FoldedNames). `ownName` is that record's stored Name, null for a new
    // record. One hash look-up (after the Names have been read once): usable for every row of an
    // import.
    bool siteNameTaken(const QString &name, const QVariant &ownName = QVariant()) const;
    // True when some site's Name (its own included) folds as `name` does. False means no site is
    // called `name` in any letter case, so a writer may start a new site without searching the
    // store; true means the store must be searched for the site itself.
    bool siteNameHeld(const QString &name) const;
    // The store lost writes the caseless set had followed (a transaction was rolled back): the
    // Names are read again at the next need.
    void forgetNames();

    // --- who is writing ---
    // A check run walks the sites and writes its results: posts are not checked for blank
    // fields, and fronts leave their lists to the run.
    void setCheckRunWriting(bool writing) { m_checkRunWriting = writing; }
    bool checkRunWriting() const { return m_checkRunWriting; }
    // Posts keep the record's Added date (a check run's writes are not the user's changes).
    void setAddedDateKept(bool kept) { m_addedDateKept = kept; }
    bool addedDateKept() const { return m_addedDateKept; }
    // An import writes rows as they come: values are stored as given (the import finishes them
    // itself).
    void setImportWriting(bool writing) { m_importWriting = writing; }
    bool importWriting() const { return m_importWriting; }

    // Installs `listener` for refusals and returns the one it replaces; an empty listener sends
    // them to `UserMessages` again.
    RefusalListener setRefusalListener(RefusalListener listener);

    // --- Delete All ---
    // Every site goes in one operation, after the user has agreed (Cancel is the default
    // answer). An edit in progress is dropped, not posted. Should the register refuse to be
    // emptied (another program holds it, say), nothing is deleted, the register is opened again,
    // and PlatformError says why. Returns false when the user did not agree.
    bool deleteAllSites();

    // --- what a front follows ---
    // Plain callbacks, as the table's own events are, so that a failure of what the front does
    // (a list refill that cannot read the register) travels back to whoever made the change.
    //
    // A new record is about to start, or a rule refused a post: the cursor goes to the field.
    std::function<void(Field field)> onFieldToCorrect;
    // A stored record is about to be edited (never while a check run writes).
    std::function<void()> onEditStarting;
    // A record was written (the table stays on it). Not while a check run writes.
    struct WrittenSite
    {
        qint64 rowId = -1;
        QString name; // as stored
        bool added = false; // a new site; otherwise a stored one was changed
        QVariant previousName; // a changed site's Name before the post
    };
    std::function<void(const WrittenSite &site)> onSiteWritten;
    // The record with this row id and Name was deleted. Not while a check run writes.
    std::function<void(qint64 rowId, const QString &name)> onSiteDeleted;
    // Delete All closed the register and opened it again, emptied or (when the emptying failed)
    // as it was: everything shown of it is out of date.
    std::function<void()> onReopened;

private:
    void beforeInsert();
    void beforeEdit();
    void beforePost();
    void afterPost();
    void beforeDelete();
    void afterDelete();
    void postError(const PlatformError &error, Table::ErrorAction &action);
    void tell(const Refusal &refusal);
    [[noreturn]] void refuse(const Refusal &refusal);
    void correct(Field field);
    void readNamesOnce() const;

    UserMessages &m_messages;
    Table *m_table = nullptr;
    std::unique_ptr<LinkHistory> m_history;
    // The caseless forms of every Name, once read; kept in step by each post.
    mutable FoldedNameSet m_names;
    mutable bool m_namesRead = false;
    RefusalListener m_refusalListener;
    bool m_checkRunWriting = false;
    bool m_addedDateKept = false;
    bool m_importWriting = false;
    // The Name change that the post under way makes, applied to the caseless set once written.
    QVariant m_postedOldName;
    QString m_postedName;
    bool m_postedNew = false;
    // The site the delete under way removes: its row id and Name.
    qint64 m_deletedRowId = -1;
    QString m_deletedName;
};

// Hands the register's refusals to a listener while it lives, then to whoever heard them before.
class ScopedRefusalListener
{
public:
    ScopedRefusalListener(SiteRegister &siteRegister, SiteRegister::RefusalListener listener) :
        m_register(siteRegister),
        m_previous(siteRegister.setRefusalListener(std::move(listener)))
    { }
    ~ScopedRefusalListener() { m_register.setRefusalListener(std::move(m_previous)); }
    ScopedRefusalListener(const ScopedRefusalListener &) = delete;
    ScopedRefusalListener &operator=(const ScopedRefusalListener &) = delete;

    // Tells `refusal` as the register would without this listener.
    void tellAsBefore(const SiteRegister::Refusal &refusal) const
    {
        if (m_previous)
            m_previous(refusal);
        else
            m_register.messages().show(refusal.message);
    }

private:
    SiteRegister &m_register;
    SiteRegister::RefusalListener m_previous;
};
