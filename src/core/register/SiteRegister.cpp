#include "core/register/SiteRegister.h"

#include "core/check/LinkHistory.h"
#include "core/register/DataFolder.h"
#include "core/register/PrefixNormalisation.h"
#include "core/register/SiteSchema.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <utility>

namespace {

const QString ErrorCaption = QStringLiteral("Error");

const QString DuplicateNameText
    = QStringLiteral("Duplicate Site Name found. Please create a unique Site Name, or Cancel (X) this addition.");

SiteRegister::Refusal refusal(const QString &text, SiteRegister::Field field)
{
    return {UserMessage{text, ErrorCaption}, field};
}

// Whether a new file can be made in `folder`: what SQLite needs for the register, its log and its
// shared-memory file. Tried for real, since permission bits tell nothing to an administrator,
// nor about a read-only file system or a folder that has gone.
bool canWriteIn(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".pellwick-write-test-XXXXXX")));
    return probe.open();
}

// The register could not be opened. In a folder that cannot be written, the library's own words
// ("unable to open database file") tell the user nothing; say what is wrong and what to do.
QString openingFailure(const QString &folder, const QString &reason)
{
    if (canWriteIn(folder))
        return reason;
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(folder));
    const QString dataFolder = DataFolder::desktopDataFolder();
    const QString here = QFileInfo(folder).canonicalFilePath();
    QString advice;
    if (!here.isEmpty() && here == QFileInfo(dataFolder).canonicalFilePath())
        advice = QStringLiteral("Make the folder writable, then start Pellwick again.");
    else
        advice = QStringLiteral(
            "Start Pellwick from a folder you can write to, or start it with %1 to keep the register in %2.")
                     .arg(DataFolder::DesktopOption, QDir::toNativeSeparators(dataFolder));
    return QStringLiteral("The folder %1 is not writable, so Pellwick cannot open its register %2 there.\n%3\n\n(%4)")
        .arg(shown, SiteSchema::FileName, advice, reason);
}

} // namespace

SiteRegister::SiteRegister(UserMessages &messages, QObject *parent) :
    QObject(parent),
    m_messages(messages),
    m_table(SiteSchema::makeTable(this)),
    m_history(std::make_unique<LinkHistory>(*m_table))
{
    m_table->beforeInsert = [this] { beforeInsert(); };
    m_table->beforeEdit = [this] { beforeEdit(); };
    m_table->beforePost = [this] { beforePost(); };
    m_table->afterPost = [this] { afterPost(); };
    m_table->beforeDelete = [this] { beforeDelete(); };
    m_table->afterDelete = [this] { afterDelete(); };
    m_table->onPostError = [this](const PlatformError &error, Table::ErrorAction &action) { postError(error, action); };
}

SiteRegister::~SiteRegister()
{
    // The table's events call back into this object, which is going away before the table is.
    m_table->beforeInsert = nullptr;
    m_table->beforeEdit = nullptr;
    m_table->beforePost = nullptr;
    m_table->afterPost = nullptr;
    m_table->beforeDelete = nullptr;
    m_table->afterDelete = nullptr;
    m_table->onPostError = nullptr;
}

void SiteRegister::open(const QString &folder)
{
    try {
        m_table->setDatabaseFile(folder + SiteSchema::FileName);
        m_table->connectDatabase();

        if (!m_table->exists())
            m_table->create();
        m_table->open();
        const bool upgrade = SiteSchema::isPreviousLayout(*m_table);
        m_table->close();
        if (upgrade)
            SiteSchema::upgradePreviousLayout(*m_table);
    } catch (const PlatformError &error) {
        throw PlatformError(openingFailure(folder, error.message()));
    }

    try {
        // The history is worth keeping but, like the repair, not worth refusing to start over:
        // without its tables a front shows no history and a check run says why it cannot store.
        m_history->prepare();
        m_table->repair();
        m_table->optimise();
    } catch (const PlatformError &error) {
        m_messages.show({error.message(), ErrorCaption});
    }

    m_table->open();
    // The rules read the Names at their first need, unless a front reads them first.
    m_namesRead = false;
}

