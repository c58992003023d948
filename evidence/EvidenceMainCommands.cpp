// The main window's commands: each checks what it needs again before it acts, and leaves the list
// refreshed and the grid in its place.
#include "evidence/EvidenceMainWindow.h"

#include "evidence/BatchScanWindow.h"

#include "access/AccessModule.h"
#include "access/EvidenceRights.h"
#include "config/ColorLegend.h"
#include "config/MastCfgModule.h"
#include "db/BusyCursor.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/RecordLocks.h"
#include "db/SqlRoutines.h"
#include "db/UnexpectedError.h"
#include "db/WdMSQuery.h"
#include "evidence/BatchScanWindow.h"
#include "evidence/BulkProgress.h"
#include "evidence/CocEntryForm.h"
#include "evidence/ConfigurationWindow.h"
#include "evidence/DetailRecordDialog.h"
#include "evidence/EvidenceListingDialog.h"
#include "evidence/Custody.h"
#include "evidence/EvidenceExport.h"
#include "evidence/EvidenceGrid.h"
#include "evidence/EvidenceLib.h"
#include "evidence/EvidenceModule.h"
#include "evidence/ItemOperations.h"
#include "evidence/LabelPrinting.h"
#include "inventory/InventoryListWindow.h"
#include "inventory/InventoryWindows.h"
#include "evidence/MainList.h"
#include "evidence/StorageLocationDialog.h"
#include "evidence/StorageLocations.h"
#include "search/EvpSearchFrame.h"
#include "search/GridSorter.h"
#include "ui/CommandFailures.h"
#include "ui/HelpTopics.h"
#include "ui/HelpWindow.h"
#include "ui/InputBoxGeneric.h"
#include "ui/ProgramAbout.h"
#include "ui/ProgressWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>

namespace ek {

namespace {

// Column names looked up in the main list. The key field identifies a row when relocating it after
// the list is read again; the number field is what the user sees and scans.
const QString uniqueKeyField = QStringLiteral("UNIQUEKEY");
const QString evpNoField = QStringLiteral("EVPNO");
const QString noFullAccess = QStringLiteral("You do not have sufficient rights to change evidence records.");
const QString noRecordToDelete = QStringLiteral("There is no record to delete!");

// Used by exportData when no save-file dialog has been injected. Returns the chosen path, or an
// empty string when the user cancels or selects nothing, which the caller treats as the end of the
// command. The dialog adds the default suffix to a name typed without one and, with
// DontConfirmOverwrite cleared, asks before replacing an existing file.
QString defaultSaveFileDialog(QWidget* parent, const EvidenceMainWindow::SaveFileRequest& request)
{
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.fileName);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

// Every menu, tool bar and sort action runs its handler through here. A lock conflict on a record
// is shown to the user as a plain error, and any other std::exception goes to the unexpected-error
// report. Either way the commands' enabled states are recomputed afterwards, because a command may
// have changed the list's rows or its current row.
void EvidenceMainWindow::runCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const WdDbLockError& e) {
        prompter().error(e.message());
    } catch (const std::exception& e) {
        reportUnexpectedError(e);
    }
    scheduleCommandUpdate();
}

// Shows the refusal itself, so callers only need to return when this gives false. Commands call it
// again on entry rather than trusting their actions' enabled state, which scheduleCommandUpdate
// refreshes only later.
bool EvidenceMainWindow::confirmFullAccess()
{
    if (m_context.rights->hasEvidenceFullAccess())
        return true;
    prompter().error(noFullAccess);
    return false;
}

// Gives the field's value in the list's current row, trimmed. It gives an empty string when the
// list is closed or has no current row, which callers read as "no item".
QString EvidenceMainWindow::currentText(const QString& field) const
{
    const WdMSQuery& list = module().tblEvpPrp();
    if (!list.isActive() || list.currentRow() < 0)
        return {};
    return list.text(field).trimmed();
}

