/*
 * Runs the record view's custody steps on two of the module's queries: qryViewEvp holds the item
 * row and qryEvpCoc holds its entries. startEntry puts the item into edit, which takes its lock,
 * and appends an entry row. acceptEntry checks the typed texts, looks up the event and sets the
 * item's custody flag. writeEntry then posts both rows and reseals the item's chain in one
 * transaction. The flags m_editStartedHere and m_entryBegun record what this object began, so
 * cancelEntry, the destructor and the failure paths undo only that. deleteSelectedEntry reads the
 * chain's heads and the doomed entry's digest before it deletes anything, then reseals.
 */
#include "evidence/CustodyRecordView.h"

#include "db/DataSet.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/Custody.h"
#include "evidence/CustodyChain.h"
#include "evidence/EvidenceModule.h"

#include <QDateTime>
#include <QSqlQuery>

namespace ek {

namespace {

// The item's archive flag, checked both before and after startEntry takes the lock.
const QString archiveField = QStringLiteral("ARCHIVE");

} // namespace

CustodyRecordView::CustodyRecordView(EvidenceModule& module) : m_module(module) {}

CustodyRecordView::~CustodyRecordView()
{
    // cancelEntry can raise when the connection is gone; a destructor must not let it escape,
    // since throwing during stack unwinding ends the program.
    try {
        cancelEntry();
    } catch (...) {
        // The connection went away, and the lock with it.
    }
}

DataSet& CustodyRecordView::entry() const
{
    return m_module.qryEvpCoc();
}

// Undoes only what startEntry began. The entry row is cancelled only when it was appended here,
// and the item's edit only when it was started here, so an edit a caller started stays open. Both
// flags are cleared, so a second call does nothing.
void CustodyRecordView::cancelEntry()
{
    WdMSQuery& entries = m_module.qryEvpCoc();
    WdMSQuery& item = m_module.qryViewEvp();
    if (m_entryBegun && entries.isEditing())
        entries.cancel();
    m_entryBegun = false;
    if (m_editStartedHere && item.isEditing())
        item.cancel();
    m_editStartedHere = false;
}

CustodyRecordView::Start CustodyRecordView::startEntry()
{
    WdMSQuery& item = m_module.qryViewEvp();
    WdMSQuery& entries = m_module.qryEvpCoc();
    if (item.boolean(archiveField))
        return Start::ItemArchived;
    // Remembered so that cancelEntry gives back the item's edit and lock only when this call took
    // them.
    m_editStartedHere = !item.isEditing();
    if (m_editStartedHere)
        item.edit();
    // Checked again on the row as read under the lock, since another workstation may have archived
    // the item after the list was read; cancelEntry then releases the lock just taken.
    if (item.boolean(archiveField)) {
        cancelEntry();
        return Start::ItemArchived;
    }
    const QString evpNo = item.text(QStringLiteral("EVPNO"));
    const QDateTime now = QDateTime::currentDateTime();
    // If opening or appending fails, m_entryBegun is still false, so cancelEntry gives back only
    // the item's edit before the error goes on.
    try {
        if (!entries.isActive()) {
            entries.paramByName(QStringLiteral("EvpNo")).value = evpNo;
            entries.open();
        }
        entries.append();
    } catch (...) {
        cancelEntry();
        throw;
    }
    m_entryBegun = true;
    entries.setValue(QStringLiteral("evpno"), evpNo);
    entries.setValue(QStringLiteral("date"), cocStoredDate(now.date()));
    // The time is rebuilt from hour, minute and second, which drops the milliseconds: 14:05:09.734
    // is stored as 14:05:09.
    entries.setValue(QStringLiteral("time"), cocStoredTime(QTime(now.time().hour(), now.time().minute(), now.time().second())));
    entries.setValue(QStringLiteral("person"), m_module.userName());
    // Every seal flag starts cleared; the entry dialog sets the ones that apply.
    entries.setValue(QStringLiteral("sealed"), false);
    entries.setValue(QStringLiteral("sealbroke"), false);
    entries.setValue(QStringLiteral("resealed"), false);
    return Start::Started;
}

// An entry text too wide for its column cancels the entry and the item's edit before the error
// goes on. An unknown event leaves m_event empty, returns None and leaves the custody flag
// untouched.
CustodyRecordView::ArchiveQuestion CustodyRecordView::acceptEntry()
{
    WdMSQuery& item = m_module.qryViewEvp();
    WdMSQuery& entries = m_module.qryEvpCoc();
    CocEntry typed;
    typed.person = entries.text(QStringLiteral("person"));
    typed.event = entries.text(QStringLiteral("event"));
    typed.location = entries.text(QStringLiteral("location"));
    try {
        Custody::checkEntryWidths(typed);
    } catch (...) {
        cancelEntry();
        throw;
    }
    m_event = m_module.custody().findEvent(typed.event);
    if (!m_event)
        return ArchiveQuestion::None;
    item.setValue(QStringLiteral("CUSTODY"), m_event->custody);
    if (!m_event->archive)
        return ArchiveQuestion::None;
    // The checks run in order. A PreventArchive item is refused first, then an event that keeps
    // the item in custody, and otherwise the window asks. For example, an archiving event that
    // also sets custody, on an item without PreventArchive, gives InCustody.
    if (item.boolean(QStringLiteral("PreventArchive")))
        return ArchiveQuestion::PreventArchive;
    if (m_event->custody)
        return ArchiveQuestion::InCustody;
    return ArchiveQuestion::Ask;
}

bool CustodyRecordView::writeEntry(bool archiveAgreed)
{
    WdMSQuery& item = m_module.qryViewEvp();
    WdMSQuery& entries = m_module.qryEvpCoc();
    bool archive = false;
    if (m_event) {
        CocEntry coc;
        takeEventFlags(coc, *m_event, archiveAgreed);
        // Whether to archive comes from the event's flags, the answer to Ask and the item's
        // PreventArchive flag; the item's ARCHIVE is only ever set here, never cleared.
        archive = itemFlagsFrom(coc, item.boolean(QStringLiteral("PreventArchive"))).archive;
        if (archive)
            item.setValue(archiveField, true);
    }
    WdSqlDatabase& db = m_module.dbEvidence();
    try {
        Transaction transaction(db);
        const QString itemKey = item.text(QStringLiteral("UNIQUEKEY"));
        // The heads are read inside the transaction and before either post, because resealItem
        // compares them with the rows as they are after this write.
        const custodychain::HeadsBefore before(db, {itemKey});
        entries.post();
        item.post();
        // The new entry's key is read after post, so it is the key of the row as stored.
        custodychain::resealItem(db, itemKey, before, {{entries.text(QStringLiteral("UNIQUEKEY"))}, {}});
        transaction.commit();
    } catch (...) {
        // Nothing was committed, so there is nothing left for cancelEntry to undo. Reopening the
        // entries drops the unposted row, and cancelling the item's edit shows its stored flags
        // again.
        m_entryBegun = m_editStartedHere = false;
        // The engine rolled both back; show the rows as they are stored.
        try {
            entries.close();
            entries.open();
            if (item.isEditing())
                item.cancel();
        } catch (...) {
        }
        throw;
    }
    m_entryBegun = m_editStartedHere = false;
    return archive;
}

bool CustodyRecordView::hasEntryToDelete() const
{
    const WdMSQuery& entries = m_module.qryEvpCoc();
    // True only when the current entry row carries an item number, so an open but empty set offers
    // nothing to delete.
    return entries.isActive() && !entries.isEmpty() && !entries.text(QStringLiteral("EVPNO")).isEmpty();
}

void CustodyRecordView::deleteSelectedEntry()
{
    WdMSQuery& item = m_module.qryViewEvp();
    WdMSQuery& entries = m_module.qryEvpCoc();
    // The lock is taken here, but m_editStartedHere is not set, so cancelEntry leaves this edit
    // alone.
    if (!item.isEditing())
        item.edit();
    const QString evpNo = item.text(QStringLiteral("EVPNO"));
    WdSqlDatabase& db = m_module.dbEvidence();
    try {
        Transaction transaction(db);
        // Read under the item's lock: the entries after it were chained to it.
        const QString itemKey = item.text(QStringLiteral("UNIQUEKEY"));
        const custodychain::HeadsBefore before(db, {itemKey});
        // The digest has to be read before the row is deleted, since resealItem needs it
        // afterwards.
        const QByteArray deleted = custodychain::deletedEntryDigest(db, entries.text(QStringLiteral("UNIQUEKEY")));
        entries.deleteRecord();
        // Only the first row is used: the newest remaining entry by DATE and then TIME. With no
        // entry left, or one whose event is unknown, CUSTODY and ARCHIVE keep their values.
        QSqlQuery newest = db.exec(QStringLiteral("SELECT EVENT FROM EVP_COC WHERE EVPNO = :EvpNo ORDER BY DATE DESC, TIME DESC"),
                                   {{QStringLiteral("EvpNo"), evpNo}});
        if (newest.next()) {
            if (const auto event = m_module.custody().findEvent(newest.value(0).toString())) {
                item.setValue(QStringLiteral("CUSTODY"), event->custody);
                item.setValue(archiveField, event->archive);
            }
        }
        // Releases the query's results before the item is posted in the same transaction.
        newest.finish();
        item.post();
        custodychain::resealItem(db, itemKey, before, {{}, deleted});
        transaction.commit();
    } catch (...) {
        try {
            if (item.isEditing())
                item.cancel();
            entries.close();
            entries.open();
        } catch (...) {
        }
        throw;
    }
    // The entries are read again after the commit, and the cursor moves to the newest row.
    entries.close();
    entries.open();
    entries.last();
}

} // namespace ek