void SiteRegister::close()
{
    m_table->close();
    m_table->disconnectDatabase();
    m_names.clear();
    m_namesRead = false;
}

QList<QVariant> SiteRegister::readNames(QList<qint64> *rowIds)
{
    const QList<QVariant> names = m_table->fieldValues(SiteSchema::Name, rowIds);
    m_names.clear();
    for (const QVariant &name : names)
        m_names.add(name.toString());
    m_namesRead = true;
    return names;
}

// The register has been opened but no front has read its Names yet: read them once now.
void SiteRegister::readNamesOnce() const
{
    if (m_namesRead)
        return;
    m_names.clear();
    for (const QVariant &stored : m_table->fieldValues(SiteSchema::Name))
        m_names.add(stored.toString());
    m_namesRead = true;
}

bool SiteRegister::siteNameTaken(const QString &name, const QVariant &ownName) const
{
    readNamesOnce();
    return m_names.heldByAnother(name, ownName);
}

bool SiteRegister::siteNameHeld(const QString &name) const
{
    readNamesOnce();
    return m_names.count(name) > 0;
}

void SiteRegister::forgetNames()
{
    m_names.clear();
    m_namesRead = false;
}

SiteRegister::RefusalListener SiteRegister::setRefusalListener(RefusalListener listener)
{
    return std::exchange(m_refusalListener, std::move(listener));
}

void SiteRegister::tell(const Refusal &refusal)
{
    if (m_refusalListener)
        m_refusalListener(refusal);
    else
        m_messages.show(refusal.message);
}

// Tells the user what is wrong, puts the cursor where it can be put right and refuses the post;
// the record stays open with everything typed into it.
void SiteRegister::refuse(const Refusal &refusal)
{
    tell(refusal);
    correct(refusal.field);
    throw SilentAbort();
}

void SiteRegister::correct(Field field)
{
    if (onFieldToCorrect)
        onFieldToCorrect(field);
}

// A new record starts with its name.
void SiteRegister::beforeInsert()
{
    correct(Field::Name);
}

void SiteRegister::beforeEdit()
{
    if (!m_checkRunWriting)
        if (onEditStarting)
            onEditStarting();
}

void SiteRegister::beforePost()
{
    // Name, page and Minimum Required are what a check needs. A page or Minimum Required that is
    // nothing but a prefix ("http://", "www.") would be stored empty once the prefix is removed,
    // so it counts as blank too. While importing, values are stored as they come (the import
    // removes the prefixes in its own pass, which meets this same check), so only a truly empty
    // value is blank then. A check run writes only its results and is not checked.
    if (!m_checkRunWriting) {
        const auto blank = [this](const QString &field) {
            const QString value = m_table->text(field);
            return value.isEmpty() || (!m_importWriting && normalisePrefix(value).isEmpty());
        };
        if (m_table->text(SiteSchema::Name).isEmpty())
            refuse(refusal(QStringLiteral("Site Name cannot be blank."), Field::Name));
        if (blank(SiteSchema::URL))
            refuse(refusal(QStringLiteral("Find your link at... cannot be blank."), Field::Url));
        if (blank(SiteSchema::ShortCheck))
            refuse(refusal(QStringLiteral("Minimum Required cannot be blank."), Field::MinimumRequired));
    }

    // Added tells when the user last wrote the record; a check run's writes do not count.
    if (!m_addedDateKept)
        m_table->setDate(SiteSchema::Added, Clock::today());

    // A Name that another site holds in other letter case is refused here, in every script; the
    // store itself only tells A to Z apart (and then reports through the post-error event). A
    // record that keeps its own Name is never refused, whatever else the register holds.
    const QString name = m_table->text(SiteSchema::Name);
    const QVariant ownName = m_table->oldValue(SiteSchema::Name);
    const bool renamed = m_table->state() == Table::State::Insert || ownName.toString() != name;
    if (renamed && siteNameTaken(name, ownName)) {
        correct(Field::Name);
        tell(refusal(DuplicateNameText, Field::Name));
        throw SilentAbort();
    }
    m_postedNew = m_table->state() == Table::State::Insert;
    m_postedOldName = m_postedNew ? QVariant() : ownName;
    m_postedName = name;

    if (m_importWriting)
        return;
    for (const QString &field : {SiteSchema::ShortCheck, SiteSchema::URL}) {
        const QString value = m_table->text(field);
        const QString normalised = normalisePrefix(value);
        if (normalised != value)
            m_table->setText(field, normalised);
    }
}