void EvidenceMainWindow::refreshKeepingGridPosition(int position, const QString& key, const QString& fallbackKey)
{
    WdMSQuery& list = module().tblEvpPrp();
    BusyCursor busy;
    module().mainList().run();
    if (!key.isEmpty() && list.locate(uniqueKeyField, key)) {
        m_grid->restoreActiveRowPosition(position);
        return;
    }
    // The row dropped out: the one before it takes its place, one line higher on the screen.
    if (!fallbackKey.isEmpty() && list.locate(uniqueKeyField, fallbackKey))
        m_grid->restoreActiveRowPosition(position - 1);
}

// Before opening the item in the record view, reopens the view query with the number as its
// parameter; an empty result means the item was removed, possibly from another workstation.
// Returns false without opening anything when no record view has been set. The busy cursor covers
// only the query, not the record view, which may wait on the user.
bool EvidenceMainWindow::showEvidenceRecord(const QString& evpNo, bool addCoc)
{
    if (!m_recordView)
        return false;
    WdMSQuery& item = module().qryViewEvp();
    {
        BusyCursor busy;
        item.close();
        item.paramByName(QStringLiteral("EvpNo")).value = evpNo;
        item.open();
    }
    if (item.isEmpty())
        return false;
    m_recordView(module(), evpNo, addCoc);
    return true;
}

// Opens the list's current item and, once the view returns, refreshes the list in place so that
// edits made there show in the grid. When the item cannot be opened, the user is told it is no
// longer available.
void EvidenceMainWindow::showEvRecord(bool addCoc)
{
    if (showEvidenceRecord(currentText(evpNoField), addCoc))
        sqlroutines::refreshKeepPosition(module().tblEvpPrp());
    else
        prompter().information(items::noLongerAvailableText());
}

// Quiet form used after archive messages: nothing is shown when there is no record view or the
// item is gone.
void EvidenceMainWindow::openItemIfPossible(const QString& evpNo)
{
    if (!m_recordView)
        return;
    if (showEvidenceRecord(evpNo, false))
        sqlroutines::refreshKeepPosition(module().tblEvpPrp());
}

// The number and screen line are taken before the view opens, because the refresh inside
// showEvRecord may move the current row. Afterwards, pending events are processed under a busy
// cursor. The item is then looked up again by its exact number and put back on the same screen
// line; if the number is no longer listed, the grid stays where the refresh left it.
void EvidenceMainWindow::viewRecord()
{
    if (!hasRecordView())
        return;
    const WdMSQuery& list = module().tblEvpPrp();
    if (!list.isActive() || list.currentRow() < 0) {
        prompter().information(noRecordToView);
        return;
    }
    const QString evpNo = currentText(evpNoField);
    const int position = m_grid->activeRowPosition();
    showEvRecord(false);
    BusyCursor busy;
    QCoreApplication::processEvents();
    if (locateExactEvpNo(evpNo))
        m_grid->restoreActiveRowPosition(position);
}

// Needs both the full-access right and the add permission, which also requires a record view. The
// new item is opened at once for its details, and its number is then sought exactly in the
// refreshed list.
void EvidenceMainWindow::addRecord()
{
    if (!confirmFullAccess() || !permissions().addRecord)
        return;
    if (prompter().confirm(QStringLiteral("Create new Evidence Property record?")) != PromptAnswer::Yes)
        return;
    const QString evpNo = module().addNewEvidenceRecord();
    showEvidenceRecord(evpNo, false);
    WdMSQuery& list = module().tblEvpPrp();
    sqlroutines::refreshKeepPosition(list);
    // The current search may exclude the new item: then search for it.
    if (!locateExactEvpNo(evpNo))
        m_searchFrame->searchForEvpNumber(evpNo);
}

