/*
 * Runs the record view's add-COC and delete-COC commands around CustodyRecordView, which holds the
 * entry row and the item's lock; these functions add the user's prompts. addCoc starts an entry,
 * shows the dialog, and then accepts the entry. Accepting reports which archive question applies,
 * and writeEntry gets the user's answer. deleteCoc checks that there is an entry to delete, asks
 * the user, then deletes it.
 */
#include "evidence/RecordViewCocCommands.h"

#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "evidence/CustodyRecordView.h"
#include "evidence/EvidenceModule.h"

namespace ek::recordview {

AddCocResult addCoc(EvidenceModule& module, const CocEntryDialog& dialog)
{
    CustodyRecordView custody(module);
    const QString evpNo = module.qryViewEvp().text(QStringLiteral("EVPNO"));
    // An archived item is refused before the dialog opens, so no entry is edited.
    if (custody.startEntry() == CustodyRecordView::Start::ItemArchived) {
        prompter().warning(QStringLiteral("Item ") + evpNo + QStringLiteral(" is archived. Cannot add COC to Archived item."));
        return AddCocResult::Refused;
    }
    // Whatever ends here without the entry written gives back the entry row and the item's lock.
    if (!dialog(custody.entry()))
        return AddCocResult::Cancelled;
    bool archiveAgreed = false;
    // Only Ask prompts the user. PreventArchive and InCustody explain why archiving is blocked,
    // and the entry is still written without archiving.
    switch (custody.acceptEntry()) {
    case CustodyRecordView::ArchiveQuestion::None:
        break;
    case CustodyRecordView::ArchiveQuestion::PreventArchive:
        prompter().error(QStringLiteral("Cannot Archive ") + evpNo
                         + QStringLiteral(".  The Prevent Archive option is selected for this item."));
        break;
    case CustodyRecordView::ArchiveQuestion::InCustody:
        prompter().error(QStringLiteral("Cannot Archive ") + evpNo
                         + QStringLiteral(" Until Chain of Custody reflects item is out of custody. Check configuration ")
                         + QStringLiteral("options for this event."));
        break;
    case CustodyRecordView::ArchiveQuestion::Ask:
        archiveAgreed = prompter().confirm(QStringLiteral("Archive ") + evpNo.trimmed() + QStringLiteral("?")) == PromptAnswer::Yes;
        break;
    }
    // The result of writeEntry tells whether the item was archived: false returns Added, and true
    // shows the success message and returns Archived.
    if (!custody.writeEntry(archiveAgreed))
        return AddCocResult::Added;
    prompter().information(QStringLiteral("Item Archive Successful."));
    return AddCocResult::Archived;
}

bool deleteCoc(EvidenceModule& module)
{
    CustodyRecordView custody(module);
    if (!custody.hasEntryToDelete()) {
        prompter().information(QStringLiteral("There is no Event to delete!"));
        return false;
    }
    if (prompter().confirm(QStringLiteral("Are you sure you want to delete the selected COC event?")) != PromptAnswer::Yes)
        return false;
    custody.deleteSelectedEntry();
    return true;
}

} // namespace ek::recordview
