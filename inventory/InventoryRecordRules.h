#pragma once

#include "db/Prompter.h"
#include "inventory/ItemStatus.h"

#include <QString>

namespace ek::inventory {

// The inventory record window's commands.
enum class InventoryCommand
{
    Edit,
    Save,
    Approve,
    Unapprove,
    Scan,
    ShowScanningUsers,
    EditLocations,
    Refresh,
    Finish,
    Unfinish,
    DeleteItem,
    UpdateLocation,
    ScannedItemsReport,
    ExceptionsReport,
};

// A set of commands.
class InventoryCommands
{
  public:
    InventoryCommands() = default;
    InventoryCommands(std::initializer_list<InventoryCommand> commands);
    bool contains(InventoryCommand c) const { return (m_bits & bit(c)) != 0; }
    void add(InventoryCommand c) { m_bits |= bit(c); }
    void remove(InventoryCommand c) { m_bits &= ~bit(c); }
    bool operator==(const InventoryCommands&) const = default;
    // "Edit, Scan, ..." in the order of the enumeration, for failures of tests.
    QString names() const;

  private:
    static unsigned bit(InventoryCommand c) { return 1u << static_cast<unsigned>(c); }
    unsigned m_bits = 0;
};

QString inventoryCommandName(InventoryCommand command);

enum class InventoryItemPage
{
    ScannedItems,
    Exceptions,
    Totals
};

// What the permitted commands follow: the user's rights, the inventory's state as last read, and the
// item list the user looks at.
struct InventoryRecordState
{
    bool inventoryRight = false;
    bool approvalRight = false;
    bool editing = false;
    bool scanningOpen = false;
    bool finished = false;
    bool approved = false;
    InventoryItemPage page = InventoryItemPage::ScannedItems;
    bool pageHasRows = false;
    // The current row of the page's list: whether it was scanned, and its status.
    bool currentRowScanned = false;
    ItemStatus currentRowStatus = ItemStatus::Unknown;
};

// What the user may do in that state. Edit locations is not among them: it follows the editing of
// the partial flag instead.
InventoryCommands permittedCommands(const InventoryRecordState& state);

// Why a command that is not permitted is refused; empty for the commands that are never refused
// with a message.
QString refusalMessage(InventoryCommand command, const InventoryRecordState& state);

// "1 exception or missing item", "2 exceptions or missing items".
QString exceptionsOrMissingItems(int count);

// The questions of the state changes; `count` is the number of exceptions or missing items that the
// change adds or clears.
TaskDialogSpec prepareScanTask(int count);
TaskDialogSpec finishTask(int count);
TaskDialogSpec unfinishTask(int count);
QString approveQuestion(bool hasExceptions);
extern const QString unapproveQuestion;
extern const QString deleteItemQuestion;
QString moveItemQuestion(const QString& expected, const QString& found);
extern const QString scanningUsersIntro;

} // namespace ek::inventory