// Deletes the current item after two confirmations. Whether it may be deleted is decided from the
// item's state read under its lock, not from the grid row, which may be out of date.
void EvidenceMainWindow::deleteRecord()
{
    if (!confirmFullAccess())
        return;
    WdMSQuery& list = module().tblEvpPrp();
    const QString key = currentText(uniqueKeyField);
    if (key.isEmpty()) {
        prompter().information(noRecordToDelete);
        return;
    }
    const int position = m_grid->activeRowPosition();
    // Decided on the item as it is now, under its lock. The lock is given back before any refusal
    // is shown: other workstations must not wait on a message box here.
    QString refusal;
    bool gone = false;
    {
        // Returning from inside this block, as on a declined confirmation, also ends the lock's
        // scope; then nothing is deleted and the list is not refreshed.
        items::ItemLock lock(module(), key);
        const std::optional<items::ItemState> item = lock.state();
        // No state means the item was removed since the list was read. The list is still refreshed
        // below so that its row disappears.
        if (!item) {
            gone = true;
        } else if (item->evpNo.trimmed().isEmpty()) {
            refusal = noRecordToDelete;
        } else if (const items::DeleteCheck check = items::checkDelete(module(), lock); check != items::DeleteCheck::Ok) {
            refusal = items::deleteRefusalText(check);
        } else {
            const QString evpNo = item->evpNo.trimmed();
            if (prompter().confirm(QStringLiteral("ARE YOU SURE YOU WANT TO DELETE RECORD ") + evpNo + QStringLiteral("?"))
                    != PromptAnswer::Yes
                || prompter().confirm(QStringLiteral("RECORD ") + evpNo + QStringLiteral(" WILL BE DELETED"))
                       != PromptAnswer::Yes)
                return;
            items::deleteItem(module(), lock);
        }
    }
    if (!refusal.isEmpty()) {
        prompter().information(refusal);
        return;
    }
    if (gone)
        prompter().information(items::noLongerAvailableText());
    // The row is gone, here or on another workstation: the list closes over it.
    const int row = list.currentRow();
    BusyCursor busy;
    module().mainList().run();
    if (list.recordCount() > 0) {
        list.moveTo(qMin(row, list.recordCount() - 1));
        m_grid->restoreActiveRowPosition(position);
    }
}

// Archives the current item, or unarchives it when it is already archived, each after one
// Ok/Cancel confirmation. The row must have both a key and a number.
void EvidenceMainWindow::archiveRecord()
{
    if (!confirmFullAccess())
        return;
    WdMSQuery& list = module().tblEvpPrp();
    const QString key = currentText(uniqueKeyField);
    if (key.isEmpty() || currentText(evpNoField).isEmpty()) {
        prompter().information(QStringLiteral("There is no record to Archive!"));
        return;
    }
    const int position = m_grid->activeRowPosition();
    const int row = list.currentRow();
    // Picks the neighbour that takes the item's place if the item leaves the list. It is the row
    // above; for the first row it is the one below; there is none when the item is the only row.
    const QString neighbourKey =
        row > 0 ? list.valueAt(row - 1, list.fieldIndex(uniqueKeyField)).toString()
                : (list.recordCount() > 1 ? list.valueAt(1, list.fieldIndex(uniqueKeyField)).toString() : QString());

    // Decided on the item as it is now, under its lock; the list's row may be stale.
    QString evpNo;
    QString refusal;
    bool changed = false;
    bool unarchived = false;
    bool gone = false;
    {
        items::ItemLock lock(module(), key);
        const std::optional<items::ItemState> item = lock.state();
        // The number is read from the locked state, so messages name the item as it is now rather
        // than as the grid shows it.
        evpNo = item ? item->evpNo.trimmed() : QString();
        if (!item) {
            gone = true;
        } else if (item->archived) {
            if (prompter().confirm(QStringLiteral("Unarchive ") + evpNo + QStringLiteral("?"), PromptButtons::OkCancel) != PromptAnswer::Yes)
                return;
            items::setArchived(module(), lock, false);
            changed = unarchived = true;
        } else {
            // The refusal text is taken whatever the check says. A non-empty text is shown as an
            // error after the lock is released, and the item is then opened.
            const items::ArchiveCheck check = items::checkArchive(*item);
            refusal = items::archiveRefusalText(check, evpNo);
            if (check == items::ArchiveCheck::Ok) {
                if (prompter().confirm(QStringLiteral("Archive ") + evpNo + QStringLiteral("?"), PromptButtons::OkCancel) != PromptAnswer::Yes)
                    return;
                items::setArchived(module(), lock, true);
                changed = true;
            }
        }
    }
    // The lock is given back before any message, and before the record view takes the item.
    if (gone) {
        prompter().information(items::noLongerAvailableText());
        refreshKeepingGridPosition(position, key, neighbourKey);
        return;
    }
    if (!refusal.isEmpty()) {
        prompter().error(refusal);
        openItemIfPossible(evpNo);
        return;
    }
    if (!changed)
        return;
    refreshKeepingGridPosition(position, key, neighbourKey);
    // An unarchived item is opened after the refresh, so that a custody event can be entered for
    // it right away.
    if (unarchived) {
        prompter().information(QStringLiteral("A chain of custody event must happen to place item into custody."));
        openItemIfPossible(evpNo);
    } else {
        prompter().information(QStringLiteral("Item Archive Successful."));
    }
}

