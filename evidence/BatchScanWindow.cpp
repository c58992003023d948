/*
 * Runs the batch-scan dialog over a BatchScan list. Codes from the scanner or the typed field go
 * to handleScan, which passes them to BatchScan::scan and acts on the outcome kind: it refreshes
 * the grid, warns, or asks before a move. Moves and custody entries go through runOverList, which
 * wraps the list's bulk call in a progress window and refreshes afterwards even when the call
 * raised. listChanged is the single refresh path: it resets the model, rewrites the instruction
 * and re-derives the enabled buttons from permissions(). The location chooser and custody-entry
 * dialog are stored functions that the setters can replace, so the commands can run without modal
 * loops.
 */
#include "evidence/BatchScanWindow.h"

#include "db/Error.h"
#include "db/Prompter.h"
#include "evidence/CocEntryForm.h"
#include "evidence/Custody.h"
#include "evidence/StorageLocationDialog.h"
#include "evidence/StorageLocations.h"
#include "ui/BarcodeScanner.h"
#include "ui/CommandFailures.h"
#include "ui/ResultGrid.h"
#include "ui/ProgressWindow.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ek {

namespace {

// Shown by confirmFullAccess when a move or custody entry is attempted without full access.
const QString noFullAccess = QStringLiteral("You do not have sufficient rights to change evidence records.");
// A scan longer than this is no barcode the window reads: a location barcode has 15 characters, a
// property number at most 15.
constexpr int longestCode = 40;

} // namespace

// The collected items as the grid shows them: property number, article and description.
class BatchScanWindow::ListModel : public QAbstractTableModel
{
public:
    // Holds a reference to the batch and reads its items live, so every change to the list must be
    // followed by reset() or the view keeps a stale row count.
    ListModel(const BatchScan& batch, QObject* parent) : QAbstractTableModel(parent), m_batch(batch) {}

    // A flat table: only the invisible root has rows, and each row is one listed item in list
    // order.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_batch.items().size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // The row is in range only because the model is reset after every change to the list.
        const BatchScan::Item& item = m_batch.items()[index.row()];
        switch (index.column()) {
        case 0:
            return item.evpNo;
        case 1:
            return item.article;
        // Column 2; columnCount keeps the column below 3.
        default:
            return item.description;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList titles{QStringLiteral("Property Number"), QStringLiteral("Article"), QStringLiteral("Description")};
        // value() gives an empty string for a section outside the three titles instead of indexing
        // past the list.
        return titles.value(section);
    }
    void reset()
    {
        // Nothing happens between the calls because BatchScan has already changed the list; the
        // pair only makes the views re-read every row.
        beginResetModel();
        endResetModel();
    }

private:
    const BatchScan& m_batch;
};

// Building and running the window both happen inside runShowingRefusals, so an error is shown here
// rather than raised to the caller.
void showBatchScan(EvidenceModule& module, bool fullAccess, QWidget* parent)
{
    runShowingRefusals([&] {
        BatchScanWindow window(module, fullAccess, parent);
        window.exec();
    });
}

