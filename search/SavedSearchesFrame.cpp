/*
 * Shows the saved searches of one program and one user in a sorted list, backed by a
 * SavedSearchStore that reads and writes them. Each item carries its SavedSearch and the caption
 * last accepted in data roles, and captionEdited compares the two to tell a user's in-place rename
 * from changes made in code, which run with m_filling set. Saving adds an item under a free
 * "Search n" name, stores it, and then opens the caption editor so that the user can rename it at
 * once. Deleting and refreshing reload from the store first. The popup menu, a double click and
 * Enter all open the selected entry through onOpenSearch.
 */
#include "search/SavedSearchesFrame.h"

#include "access/AccessModule.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/UniqueKey.h"
#include "db/WardlineIni.h"
#include "search/SavedSearchStore.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace ek {

namespace {

// The item's SavedSearch, stored as a QVariant; entrySearch reads it back.
constexpr int searchRole = Qt::UserRole;
// The caption as last accepted, so that an in-place edit can be told from other item changes.
constexpr int acceptedCaptionRole = Qt::UserRole + 1;

const QString duplicateNameMessage = QStringLiteral("A search with the name you specified already exists.") +
                                     QLatin1Char('\n') + QStringLiteral("Specify a different search name.");

// The summary's lines are aligned in columns: the tip keeps its blanks and uses a fixed-pitch font.
QString summaryTip(const QString& summary)
{
    // Static, so the font family is chosen once for the whole process and reused for every tip.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Courier New"))
                                      ? QStringLiteral("Courier New")
                                      : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    // The summary is escaped, so its text shows literally inside the pre block instead of being
    // read as markup.
    return QStringLiteral("<pre style=\"font-family:'%1'\">%2</pre>").arg(family, summary.toHtmlEscaped());
}

QString executableProgramName()
{
    // The executable's file name, without its last suffix, in upper case: for example "tool.exe"
    // gives "TOOL".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUpper();
}

// Names are told apart without regard to letter case, and the list sorts them the same way.
class SavedSearchItem : public QListWidgetItem
{
  public:
    using QListWidgetItem::QListWidgetItem;
    bool operator<(const QListWidgetItem& other) const override
    {
        // For example "alpha" sorts before "Beta", which a case-sensitive comparison would put
        // after it.
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

SavedSearchesFrame::SavedSearchesFrame(QWidget* parent) : QWidget(parent), m_store(std::make_unique<SavedSearchStore>())
{
    createControls();
    // Each rename restarts this single-shot timer, so the scroll runs 100 ms after the last start,
    // once the list has re-sorted the renamed item into its new row.
    m_makeVisibleTimer = new QTimer(this);
    m_makeVisibleTimer->setSingleShot(true);
    m_makeVisibleTimer->setInterval(100);
    connect(m_makeVisibleTimer, &QTimer::timeout, this, [this] {
        if (QListWidgetItem* item = m_list->currentItem())
            m_list->scrollToItem(item);
    });
    applyColours();
    // The default program name; setProgramName replaces it and reloads the list.
    m_programName = executableProgramName();
}

SavedSearchesFrame::~SavedSearchesFrame() = default;

void SavedSearchesFrame::createControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_groupBox = new QGroupBox(QStringLiteral("Saved Searches"), this);
    layout->addWidget(m_groupBox);
    auto* groupLayout = new QVBoxLayout(m_groupBox);

    m_list = new QListWidget(m_groupBox);
    m_list->setObjectName(QStringLiteral("lvSavedSearches"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    m_list->setSortingEnabled(true);
    // Editing begins with the edit key or with a click on an item that is already selected; a
    // double click opens the entry instead.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter catches Enter on the list so that it opens the selected entry.
    m_list->installEventFilter(this);
    groupLayout->addWidget(m_list);

    m_popupMenu = new QMenu(this);
    m_openAction = m_popupMenu->addAction(QStringLiteral("Open"), this, &SavedSearchesFrame::openSelected);
    m_deleteAction =
        m_popupMenu->addAction(QStringLiteral("Delete"), this, &SavedSearchesFrame::deleteSelected);
    m_renameAction =
        m_popupMenu->addAction(QStringLiteral("Rename..."), this, &SavedSearchesFrame::renameSelected);
    m_refreshAction =
        m_popupMenu->addAction(QStringLiteral("Refresh"), this, &SavedSearchesFrame::refreshSavedList);
    m_popupMenu->setDefaultAction(m_openAction);
    // Open, Delete and Rename are enabled afresh each time the menu is about to show; Refresh is
    // always available.
    connect(m_popupMenu, &QMenu::aboutToShow, this, [this] {
        const bool selected = selectedEntry() != nullptr;
        m_openAction->setEnabled(selected);
        m_deleteAction->setEnabled(selected);
        m_renameAction->setEnabled(selected);
    });

    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popupMenu->popup(m_list->viewport()->mapToGlobal(pos)); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { openSelected(); });
    // itemChanged also fires for changes made in code, which is why captionEdited checks m_filling
    // and the accepted caption.
    connect(m_list, &QListWidget::itemChanged, this, &SavedSearchesFrame::captionEdited);
}

bool SavedSearchesFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openSelected();
            // The key press is consumed here, so the list does not act on Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- properties

void SavedSearchesFrame::setShowHideSavedSearchesMenuItem(QAction* item)
{
    // The previous action's connections to this frame are dropped, so it no longer toggles the
    // frame.
    if (m_showHideItem)
        disconnect(m_showHideItem, nullptr, this, nullptr);
    m_showHideItem = item;
    if (item) {
        connect(item, &QAction::triggered, this, [this] { setFrameVisible(!m_frameVisible); });
        updateMenuItemCaption();
    }
}

void SavedSearchesFrame::setSavedSearchesSplitter(QSplitter* splitter)
{
    m_splitter = splitter;
}

void SavedSearchesFrame::setFrameVisible(bool visible)
{
    m_frameVisible = visible;
    setVisible(visible);
    m_groupBox->setVisible(visible);
    // A splitter that holds the frame hides its handle by itself; one standing beside it goes with it.
    if (m_splitter && m_splitter->indexOf(this) < 0)
        m_splitter->setVisible(visible);
    updateMenuItemCaption();
}

void SavedSearchesFrame::updateMenuItemCaption()
{
    if (m_showHideItem)
        m_showHideItem->setText(m_frameVisible ? QStringLiteral("Hide Saved Sea&rches")
                                               : QStringLiteral("Show Saved Sea&rches"));
}

void SavedSearchesFrame::setConnection(WdSqlDatabase* connection)
{
    m_store->setConnection(connection);
}

WdSqlDatabase* SavedSearchesFrame::connection() const
{
    return m_store->connection();
}

WdMSQuery* SavedSearchesFrame::query() const
{
    return &m_store->query();
}

void SavedSearchesFrame::setProgramName(const QString& name)
{
    m_programName = name;
    // Each change of program or person reloads the list from the store.
    loadSearchList();
}

void SavedSearchesFrame::setPerNo(const QString& perNo)
{
    m_perNo = perNo;
    loadSearchList();
}

void SavedSearchesFrame::setUseWindowsFontsAndColors(bool value)
{
    m_useWindowsFontsAndColors = value;
    applyColours();
}

void SavedSearchesFrame::applyColours()
{
    // The frame's own palette, with black base and white text unless the system colours are asked
    // for.
    QPalette palette = QWidget::palette();
    if (!m_useWindowsFontsAndColors) {
        palette.setColor(QPalette::Base, Qt::black);
        palette.setColor(QPalette::Text, Qt::white);
    }
    m_list->setPalette(palette);
}

void SavedSearchesFrame::setEntryIcon(const QIcon& icon)
{
    m_entryIcon = icon;
    // Blocks itemChanged, so that swapping icons is not passed to captionEdited.
    const QSignalBlocker blocker(m_list);
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setIcon(icon);
}

void SavedSearchesFrame::attachToAccessModule(AccessModule& access)
{
    // A mobile terminal has no employee database to keep searches in: its list stays empty.
    if (access.configuration() && access.configuration()->isMobile())
        return;
    setConnection(access.dbEmpMast());
    const auto followLogin = [this](AccessModule& sender) {
        // The person number of the user who just logged in; setPerNo reloads the list for that
        // user.
        setPerNo(sender.getLoginPerNo(sender.userName()));
    };
    access.addAfterLoginEvent(this, followLogin);
    // A user already logged in is applied now instead of waiting for the next login.
    if (!access.userName().isEmpty())
        followLogin(access);
}

// ---------------------------------------------------------------- the list

QListWidgetItem* SavedSearchesFrame::addEntry(const QString& caption, const SavedSearch& search)
{
    // SavedSearchItem makes the sorted list order names regardless of letter case.
    auto* item = new SavedSearchItem(m_entryIcon, caption);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    item->setData(searchRole, QVariant::fromValue(search));
    // The accepted caption starts equal to the shown one, so the item's first edit is compared
    // against it.
    item->setData(acceptedCaptionRole, caption);
    item->setToolTip(summaryTip(search.summary));
    m_list->addItem(item);
    return item;
}

SavedSearch SavedSearchesFrame::entrySearch(const QListWidgetItem* item)
{
    // A null item gives an empty SavedSearch with an empty key, which deleteSelected uses to mean
    // that nothing was selected.
    return item ? item->data(searchRole).value<SavedSearch>() : SavedSearch{};
}

QListWidgetItem* SavedSearchesFrame::selectedEntry() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // The list allows single selection only, so there is at most one item here.
    return selected.isEmpty() ? nullptr : selected.first();
}

void SavedSearchesFrame::selectRow(int row)
{
    if (row < 0 || row >= m_list->count())
        return;
    m_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    m_list->scrollToItem(m_list->item(row));
}

bool SavedSearchesFrame::captionTaken(const QString& caption, const QListWidgetItem* except) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        // The except item lets a rename skip its own entry: changing "Search 1" to "search 1" is
        // allowed, because no other item holds that name.
        if (item != except && item->text().compare(caption, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString SavedSearchesFrame::nextFreeName() const
{
    // Takes the lowest unused number: with "Search 1" and "search 3" in the list the result is
    // "Search 2". The list is finite, so the loop always ends.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Search ") + QString::number(n);
        if (!captionTaken(name, nullptr))
            return name;
    }
}

void SavedSearchesFrame::fillList()
{
    m_filling = true;
    // The guard clears m_filling even when load throws.
    const auto done = qScopeGuard([this] { m_filling = false; });
    m_list->clear();
    // Without a connection (a mobile terminal, or before one is given) there is nothing to show.
    for (const SavedSearchStore::Entry& entry : m_store->load(m_programName, m_perNo))
        addEntry(entry.name, entry.search);
}

void SavedSearchesFrame::loadSearchList()
{
    // Sorting is switched on again before the reload, so the items are ordered by name.
    m_list->setSortingEnabled(true);
    fillList();
}

void SavedSearchesFrame::refreshSavedList()
{
    // The row number is kept rather than the item, because fillList deletes every item. For
    // example, with row 4 of 5 selected and only 3 rows reloaded, the last row, row 2, is selected
    // instead.
    const int selected = selectedEntry() ? m_list->row(selectedEntry()) : -1;
    fillList();
    if (selected >= 0 && selected < m_list->count())
        selectRow(selected);
    else if (m_list->count() > 0)
        selectRow(m_list->count() - 1);
}

// ---------------------------------------------------------------- commands

void SavedSearchesFrame::saveSearch(const QString& searchState, const QString& searchSummary)
{
    // Reloading first lets nextFreeName check against the names stored now, including those saved
    // elsewhere.
    refreshSavedList();
    const QString name = nextFreeName();
    const SavedSearch search{searchState, searchSummary, newUniqueKey()};
    QListWidgetItem* item = nullptr;
    {
        // Adding the item fires itemChanged; m_filling keeps that from being taken for a rename.
        m_filling = true;
        const auto done = qScopeGuard([this] { m_filling = false; });
        item = addEntry(name, search);
    }
    try {
        m_store->add(name, search);
    } catch (...) {
        // Nothing was stored: the list must not offer the search.
        delete item;
        throw;
    }

    setFrameVisible(true);
    // Lets the frame that was just made visible be laid out before the editor opens over the item.
    QCoreApplication::processEvents();
    m_list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    m_list->scrollToItem(item);
    // When the user accepts the edited name, captionEdited stores the new name.
    m_list->editItem(item);
}

void SavedSearchesFrame::renameSelected()
{
    if (QListWidgetItem* item = selectedEntry()) {
        m_list->scrollToItem(item);
        m_list->editItem(item);
    }
}

void SavedSearchesFrame::captionEdited(QListWidgetItem* item)
{
    if (m_filling || !item)
        return;
    const QString oldCaption = item->data(acceptedCaptionRole).toString();
    const QString newCaption = item->text();
    // An item change that did not alter the caption, such as an editor closed with no change, is
    // not a rename.
    if (newCaption == oldCaption)
        return;

    // The old caption is put back with m_filling set, so restoring it does not come back here as a
    // rename.
    const auto restore = [&] {
        m_filling = true;
        const auto done = qScopeGuard([this] { m_filling = false; });
        item->setText(oldCaption);
    };
    if (captionTaken(newCaption, item)) {
        restore();
        prompter().error(duplicateNameMessage);
        return;
    }
    try {
        // The row is found by the item's key, not by its name.
        m_store->rename(entrySearch(item).uniqueKey, newCaption);
    } catch (const Error& e) {
        // The edit ends inside the list's own event handling, where an error cannot travel further.
        restore();
        prompter().error(e.message());
        return;
    }
    // setData fires itemChanged again; m_filling makes captionEdited ignore that change.
    m_filling = true;
    item->setData(acceptedCaptionRole, newCaption);
    m_filling = false;
    m_list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    // The list re-sorts the renamed item; the timer scrolls it into view once the list has
    // settled.
    m_makeVisibleTimer->start();
}

void SavedSearchesFrame::openSelected()
{
    const QListWidgetItem* item = selectedEntry();
    // Nothing happens without a selection or without a host handler.
    if (item && onOpenSearch)
        onOpenSearch(entrySearch(item).stateStr);
}

void SavedSearchesFrame::deleteSelected()
{
    // The entry the user chose, by its key: after the refresh another entry may stand at its place.
    const QString key = entrySearch(selectedEntry()).uniqueKey;
    refreshSavedList();
    // An empty key means nothing was selected before the refresh.
    if (key.isEmpty())
        return;
    QListWidgetItem* item = nullptr;
    for (int i = 0; i < m_list->count() && !item; ++i)
        if (entrySearch(m_list->item(i)).uniqueKey == key)
            item = m_list->item(i);
    if (!item)
        return; // deleted elsewhere meanwhile; the refresh has taken it from the list
    m_store->remove(key);
    // The row is read before the item is deleted. For example, deleting row 4 of 5 leaves 4 rows,
    // so row 3, the new last row, is selected.
    const int row = m_list->row(item);
    delete item;
    if (m_list->count() > 0)
        selectRow(std::min(row, m_list->count() - 1));
}

} // namespace ek