// Runs a walk over the search results with a progress window. Each step reports done/total to the
// window and then to the optional progress observer. A false from either makes the step give false
// to the walk, and a false from the observer also cancels the window. The grid is suspended for
// the whole walk and resumed on every exit; an exception is rethrown to runCommand after the
// window is hidden.
void EvidenceMainWindow::runBulk(const QString& caption, const std::function<void(const BulkProgress&)>& walk)
{
    ProgressWindow progressWindow(caption, this);
    BulkProgress progress;
    progress.step = [this, &progressWindow](int done, int total) {
        bool goOn = progressWindow.step(done, total);
        if (goOn && m_progressObserver && !m_progressObserver(done, total)) {
            progressWindow.cancel();
            goOn = false;
        }
        return goOn;
    };
    // The walk refreshes the list itself, also when it fails.
    m_grid->suspend();
    try {
        walk(progress);
    } catch (...) {
        progressWindow.hide();
        m_grid->resume();
        throw;
    }
    progressWindow.hide();
    m_grid->resume();
}

void EvidenceMainWindow::archiveAllSearchResults()
{
    if (!confirmFullAccess())
        return;
    WdMSQuery& list = module().tblEvpPrp();
    if (!list.isActive() || list.isEmpty()) {
        prompter().information(QStringLiteral("There are no records to Archive!"));
        return;
    }
    if (prompter().confirm(QStringLiteral("Are you sure you want to archive the current search results?"), PromptButtons::OkCancel)
        != PromptAnswer::Yes)
        return;
    // The result is filled inside the walk, and its summary is shown after the progress window is
    // gone. If the walk throws, runCommand reports it and no summary is shown.
    items::ArchiveAllResult result;
    runBulk(QStringLiteral("Archive All Search Results"),
            [this, &list, &result](const BulkProgress& progress) { result = items::archiveAll(module(), list, progress); });
    prompter().information(result.summary());
}

void EvidenceMainWindow::addCocToAllSearchResults()
{
    if (!confirmFullAccess())
        return;
    WdMSQuery& list = module().tblEvpPrp();
    if (!list.isActive() || list.isEmpty()) {
        prompter().information(QStringLiteral("There are no records to add a COC entry."));
        return;
    }
    if (prompter().confirm(QStringLiteral("Are you sure you want to add a COC record to the current search results?"), PromptButtons::OkCancel)
        != PromptAnswer::Yes)
        return;
    // The injected dialog, when set, replaces the entry form. An empty result ends the command
    // before any item is touched.
    std::optional<CocEntry> coc;
    if (m_cocEntryDialog) {
        coc = m_cocEntryDialog();
    } else {
        CocEntryForm form(module(), this);
        if (form.exec() == QDialog::Accepted)
            coc = form.coc();
    }
    if (!coc)
        return;
    BulkCocResult result;
    runBulk(QStringLiteral("Add COC Entry For All Search Results"),
            [this, &list, &coc, &result](const BulkProgress& progress) { result = module().bulkAddCoc(list, *coc, progress); });
    // The summary text depends on whether the entry also archives the items.
    prompter().information(bulkCocSummary(result, coc->archive));
}

