// The record view's custody commands: one entry added through the entry dialog, or the selected
// entry deleted, with the item's flags following in the same transaction.
#include "evidence/Custody.h"

#include "db/DataSet.h"
#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"

#include <QDateTime>
#include <QSqlQuery>

namespace ek {

Custody::AddResult Custody::recordViewAddCoc(const EntryDialog& dialog)
{
    WdMSQuery& item = m_module.qryViewEvp();
    WdMSQuery& entries = m_module.qryEvpCoc();
    const QString evpNo = item.text(QStringLiteral("EVPNO"));
    const QString archivedWarning =
        QStringLiteral("Item ") + evpNo + QStringLiteral(" is archived. Cannot add COC to Archived item.");
    if (item.boolean(QStringLiteral("ARCHIVE"))) {
        prompter().warning(archivedWarning);
        return AddResult::Refused;
    }
    // The item's lock comes first: nothing is written for an item another workstation holds, and
    // the flags are decided on the row as read under the lock.
    const bool editStartedHere = !item.isEditing();
    if (editStartedHere)
        item.edit();
    const auto giveBackItem = [&] {
        if (editStartedHere && item.isEditing())
            item.cancel();
    };
    if (item.boolean(QStringLiteral("ARCHIVE"))) {
        giveBackItem();
        prompter().warning(archivedWarning);
        return AddResult::Refused;
    }

    const QDateTime now = QDateTime::currentDateTime();
    try {
        if (!entries.isActive()) {
            entries.paramByName(QStringLiteral("EvpNo")).value = evpNo;
            entries.open();
        }
        entries.append();
    } catch (...) {
        giveBackItem();
        throw;
    }
    entries.setValue(QStringLiteral("evpno"), evpNo);
    entries.setValue(QStringLiteral("date"), cocStoredDate(now.date()));
    entries.setValue(QStringLiteral("time"), cocStoredTime(QTime(now.time().hour(), now.time().minute(), now.time().second())));
    entries.setValue(QStringLiteral("person"), m_module.userName());
    entries.setValue(QStringLiteral("sealed"), false);
    entries.setValue(QStringLiteral("sealbroke"), false);
    entries.setValue(QStringLiteral("resealed"), false);
    // The entry is written together with the item's flags once the dialog is accepted.
    bool accepted = false;
    try {
        accepted = dialog(entries);
    } catch (...) {
        entries.cancel();
        giveBackItem();
        throw;
    }
    if (!accepted) {
        entries.cancel();
        giveBackItem();
        return AddResult::Cancelled;
    }
    CocEntry typed;
    typed.person = entries.text(QStringLiteral("person"));
    typed.event = entries.text(QStringLiteral("event"));
    typed.location = entries.text(QStringLiteral("location"));
    try {
        checkEntryWidths(typed);
    } catch (...) {
        entries.cancel();
        giveBackItem();
        throw;
    }

    bool archive = false;
    const std::optional<CustodyEvent> event = findEvent(typed.event);
    if (event) {
        item.setValue(QStringLiteral("CUSTODY"), event->custody);
        if (event->archive) {
            if (item.boolean(QStringLiteral("PreventArchive")))
                prompter().error(QStringLiteral("Cannot Archive ") + evpNo
                                 + QStringLiteral(".  The Prevent Archive option is selected for this item."));
            else if (event->custody)
                prompter().error(QStringLiteral("Cannot Archive ") + evpNo
                                 + QStringLiteral(" Until Chain of Custody reflects item is out of custody. Check configuration ")
                                 + QStringLiteral("options for this event."));
            else
                archive = prompter().confirm(QStringLiteral("Archive ") + evpNo.trimmed() + QStringLiteral("?"))
                          == PromptAnswer::Yes;
        }
        if (archive)
            item.setValue(QStringLiteral("ARCHIVE"), true);
    }

    WdSqlDatabase& db = m_module.dbEvidence();
    try {
        Transaction transaction(db);
        entries.post();
        item.post();
        transaction.commit();
    } catch (...) {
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
    if (archive) {
        prompter().information(QStringLiteral("Item Archive Successful."));
        return AddResult::Archived;
    }
    return AddResult::Added;
}

bool Custody::recordViewDeleteCoc()
{
    WdMSQuery& item = m_module.qryViewEvp();
    WdMSQuery& entries = m_module.qryEvpCoc();
    if (!entries.isActive() || entries.isEmpty() || entries.text(QStringLiteral("EVPNO")).isEmpty()) {
        prompter().information(QStringLiteral("There is no Event to delete!"));
        return false;
    }
    if (prompter().confirm(QStringLiteral("Are you sure you want to delete the selected COC event?")) != PromptAnswer::Yes)
        return false;

    if (!item.isEditing())
        item.edit();
    const QString evpNo = item.text(QStringLiteral("EVPNO"));
    WdSqlDatabase& db = m_module.dbEvidence();
    try {
        Transaction transaction(db);
        entries.deleteRecord();
        QSqlQuery newest = db.exec(QStringLiteral("SELECT EVENT FROM EVP_COC WHERE EVPNO = :EvpNo ORDER BY DATE DESC, TIME DESC"),
                                   {{QStringLiteral("EvpNo"), evpNo}});
        // With no entry left, or an event that no longer exists, the flags stay as they are.
        if (newest.next()) {
            if (const auto event = findEvent(newest.value(0).toString())) {
                item.setValue(QStringLiteral("CUSTODY"), event->custody);
                item.setValue(QStringLiteral("ARCHIVE"), event->archive);
            }
        }
        newest.finish();
        item.post();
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
    entries.close();
    entries.open();
    entries.last();
    return true;
}

} // namespace ek