BatchScanWindow::BatchScanWindow(EvidenceModule& module, bool fullAccess, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_module(module), m_fullAccess(fullAccess), m_batch(module)
{
    setObjectName(QStringLiteral("BatchScanForm"));
    setWindowTitle(QStringLiteral("Scan Multiple Items"));
    // A negative result means no location was chosen; moveItems only moves on zero or more.
    m_chooseLocation = [this](int count) { return selectNewStorageLocation(m_module, this, count, -1); };
    // Gives no entry when the form is cancelled; on acceptance the form's coc() holds the entry
    // built in its accept().
    m_cocEntryDialog = [this]() -> std::optional<CocEntry> {
        CocEntryForm form(m_module, this);
        if (form.exec() == QDialog::Accepted)
            return form.coc();
        return std::nullopt;
    };

    m_instruction = new QLabel(this);
    m_instruction->setObjectName(QStringLiteral("lblInstruction"));
    m_instruction->setWordWrap(true);

    // For a code typed by hand, or a scanner that is not fast enough to be told from typing.
    auto* codeLabel = new QLabel(QStringLiteral("&Barcode:"), this);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("edtBarcode"));
    // The same limit the scanner's validator applies, so a typed code and a scanned one are
    // bounded alike.
    m_code->setMaxLength(longestCode);
    m_code->setPlaceholderText(QStringLiteral("property number or location barcode, then Enter"));
    codeLabel->setBuddy(m_code);
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        // The field is read and emptied before handling, so it is ready for the next code even if
        // handling shows a prompt.
        const QString code = m_code->text();
        m_code->clear();
        handleScan(code);
    });

    m_model = new ListModel(m_batch, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdItems"));
    m_grid->setModel(m_model);
    setUpResultGrid(*m_grid);
    m_grid->setColumnWidth(0, 140);
    m_grid->setColumnWidth(1, 180);
    // Lets the Delete key on the grid remove the current item; see eventFilter.
    m_grid->installEventFilter(this);

    const auto button = [this](const char* name, const QString& text, void (BatchScanWindow::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Without this a button could become the dialog's default and be clicked by the Enter that
        // ends a typed code.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    m_move = button("btnMove", QStringLiteral("&Move Items"), &BatchScanWindow::moveItems);
    m_coc = button("btnCoc", QStringLiteral("C&OC Entry"), &BatchScanWindow::addCustodyEntry);
    m_remove = button("btnRemove", QStringLiteral("&Remove"), &BatchScanWindow::removeSelected);
    m_clear = button("btnClear", QStringLiteral("C&lear"), &BatchScanWindow::clearList);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(codeLabel);
    codeRow->addWidget(m_code, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_move, m_coc, m_remove, m_clear})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_instruction);
    layout->addLayout(codeRow);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // A scan anywhere in the window is one code; the typing it held back reaches the field unchanged.
    m_scanner = new BarcodeScanner(this, this);
    // A burst longer than longestCode is not delivered as a scan.
    m_scanner->setValidator([](const QString& text) { return text.size() <= longestCode; });
    // A burst's first key is typing until the second one comes fast after it (a scanner that sends no
    // Shift first): it went into the field, and belongs in front of the scan.
    connect(m_scanner, &BarcodeScanner::scanned, this, [this](const QString& scanned) {
        // Example: a scanner sends "E12345" with the "E" too slow to count as scanning; the field
        // holds "E", the burst is "12345", and "E12345" is handled.
        const QString code = m_code->text() + scanned;
        m_code->clear();
        handleScan(code);
    });
    // Remove depends on a current row, so the buttons are re-derived whenever it moves.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &BatchScanWindow::updateCommands);

    // Sets the first instruction and disables the list commands while the list is empty.
    listChanged();
    m_code->setFocus();
    resize(640, 420);
}

BatchScanWindow::~BatchScanWindow() = default;

// Example: a user without full access and 3 listed items gets move and custody entry false, clear
// true, and remove true only while a grid row is current.
BatchScanWindow::Permissions BatchScanWindow::permissions() const
{
    Permissions p;
    const bool listed = !m_batch.isEmpty();
    p.move = m_fullAccess && listed;
    p.custodyEntry = m_fullAccess && listed;
    p.remove = listed && m_grid->currentIndex().isValid();
    p.clear = listed;
    return p;
}

void BatchScanWindow::updateCommands()
{
    const Permissions p = permissions();
    m_move->setEnabled(p.move);
    m_coc->setEnabled(p.custodyEntry);
    m_remove->setEnabled(p.remove);
    m_clear->setEnabled(p.clear);
}

void BatchScanWindow::listChanged()
{
    // The reset comes first so the grid knows the new row count before it scrolls.
    m_model->reset();
    m_instruction->setText(m_batch.instruction());
    // New items are appended, so scrolling to the bottom shows the last one scanned.
    if (!m_batch.isEmpty())
        m_grid->scrollToBottom();
    updateCommands();
}