void EvidenceMainWindow::updateLocationOfAllSearchResults()
{
    if (!confirmFullAccess())
        return;
    WdMSQuery& list = module().tblEvpPrp();
    if (!list.isActive() || list.isEmpty()) {
        prompter().information(QStringLiteral("There are no records to update storage location."));
        return;
    }
    const int count = list.recordCount();
    // One item is offered where it is now, so that choosing that place again is refused.
    qint64 current = -1;
    if (count == 1) {
        bool isNumber = false;
        // A LOCNO that is not a number gives -1, as if no current location were known. Example: "
        // 0012" trims to "0012" and gives 12.
        const qint64 locNo = list.valueAt(0, list.fieldIndexOrThrow(QStringLiteral("LOCNO"))).toString().trimmed().toLongLong(&isNumber);
        current = isNumber ? locNo : -1;
    }
    // A negative choice ends the command with nothing changed.
    const qint64 chosen = selectNewStorageLocation(module(), this, count, current);
    if (chosen < 0)
        return;
    LocationUpdateResult result;
    // Database errors are rethrown for runCommand to report. Only other Error types are treated as
    // a refusal here.
    try {
        runBulk(QStringLiteral("Update Storage Location For All Search Results"), [this, &list, chosen, &result](const BulkProgress& progress) {
            result = updateStorageLocation(module(), list, chosen, progress);
        });
    } catch (const DbError&) {
        throw;
    } catch (const Error& e) {
        // A refusal (the location was removed meanwhile): nothing was moved.
        prompter().error(e.message());
        return;
    }
    prompter().information(result.summary());
}

// Batch scanning is open to every user; the full-access flag passed in is what the scan window
// receives about the user's rights. Afterwards, if the list is open, it is refreshed in place.
void EvidenceMainWindow::batchScanning()
{
    showBatchScan(module(), m_context.rights->hasEvidenceFullAccess(), this);
    WdMSQuery& list = module().tblEvpPrp();
    if (list.isActive())
        runShowingRefusals([&] { sqlroutines::refreshKeepPosition(list); });
}

// Scans every row from the top for one whose trimmed number equals evpNo exactly, and makes the
// first match current. Unlike the prefix locate used for scans, "123" will not match "1234".
// Returns false on an empty number or a closed list, leaving the current row unchanged.
bool EvidenceMainWindow::locateExactEvpNo(const QString& evpNo)
{
    WdMSQuery& list = module().tblEvpPrp();
    if (evpNo.isEmpty() || !list.isActive())
        return false;
    const int field = list.fieldIndex(evpNoField);
    for (int row = 0; row < list.recordCount(); ++row) {
        if (list.valueAt(row, field).toString().trimmed() == evpNo) {
            list.moveTo(row);
            return true;
        }
    }
    return false;
}

// Sorts a scanned code into a property number, a location number or unknown. A property number is
// first sought as a prefix in the current results; a new search by that number runs only when that
// fails or the list is closed. A location code is converted to its location number and searched
// for.
void EvidenceMainWindow::scanBarcode()
{
    InputBoxRequest request;
    request.caption = QStringLiteral("Search for Evidence Property or Location Number");
    request.message = QStringLiteral("Scan Barcode");
    const InputBoxResult answer = InputBoxGeneric::ask(request, this);
    const QString text = answer.text.trimmed();
    if (!answer.accepted || text.isEmpty())
        return;
    switch (evidencelib::getBarcodeKind(text)) {
    case evidencelib::BarcodeKind::Property: {
        WdMSQuery& list = module().tblEvpPrp();
        LocateOptions prefix;
        prefix.partialKey = true;
        if (!list.isActive() || !list.locate(evpNoField, text, prefix))
            m_searchFrame->searchForEvpNumber(text);
        break;
    }
    case evidencelib::BarcodeKind::Location:
        m_searchFrame->searchForLocationNumber(evidencelib::barcodeToLocNo(text));
        break;
    case evidencelib::BarcodeKind::Unknown:
        prompter().warning(QStringLiteral("Unknown barcode scanned: ") + text);
        break;
    }
}