// The store refuses a second site whose Name differs from an existing one at most in letter
// case, with its own wording; the user is told in terms of the Site Name instead. Any other
// failure keeps the store's message.
void SiteRegister::postError(const PlatformError &error, Table::ErrorAction &action)
{
    if (error.message() != SiteSchema::DuplicateKeyMessage)
        return;
    correct(Field::Name);
    tell(refusal(DuplicateNameText, Field::Name));
    action = Table::ErrorAction::Abort;
}

void SiteRegister::afterPost()
{
    // Most posts keep the Name (every write of a check run does): the caseless set stays as it is.
    const bool nameKept = !m_postedOldName.isNull() && m_postedOldName.toString() == m_postedName;
    if (!nameKept) {
        if (!m_postedOldName.isNull())
            m_names.remove(m_postedOldName.toString());
        m_names.add(m_postedName);
    }
    const WrittenSite written{m_table->rowId(), m_table->text(SiteSchema::Name), m_postedNew, m_postedOldName};
    m_postedOldName.clear();
    m_postedName.clear();
    m_postedNew = false;
    if (m_checkRunWriting)
        return;
    if (onSiteWritten)
        onSiteWritten(written);
}

void SiteRegister::beforeDelete()
{
    m_deletedRowId = m_table->rowId();
    m_deletedName = m_table->text(SiteSchema::Name);
}

// The deleted site's Name is free again, for whoever writes next.
void SiteRegister::afterDelete()
{
    m_names.remove(m_deletedName);
    const qint64 rowId = std::exchange(m_deletedRowId, -1);
    const QString name = std::exchange(m_deletedName, QString());
    if (m_checkRunWriting)
        return;
    if (onSiteDeleted)
        onSiteDeleted(rowId, name);
}

bool SiteRegister::deleteAllSites()
{
    // Enter alone must not empty the register: Cancel is the default answer.
    const UserMessage question{QStringLiteral("All records will be deleted.  Do you wish to continue?"),
        QStringLiteral("Warning"), UserMessage::Buttons::OkCancel, UserMessage::Answer::Cancel};
    if (m_messages.show(question) != UserMessage::Answer::Ok)
        return false;

    m_table->close();
    QString failure;
    try {
        m_table->setExclusive(true);
        m_table->emptyTable();
        m_table->setExclusive(false);
    } catch (const PlatformError &error) {
        failure = error.message();
        // Emptying is one statement: when it fails nothing was removed, and ending the
        // exclusive use writes nothing.
        try {
            m_table->setExclusive(false);
        } catch (const PlatformError &) { }
    }
    if (failure.isEmpty()) {
        m_names.clear();
        m_table->open();
        if (onReopened)
            onReopened();
        return true;
    }
    const QString refused = QStringLiteral("The sites could not be deleted: %1\nNo site was deleted.").arg(failure);
    try {
        m_table->open();
        if (onReopened)
            onReopened();
    } catch (const PlatformError &error) {
        throw PlatformError(refused + QLatin1Char('\n') + error.message());
    }
    throw PlatformError(refused);
}
