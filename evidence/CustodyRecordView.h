#pragma once

#include "evidence/CocEntry.h"

#include <optional>

namespace ek {

class DataSet;
class EvidenceModule;

// The record view's custody commands on the item in qryViewEvp and its entries in qryEvpCoc, in the
// steps a window drives: a new entry, written with the item's flags in one transaction, or the
// selected entry deleted, the flags following the newest entry left. Nothing here asks or shows
// anything; each step tells the window what to ask or to say.
class CustodyRecordView
{
public:
    explicit CustodyRecordView(EvidenceModule& module);
    // An entry begun and not written is cancelled, and the item's lock given back.
    ~CustodyRecordView();
    CustodyRecordView(const CustodyRecordView&) = delete;
    CustodyRecordView& operator=(const CustodyRecordView&) = delete;

    // --- a new entry
    enum class Start { Started, ItemArchived };
    // Takes the item's record lock first (its row goes into edit; WdDbLockError when another
    // workstation holds it, nothing begun), so that the flags are decided on the row as read under
    // it, then appends an entry row with the current date and time and the user. An archived item
    // (as listed, or as read under the lock) gets nothing and holds nothing.
    Start startEntry();
    // The new entry row, which the entry dialog fills.
    DataSet& entry() const;
    // What the entry's event means for archiving the item: nothing, a refusal to tell, or a question
    // to ask. Sets the item's custody flag from the event. Raises Error, cancelling the entry, for a
    // text too long for its column.
    enum class ArchiveQuestion { None, PreventArchive, InCustody, Ask };
    ArchiveQuestion acceptEntry();
    // Writes the entry and the item's flags in one transaction; `archiveAgreed` is the answer to Ask.
    // True when the item was archived. On failure nothing is written and the rows are read again.
    bool writeEntry(bool archiveAgreed);
    void cancelEntry();

    // --- deleting the selected entry
    bool hasEntryToDelete() const;
    // Deletes it and sets the item's flags from the newest entry left, in one transaction; with no
    // entry left, or one whose event no longer exists, the flags stay as they are.
    void deleteSelectedEntry();

private:
    EvidenceModule& m_module;
    std::optional<CustodyEvent> m_event; // of the accepted entry
    bool m_editStartedHere = false;
    bool m_entryBegun = false;
};

} // namespace ek