// Opens the scanned item with the custody-entry flag set. The current results are tried first, and
// a search runs only when the exact number is not among them.
void EvidenceMainWindow::scanPropertyBarcodeAndAddCoc()
{
    if (!confirmFullAccess() || !permissions().scanAndAddCoc)
        return;
    InputBoxRequest request;
    request.caption = QStringLiteral("Search for Evidence Property Number and Add COC");
    request.message = QStringLiteral("Scan Barcode");
    const InputBoxResult answer = InputBoxGeneric::ask(request, this);
    const QString text = answer.text.trimmed();
    if (!answer.accepted || text.isEmpty())
        return;
    // Only the item with exactly this number: a search by number also finds longer numbers.
    if (locateExactEvpNo(text) || (m_searchFrame->searchForEvpNumber(text) && locateExactEvpNo(text)))
        showEvRecord(true);
    else
        prompter().information(QStringLiteral("Property Number ") + text + QStringLiteral(" was not found."));
}

// The archive column's visibility serves as the filter's current state. The menu item's own
// checked state is then overwritten in setArchivedItemsVisible.
void EvidenceMainWindow::toggleArchivedItems()
{
    setArchivedItemsVisible(!m_grid->archiveColumnVisible());
}

// The current item's key is taken before the filter changes, so the same item can be made current
// again if it is still listed. The filter text, the check mark, the archive column and the caption
// are all set from the one flag. The list is run here only when its dataset is not already active.
void EvidenceMainWindow::setArchivedItemsVisible(bool visible)
{
    MainList& list = module().mainList();
    const QString key = currentText(uniqueKeyField);
    list.setArchivedShown(visible);
    m_filterOption = visible ? archivedVisible : archivedNotVisible;
    action(QStringLiteral("miViewArchived"))->setChecked(visible);
    m_grid->setArchiveColumnVisible(visible);
    {
        BusyCursor busy;
        if (!list.dataSet().isActive())
            list.run();
        if (!key.isEmpty())
            list.dataSet().locate(uniqueKeyField, key);
    }
    m_searchFrame->updateResultCountDisplay(true);
    rebuildCaption();
}

// Exports the data in the grid's current sort order to the chosen path. An empty path, from a
// cancelled dialog, ends the command. The returned row count chooses between the count message and
// the no-records message.
void EvidenceMainWindow::exportData()
{
    if (prompter().confirm(QStringLiteral("Export displayed Evidence data?\r\nThe file will be comma delimited."))
        != PromptAnswer::Yes)
        return;
    SaveFileRequest request;
    request.title = QStringLiteral("Evidence Data Export Path");
    request.fileName = QStringLiteral("EvidenceData");
    request.defaultSuffix = QStringLiteral("csv");
    request.filter = QStringLiteral("Comma Seperated Values (*.csv);;Text Files (*.txt);;All Files (*.*)");
    const QString path = m_saveFileDialog ? m_saveFileDialog(request) : defaultSaveFileDialog(this, request);
    if (path.isEmpty())
        return;
    int rows = 0;
    {
        BusyCursor busy;
        rows = exportEvidence(module(), m_sorter->sortExpression(), path);
    }
    prompter().information(rows > 0 ? QStringLiteral("%1 record(s) exported to %2.").arg(rows).arg(path)
                                    : QStringLiteral("There were no records to export."));
}

