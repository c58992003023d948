/*
 * Turns the record window's state (the user's rights, editing, scanning, finished or approved, and
 * the item page with its current row) into the set of commands the user may run, explains why a
 * command that is not in that set is refused, and builds the wording of the state change
 * questions. permittedCommands picks one base set by the first state that matches, then strips the
 * approval commands for users without the approval right, then adds the row commands while the
 * inventory is unfinished. refusalMessage is only meaningful for a command that permittedCommands
 * left out. InventoryCommands keeps the set as one bit per enumeration value.
 */
#include "inventory/InventoryRecordRules.h"

#include <QStringList>

namespace ek::inventory {

namespace {

using C = InventoryCommand;

const QString notEnoughRights = QStringLiteral("You do not have sufficient rights to modify an inventory.");
const QString notEnoughApprovalRights =
    QStringLiteral("You do not have sufficient rights to approve an inventory.");
const QString isApprovedText = QStringLiteral("Inventory is Approved.");
const QString isFinishedText = QStringLiteral("Inventory is Finished.");
const QString scanningText = QStringLiteral("Scanning in progress");
// Between a question's explanation and its count, as the dialogs have always shown it.
const QString countBreak = QStringLiteral("\n\n\r");

// The refusal of a command of an inventory that is not finished yet.
QString beforeFinishRefusal(const InventoryRecordState& s, const QString& withRight)
{
    // Approved is tested before finished, so an inventory that is both is refused as approved.
    // With the inventory right but still refused (while editing or scanning, for example), the
    // caller's command-specific text is returned.
    if (s.approved)
        return isApprovedText;
    if (s.finished)
        return isFinishedText;
    return s.inventoryRight ? withRight : notEnoughRights;
}

// Only exactly 1 is singular; 0 and any other count read as plural, e.g. 0 gives " exceptions or
// missing items".
QString plural(int count)
{
    return count == 1 ? QStringLiteral(" exception or missing item")
                      : QStringLiteral(" exceptions or missing items");
}

} // namespace

InventoryCommands::InventoryCommands(std::initializer_list<InventoryCommand> commands)
{
    for (InventoryCommand c : commands)
        add(c);
}

// Walks every value from the first enumerator up to ExceptionsReport, so the loop bound must stay
// the enumeration's last value for every command to be named.
QString InventoryCommands::names() const
{
    QStringList out;
    for (int c = 0; c <= static_cast<int>(C::ExceptionsReport); ++c)
        if (contains(static_cast<C>(c)))
            out << inventoryCommandName(static_cast<C>(c));
    return out.join(QStringLiteral(", "));
}

QString inventoryCommandName(InventoryCommand command)
{
    // Indexed by the enumeration value: the entries must keep the order and count of
    // InventoryCommand, or a command gets another's name or reads past the table.
    static const char* const names[] = {"Edit",
                                        "Save",
                                        "Approve",
                                        "Unapprove",
                                        "Scan",
                                        "ShowScanningUsers",
                                        "EditLocations",
                                        "Refresh",
                                        "Finish",
                                        "Unfinish",
                                        "DeleteItem",
                                        "UpdateLocation",
                                        "ScannedItemsReport",
                                        "ExceptionsReport"};
    return QLatin1String(names[static_cast<int>(command)]);
}

// Without the inventory right nothing is permitted, not even the approval commands. The base sets
// are tried in priority order: editing, scanning open, approved, finished, then unfinished.
InventoryCommands permittedCommands(const InventoryRecordState& s)
{
    if (!s.inventoryRight)
        return {};
    InventoryCommands permitted;
    if (s.editing)
        permitted = {C::Save};
    else if (s.scanningOpen)
        permitted = {C::Scan, C::ShowScanningUsers, C::Refresh};
    else if (s.approved)
        permitted = {C::Unapprove, C::ScannedItemsReport, C::ExceptionsReport, C::Refresh};
    else if (s.finished)
        permitted = {C::Unfinish, C::Approve, C::ScannedItemsReport, C::ExceptionsReport, C::Refresh};
    else
        permitted = {C::Edit, C::Scan, C::Finish, C::Refresh};
    // Refresh goes too, so a user without the approval right cannot refresh a finished inventory
    // from here. Example: finished and not approved with both rights gives Unfinish, Approve, both
    // reports and Refresh; without the approval right only Unfinish and the two reports remain.
    if (!s.approvalRight) {
        permitted.remove(C::Approve);
        permitted.remove(C::Unapprove);
        permitted.remove(C::Refresh);
    }
    // A finished or approved inventory never gets DeleteItem or UpdateLocation, because its rows
    // are the result kept by the finish.
    if (s.finished)
        return permitted;
    // The row commands are added on top of any base set of an unfinished inventory, including the
    // editing one: editing on a Scanned Items page with rows gives Save and DeleteItem.
    const bool onList = s.page != InventoryItemPage::Totals && s.pageHasRows;
    // Every row of the Scanned Items page is a scanned one; on the Exceptions page only a row with
    // a scan date may be deleted, so a missing row stays.
    if (onList && (s.page == InventoryItemPage::ScannedItems || s.currentRowScanned))
        permitted.add(C::DeleteItem);
    if (onList && s.currentRowStatus == ItemStatus::WrongLocation)
        permitted.add(C::UpdateLocation);
    return permitted;
}

// Edit, Scan and Finish share the refusal of a command that needs an unfinished inventory.
QString refusalMessage(InventoryCommand command, const InventoryRecordState& s)
{
    switch (command) {
    case C::Edit:
        return beforeFinishRefusal(s, QStringLiteral("Cannot modify inventory."));
    case C::Scan:
        return beforeFinishRefusal(s, QStringLiteral("Cannot start scan."));
    case C::Finish:
        return beforeFinishRefusal(s, QStringLiteral("Cannot Finish inventory."));
    case C::Unfinish:
        if (s.approved)
            return isApprovedText;
        if (s.finished)
            return s.inventoryRight ? QStringLiteral("Cannot Un-finish inventory.") : notEnoughRights;
        return QStringLiteral("Inventory is not Finished.");
    // Approve and Unapprove test scanning first: while any workstation scans, that is the reason
    // given even for a finished inventory.
    case C::Approve:
        if (s.scanningOpen)
            return scanningText;
        if (s.finished)
            return s.approvalRight ? QStringLiteral("Cannot Approve inventory.") : notEnoughApprovalRights;
        return QStringLiteral("Inventory is not Finished.");
    case C::Unapprove:
        if (s.scanningOpen)
            return scanningText;
        if (s.approved)
            return s.approvalRight ? QStringLiteral("Cannot Un-approve inventory.") : notEnoughApprovalRights;
        return QStringLiteral("Inventory is not Approved.");
    // Save, ShowScanningUsers, EditLocations, Refresh, DeleteItem, UpdateLocation and the reports
    // return empty, and the window then refuses them without a message.
    default:
        return {};
    }
}

// E.g. 3 gives "3 exceptions or missing items".
QString exceptionsOrMissingItems(int count)
{
    return QString::number(count) + plural(count);
}

// The first command link continues and the second cancels; the window treats answer 0 as continue.
// The window only asks this when count is above zero.
TaskDialogSpec prepareScanTask(int count)
{
    TaskDialogSpec t;
    t.title = QStringLiteral("Preparing to Scan");
    t.instruction =
        QStringLiteral("Are you sure you want to continue the scanning operation for the current inventory?");
    t.content =
        count == 1
            ? QStringLiteral("There is 1 exception or missing item that needs to be cleared before scanning "
                             "can continue for "
                             "this inventory.")
            : QStringLiteral("There are ") + exceptionsOrMissingItems(count) +
                  QStringLiteral(" that need to be cleared before scanning can continue for this inventory.");
    t.commandLinks = {QStringLiteral("Continue scanning and clear the ") + exceptionsOrMissingItems(count) +
                          QStringLiteral(". (Recommended)"),
                      QStringLiteral("Cancel scanning items.")};
    return t;
}

// Count 0 still states "There are 0 exceptions or missing items" in the content, while the first
// link then drops the "and add" part.
TaskDialogSpec finishTask(int count)
{
    TaskDialogSpec t;
    t.title = QStringLiteral("Finish Inventory");
    t.instruction = QStringLiteral("Are you sure you want to change the status to Finished?");
    t.content =
        QStringLiteral("Finishing an inventory will prevent any further changes from being made to the "
                       "inventory after identifying "
                       "and adding any exceptions or missing items.") +
        countBreak +
        (count == 1 ? QStringLiteral(
                          "There is 1 exception or missing item that needs to be added to this inventory.")
                    : QStringLiteral("There are ") + exceptionsOrMissingItems(count) +
                          QStringLiteral(" that need to be added to this inventory."));
    QString change = QStringLiteral("Change the inventory's state to Finished");
    if (count == 1)
        change += QStringLiteral(" and add the exception or missing item");
    else if (count > 1)
        change += QStringLiteral(" and add the ") + exceptionsOrMissingItems(count);
    t.commandLinks = {change + QLatin1Char('.'),
                      QStringLiteral("Cancel and leave the inventory's state as Unfinished.")};
    return t;
}

// The count is the number of unscanned rows, which unfinishing clears; with 0 the first link only
// changes the state.
TaskDialogSpec unfinishTask(int count)
{
    TaskDialogSpec t;
    t.title = QStringLiteral("Unfinish Inventory");
    t.instruction = QStringLiteral("Are you sure you want to change the state to Unfinished?");
    t.content =
        QStringLiteral("Unfinishing an inventory will clear any exceptions and missing items before allowing "
                       "any changes to be made "
                       "to the inventory.") +
        countBreak +
        (count == 1 ? QStringLiteral(
                          "There is 1 exception or missing item that needs to be cleared for this inventory.")
                    : QStringLiteral("There are ") + exceptionsOrMissingItems(count) +
                          QStringLiteral(" that needs to be cleared for this inventory."));
    QString change = QStringLiteral("Change the inventory's state to Unfinished");
    if (count > 0)
        change += QStringLiteral(" and clear the ") + exceptionsOrMissingItems(count);
    t.commandLinks = {change + QLatin1Char('.'),
                      QStringLiteral("Cancel and leave the inventory's state as Finished.")};
    return t;
}

// hasExceptions chooses the warning variant when the exceptions page has any row.
QString approveQuestion(bool hasExceptions)
{
    return hasExceptions ? QStringLiteral("The current inventory contains missing or exception items. Are "
                                          "you sure you want to approve the "
                                          "current inventory?")
                         : QStringLiteral("Are you sure you want to approve the current inventory?");
}

const QString unapproveQuestion =
    QStringLiteral("Are you sure you want to un-approve the current inventory?");
const QString deleteItemQuestion = QStringLiteral("Are you sure you want to delete the selected item?");
// Ends with a blank line: the scanning users' names are appended directly after it.
const QString scanningUsersIntro = QStringLiteral("The following users are currently scanning: \r\n\r\n");

// Both values are filled in one pass of arg, so a "%" inside the expected location's text is not
// taken for the found location's marker.
QString moveItemQuestion(const QString& expected, const QString& found)
{
    return QStringLiteral("Move the selected item \r\nfrom location %1\r\nto location %2?")
        .arg(expected, found);
}

} // namespace ek::inventory