bool BatchScanWindow::confirmFullAccess()
{
    // Scans reach a move without any button, so the check cannot rely on the disabled buttons.
    if (m_fullAccess)
        return true;
    prompter().error(noFullAccess);
    return false;
}

void BatchScanWindow::handleScan(const QString& code)
{
    using Kind = BatchScan::Outcome::Kind;
    BatchScan::Outcome outcome;
    // scan() raises DbError; runShowingRefusals has already shown it when it returns false, and
    // the default outcome is not acted on.
    if (!runShowingRefusals([&] { outcome = m_batch.scan(code); }))
        return;
    switch (outcome.kind) {
    case Kind::ItemAdded:
    case Kind::LocationCollected:
        listChanged();
        break;
    // The list is unchanged, so there is nothing to refresh.
    case Kind::ItemAlreadyListed:
        break;
    case Kind::ItemNotFound:
    case Kind::UnknownLocation:
    case Kind::Refused:
        prompter().warning(outcome.message);
        break;
    case Kind::MoveOffered:
        // Collecting is open to every user; moving needs full access.
        if (!confirmFullAccess())
            break;
        // Only a Yes moves; any other answer leaves the list as it was.
        if (prompter().confirm(outcome.question) == PromptAnswer::Yes)
            moveTo(outcome.locNo);
        break;
    }
}

void BatchScanWindow::moveItems()
{
    // The guard is repeated because these commands are public and can be called while their
    // buttons are disabled.
    if (!confirmFullAccess() || m_batch.isEmpty())
        return;
    // The chooser is told how many items will move.
    const qint64 locNo = m_chooseLocation(int(m_batch.items().size()));
    if (locNo >= 0)
        moveTo(locNo);
}

void BatchScanWindow::moveTo(qint64 locNo)
{
    LocationUpdateResult result;
    // The summary is shown only when the move finished; after a failure the error has been shown
    // and runOverList has already refreshed the list.
    if (runOverList(QStringLiteral("Move Items"), [&](const BulkProgress& progress) { result = m_batch.moveTo(locNo, progress); }))
        prompter().information(result.summary());
}

void BatchScanWindow::addCustodyEntry()
{
    if (!confirmFullAccess() || m_batch.isEmpty())
        return;
    const std::optional<CocEntry> coc = m_cocEntryDialog();
    if (!coc)
        return;
    BulkCocResult result;
    // The archive flag is passed so the summary can report archived items.
    if (runOverList(QStringLiteral("COC Entry"), [&](const BulkProgress& progress) { result = m_batch.addCustodyEntry(*coc, progress); }))
        prompter().information(bulkCocSummary(result, coc->archive));
}

bool BatchScanWindow::runOverList(const QString& caption, const std::function<void(const BulkProgress&)>& work)
{
    ProgressWindow progressWindow(caption, this);
    // The window's step answer becomes the progress answer; a false answer cancels before the next
    // item, and the items not reached stay listed.
    const BulkProgress progress{[&](int done, int total) { return progressWindow.step(done, total); }};
    const bool ran = runShowingRefusals([&] { work(progress); });
    // Hidden before the refresh and any following message.
    progressWindow.hide();
    // What was done has left the list, also when the work failed part-way.
    listChanged();
    return ran;
}

void BatchScanWindow::removeSelected()
{
    // Does nothing when no grid row is current.
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    // Grid rows map one to one onto list indexes, so the row is the index to remove.
    m_batch.remove(current.row());
    listChanged();
}

void BatchScanWindow::clearList()
{
    m_batch.clear();
    listChanged();
}

bool BatchScanWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only Delete on the grid is consumed; every other key and object goes to the base filter.
    if (watched == m_grid && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeSelected();
        return true;
    }
    return ThemeForm<QDialog>::eventFilter(watched, event);
}

} // namespace ek