// Without a master configuration module, the listing gets no employee source and no agency
// abbreviation.
void EvidenceMainWindow::printEvidenceListing()
{
    // The same employees and report-number prefix as the search's.
    EvidenceListingContext context;
    if (MastCfgModule* cfg = m_context.mastCfg) {
        context.employees = cfg->qryEmpMast();
        context.agencyAbbrev = [cfg] { return cfg->getAgencyInfo(QStringLiteral("ABBREV")); };
    }
    showEvidenceListing(module(), context, this);
}

void EvidenceMainWindow::printEvidenceListingForAllSearchResults()
{
    printListingForAllSearchResults(module(), this);
}

void EvidenceMainWindow::printLabel()
{
    printEvidenceLabel(module(), currentText(QStringLiteral("EVPNO")), this);
}

void EvidenceMainWindow::printDetailRecord()
{
    // The report reads its items on its own statement: the list keeps its rows and current item.
    DetailRecordDialog dialog(module(), currentText(QStringLiteral("EVPNO")), currentText(QStringLiteral("OFFENSENO")), this);
    dialog.exec();
}

// Nothing happens when the program has no inventory module. The setup is created once and kept on
// the window, with its program openers set that first time; the fields below are assigned again on
// every call.
void EvidenceMainWindow::showInventory()
{
    if (!m_context.inventory)
        return;
    if (!m_inventory) {
        m_inventory = std::make_unique<inventory::InventoryWindowsSetup>();
        inventory::setProgramOpeners(*m_inventory);
    }
    // The login may have changed since the last time: its rights and identity are read now.
    inventory::InventoryWindowsSetup& s = *m_inventory;
    s.module = m_context.inventory;
    s.mayView = m_context.rights->hasInventoryAccess();
    s.inventoryRight = m_context.rights->hasInventoryFullAccess();
    s.approvalRight = m_context.rights->hasApproveInventoryFullAccess();
    s.perNo = module().perNo();
    s.seesEveryAgency = module().seesEveryAgency();
    s.agencyAbbrev = module().agencyAbbrev();
    // Turns a personnel number into a display name: the user's long name found through their
    // login, or else the employee name for that number. Without an access module, the number
    // itself is shown.
    s.officerName = [access = m_context.access](const QString& perNo) {
        if (!access)
            return perNo;
        const QString login = access->getLoginName(perNo);
        const QString name = login.isEmpty() ? QString() : access->getUserLongName(login, false);
        return name.isEmpty() ? access->getEmployeeNameByPerNo(perNo) : name;
    };
    inventory::showInventoryList(s, this);
}

// Restricted to full-access users. The configuration window is destroyed at the end of its block,
// before the list is read again.
void EvidenceMainWindow::showConfiguration()
{
    if (!confirmFullAccess())
        return;
    {
        ConfigurationWindow window(module(), this);
        window.exec();
    }
    // Items show their location's description and their events by name: the list reads them again.
    WdMSQuery& list = module().tblEvpPrp();
    if (list.isActive())
        runShowingRefusals([&] { sqlroutines::refreshKeepPosition(list); });
}

void EvidenceMainWindow::showHelp()
{
    HelpWindow::showTopic(helpTopicForWindow(this));
}

// The legend is built once, parented to this window, and reused; later calls only show it and
// bring it forward.
void EvidenceMainWindow::showLegend()
{
    if (!m_legend) {
        // The grid's own colours, so that the legend cannot drift from what the grid shows.
        m_legend = new ColorLegend(this);
        m_legend->addItem(QStringLiteral("Archived"), EvidenceGrid::archivedColour());
        m_legend->addItem(QStringLiteral("Evidence"), EvidenceGrid::evidenceColour());
        m_legend->addItem(QStringLiteral("Found Property"), EvidenceGrid::foundPropertyColour());
    }
    m_legend->show();
    m_legend->raise();
    m_legend->activateWindow();
}

void EvidenceMainWindow::showAbout()
{
    showProgramAboutBox(this);
}

} // namespace ek
