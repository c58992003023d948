#pragma once

#include "db/DataSet.h"

#include <QString>

namespace ek {

class EvidenceModule;
class WdMSQuery;
class WdMSTable;

// The property room's own reference lists as the configuration window edits them: storage locations,
// custody events, analysis statuses and analysis types, each a dataset of the evidence module.
//
// While this object lives, every row posted to one of the lists is checked first: its required field
// is filled, no other entry has the same name (letter case aside), and an event that custody entries
// name keeps its name. A refusal is an Error whose message names the field or the count of rows in
// the way; the row stays in edit with nothing written. Posts and deletes made through here run their
// checks and their write in one transaction.
//
// At most one analysis status is the default, and the default is active.
class ReferenceLists
{
  public:
    static const QString defaultStatusInactive;

    explicit ReferenceLists(EvidenceModule& module);
    ~ReferenceLists();
    ReferenceLists(const ReferenceLists&) = delete;
    ReferenceLists& operator=(const ReferenceLists&) = delete;

    WdMSTable& locations() const;
    WdMSTable& events() const;
    WdMSQuery& statuses() const;
    WdMSQuery& types() const;

    // Every entry of the four lists, inactive ones too (other windows offer only the active ones):
    // opens a list not yet open.
    void showAll();

    // --- new rows, appended and left in insert for the user to fill in
    void newLocation();
    // Named "NEW", neither keeping custody nor archiving.
    void newEvent();
    // Active; the default when the list had no entry before.
    void newStatus();
    // Active.
    void newType();

    // --- active and inactive
    enum class StatusToggle
    {
        NoRow,
        Toggled,
        DefaultRefused
    };
    // Inverts the current status's Include and takes its default away; the default itself is refused
    // (the caller tells defaultStatusInactive) and left as it is.
    StatusToggle toggleStatusActive();
    // Inverts the current type's Include; false when there is no current row.
    bool toggleTypeActive();

    // Makes the current status the only default, in one statement, and reads the list again. Nothing
    // happens (false) without a current row or for an inactive status. A status row held by another
    // workstation's edit refuses the change (WdDbLockError) and leaves the default as it was.
    bool setDefaultStatus();

    // Deletes the current row of one of the lists when nothing refers to it any more (items,
    // inventories, analysis tasks, custody entries); otherwise raises Error with the count of rows
    // that use it. A new row not posted yet is dropped. False when the list has no current row.
    bool deleteCurrent(DataSet& list);

    // Posts a pending edit of a list, the checks and the write in one transaction.
    void post(DataSet& list);
    // The same for the four lists.
    void postAll();

    // Reads the module's location pick list again, so that every window offers the locations as they
    // are now (a posted location refreshes it by itself; a deleted one does not).
    void refreshLookups();

    // The current location's number when a label can be printed for it: -1 without a current row,
    // for a row not posted yet and for a drop-off point.
    qint64 labelLocNo() const;

    // The messages of the checks, for windows and tests.
    static QString emptyFieldMessage(const QString& field);

  private:
    void checkLocation(DataSet& row);
    void checkEvent(DataSet& row);
    void checkChoice(DataSet& row, const QString& table, const QString& what);
    void refuseDeleteInUse(DataSet& list);

    EvidenceModule& m_module;
    DataSet::Handler m_previous[4];
};

} // namespace ek
