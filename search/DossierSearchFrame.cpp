/*
 * Builds a search panel: tabbed search pages plus a hidden Advanced tab with a read-only summary,
 * and a side panel with the count and Search, Save Search and Clear buttons driven by F8, F9 and
 * F10 actions. A search reads the controls into the filter list, applies it, writes the controls
 * back, clears the modified flags and shows the row count. Filter input errors are caught in one
 * place, counted and shown through the prompter. A saved search is a page digit, an advanced flag
 * and the list's state string. Opening one clears the form, restores the page and mode, applies
 * the state and searches.
 */
#include "search/DossierSearchFrame.h"

#include "db/BusyCursor.h"
#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "search/FilterControls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ek {
namespace {

// Only plain filters take part in the resets here.
const FilterTypes kFilters{FilterType::Filter};

QAction* makeAction(DossierSearchFrame* frame, const QString& text, Qt::Key key,
                    void (DossierSearchFrame::*slot)())
{
    auto* action = new QAction(text, frame);
    action->setShortcut(QKeySequence(key));
    // The keys work wherever the focus is inside the frame, not only on the frame itself.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding the action to the frame is what makes its shortcut work within the frame's widgets.
    frame->addAction(action);
    QObject::connect(action, &QAction::triggered, frame, slot);
    return action;
}

QPushButton* buttonFor(QAction* action, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setFocusPolicy(Qt::StrongFocus);
    // Clicking the button triggers the action, and the button follows the action's enabled state.
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    return button;
}

} // namespace

DossierSearchFrame::DossierSearchFrame(QWidget* parent)
    : QWidget(parent), m_controls(std::make_unique<FilterControls>())
{
    buildLayout();
    // The page was created as a child of the frame. It is detached and added as the last tab, then
    // hidden until advanced search is on.
    m_advancedPage->setParent(nullptr);
    m_pages->addTab(m_advancedPage, tr("Advanced (&9)"));
    m_pages->setTabVisible(advancedPageIndex(), false);
    // Page changes made quietly skip the tab-change steps.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_changingPageQuietly)
            tabChanged(index);
    });
    connect(m_advancedCheckBox, &QCheckBox::clicked, this,
            [this](bool checked) { setAdvancedSearchEnabled(checked); });
    // Enter runs the search while the focus is inside the frame.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus leaving the frame clears the default, so Enter elsewhere does not search.
        m_searchButton->setDefault(now && isAncestorOf(now));
    });
}

DossierSearchFrame::~DossierSearchFrame()
{
    // The fields go while the filters they report to still exist: closing a drop-down or losing
    // the focus on the way out reads the controls.
    disconnect(m_focusConnection);
    delete m_pages;
}

void DossierSearchFrame::buildLayout()
{
    m_pages = new QTabWidget(this);
    m_advancedPage = new QWidget(this);
    auto* advancedLayout = new QVBoxLayout(m_advancedPage);
    m_summaryMemo = new QPlainTextEdit(m_advancedPage);
    m_summaryMemo->setReadOnly(true);
    // A fixed-pitch font and no wrapping keep each summary line on one row at its own width.
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    m_summaryMemo->setFont(courier);
    m_summaryMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_summaryMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    advancedLayout->addWidget(m_summaryMemo);

    m_searchAction = makeAction(this, tr("&Search"), Qt::Key_F8, &DossierSearchFrame::search);
    m_saveSearchAction = makeAction(this, tr("Save Sea&rch"), Qt::Key_F9, &DossierSearchFrame::saveSearch);
    m_clearAction = makeAction(this, tr("&Clear"), Qt::Key_F10, &DossierSearchFrame::clearAll);

    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 0, 0, 0);
    m_advancedCheckBox = new QCheckBox(tr("Adv Search"), panel);
    m_advancedCheckBox->setToolTip(tr("Advanced Search"));
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(tr("Count:"), panel));
    m_countLabel = new QLabel(QStringLiteral("0"), panel);
    m_countLabel->setObjectName(QStringLiteral("lblCount"));
    countRow->addWidget(m_countLabel, 1);
    m_searchButton = buttonFor(m_searchAction, tr("Search (F8)"), panel);
    m_saveSearchButton = buttonFor(m_saveSearchAction, tr("Save Search (F9)"), panel);
    m_clearButton = buttonFor(m_clearAction, tr("Clear (F10)"), panel);
    panelLayout->addWidget(m_advancedCheckBox);
    panelLayout->addLayout(countRow);
    panelLayout->addWidget(m_searchButton);
    panelLayout->addWidget(m_saveSearchButton);
    panelLayout->addWidget(m_clearButton);
    panelLayout->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages, 1);
    layout->addWidget(panel);
}

FilterList& DossierSearchFrame::filterList()
{
    return m_filterList;
}

WdMSQuery* DossierSearchFrame::dataSet() const
{
    return m_filterList.dataSet();
}

void DossierSearchFrame::setList(SearchableList* list)
{
    m_filterList.target = list;
}

QString DossierSearchFrame::searchSummary() const
{
    return m_searchSummary;
}

bool DossierSearchFrame::advancedSearchEnabled() const
{
    return m_advancedSearchEnabled;
}

QTabWidget* DossierSearchFrame::pages() const
{
    return m_pages;
}

QLabel* DossierSearchFrame::countLabel() const
{
    return m_countLabel;
}

QAction* DossierSearchFrame::searchAction() const
{
    return m_searchAction;
}

QAction* DossierSearchFrame::saveSearchAction() const
{
    return m_saveSearchAction;
}

QAction* DossierSearchFrame::clearAction() const
{
    return m_clearAction;
}

QCheckBox* DossierSearchFrame::advancedSearchCheckBox() const
{
    return m_advancedCheckBox;
}

QPushButton* DossierSearchFrame::searchButton() const
{
    return m_searchButton;
}

QPlainTextEdit* DossierSearchFrame::summaryMemo() const
{
    return m_summaryMemo;
}

int DossierSearchFrame::advancedPageIndex() const
{
    return m_pages->indexOf(m_advancedPage);
}

FilterControls& DossierSearchFrame::controls() const
{
    return *m_controls;
}

int DossierSearchFrame::addSearchPage(QWidget* page, const QString& caption)
{
    // The previous flag is restored afterwards, so a quiet change nested in another keeps the
    // outer one in force.
    const bool quiet = m_changingPageQuietly;
    m_changingPageQuietly = true;
    // Pages go in before the Advanced tab, which therefore stays last.
    const int at = m_pages->insertTab(advancedPageIndex(), page, caption);
    // The hidden Advanced tab was the only one and so the current one: the first page takes over.
    if (m_pages->currentWidget() == m_advancedPage)
        m_pages->setCurrentIndex(at);
    m_changingPageQuietly = quiet;
    return at;
}

void DossierSearchFrame::setCurrentPageQuietly(int index)
{
    const bool quiet = m_changingPageQuietly;
    m_changingPageQuietly = true;
    m_pages->setCurrentIndex(index);
    m_changingPageQuietly = quiet;
}

void DossierSearchFrame::selectPage(int index)
{
    m_pages->setCurrentIndex(index);
}

bool DossierSearchFrame::reportingInputErrors(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const FilterInputError& e) {
        // Counted so that search() can tell that leaving a field already refused its input.
        ++m_inputRefusals;
        prompter().error(e.message());
        return false;
    }
}

void DossierSearchFrame::prepareSearch() {}

void DossierSearchFrame::doSearchComplete()
{
    if (onSearchComplete)
        onSearchComplete();
}

void DossierSearchFrame::applySearch()
{
    const bool read = reportingInputErrors([this] { m_filterList.updateAllFromControls(); });
    if (!read)
        return;
    if (m_advancedSearchEnabled) {
        m_pages->setTabVisible(advancedPageIndex(), true);
        refreshSummary();
        // Lets the Advanced tab and summary paint before the search blocks.
        QCoreApplication::processEvents();
    }
    {
        // The busy cursor lasts only for the query and the display updates; onSearchComplete runs
        // after the cursor is restored.
        BusyCursor busy;
        // When the filter cannot be applied, the error is shown and the controls, modified flags
        // and count keep their state.
        if (!reportingInputErrors([this] { m_filterList.applyFilter(); }))
            return;
        m_filterList.updateAllControls();
        // Clearing modified records the current values as each filter's undo point.
        m_filterList.setModified(false);
        m_countLabel->clear();
        updateResultCountDisplay(true);
    }
    doSearchComplete();
}

void DossierSearchFrame::search()
{
    // Taken before the focus moves, since the focus-out below may report a refusal.
    const int refusalsBefore = m_inputRefusals;
    // The field being left finishes its own work (normalising a number, looking up a typed
    // location) before the search reads it.
    m_searchButton->setFocus(Qt::OtherFocusReason);
    if (QWidget* focused = QApplication::focusWidget();
        focused && focused != m_searchButton && isAncestorOf(focused)) {
        // If the focus did not reach the Search button, the field inside the frame that still
        // holds it is sent a focus-out, so that it finishes its work.
        QFocusEvent leave(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(focused, &leave);
    }
    // Lets queued work from leaving the field run before the count is compared.
    QCoreApplication::processEvents();
    // Leaving the field already refused what the form holds (a date that is no date) and said so;
    // the search would refuse it again with the same message.
    if (m_inputRefusals != refusalsBefore)
        return;
    prepareSearch();
    applySearch();
}

void DossierSearchFrame::clearSearchResults()
{
    m_filterList.openEmptyDataSet();
    updateResultCountDisplay(false);
}

void DossierSearchFrame::updateResultCountDisplay(bool showWarning)
{
    const WdMSQuery* rowsShown = m_filterList.dataSet();
    // With no data set, or a closed one, the count shows 0.
    const int rows = rowsShown && rowsShown->isActive() ? rowsShown->recordCount() : 0;
    m_countLabel->setText(QString::number(rows));
    QPalette palette = m_countLabel->palette();
    const int limit = m_filterList.resultsLimit;
    // Reaching the limit counts as limited. With a limit of 500 and 500 rows, the count turns red,
    // and after a search the warning is shown.
    const bool limited = limit > 0 && rows >= limit;
    palette.setColor(QPalette::WindowText,
                     limited ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
    m_countLabel->setPalette(palette);
    if (limited && showWarning)
        prompter().warning(QStringLiteral("Requested search was limited to the first ") +
                           QString::number(limit) + QStringLiteral(" matches.") + QStringLiteral("\r\n\t") +
                           QStringLiteral("     Please be more specific."));
}

void DossierSearchFrame::tabChanged(int index)
{
    reportingInputErrors([this, index] { runTabChangeSteps(index); });
}

void DossierSearchFrame::runTabChangeSteps(int index)
{
    // A value that cannot be read is dropped with the tab being left, as everything else on it.
    try {
        m_filterList.updateAllFromControls();
    } catch (const FilterInputError&) {
        // In advanced mode the values of all tabs are kept, so an unreadable one is raised and
        // reported rather than dropped.
        if (m_advancedSearchEnabled)
            throw;
    }
    // Without advanced search only the new tab's filters count: all filters are disabled and
    // reset, and the enabled boxes go back to their defaults.
    if (!m_advancedSearchEnabled) {
        m_filterList.setEnabled(false);
        m_controls->setAllEnabledCheckBoxesToDefault(true);
        m_filterList.resetAllValues(kFilters);
    }
    // A tab with no enabled filter gets its group's default enabled states.
    if (!m_filterList.getGroupsEnabled({index}))
        m_filterList.setGroupsEnabledToDefault({index});
    m_filterList.updateAllControls();
    if (index == advancedPageIndex())
        refreshSummary();
    focusFirstSearchField();
}

void DossierSearchFrame::setAdvancedSearchEnabled(bool value)
{
    m_advancedSearchEnabled = value;
    // Keeps the box in step when the mode is set in code, as setSearchString does.
    FilterControls::setCheckedQuietly(m_advancedCheckBox, value);
    if (!value) {
        // Leaving advanced mode drops every value entered.
        m_filterList.resetAllValues(kFilters);
        m_filterList.updateAllControls();
    }
    m_pages->setTabVisible(advancedPageIndex(), value);
    refreshSummary();
}

void DossierSearchFrame::refreshSummary()
{
    const QString summary = m_filterList.summary();
    m_summaryMemo->setPlainText(summary);
    m_summaryMemo->setToolTip(summary);
}

void DossierSearchFrame::clearAll()
{
    m_filterList.resetAllValues(kFilters);
    m_controls->setAllEnabledCheckBoxesToDefault(true);
    // The tab index is used as the group index, so each page's filters go back to their default
    // enabled states.
    for (int i = 0; i < m_pages->count(); ++i)
        m_filterList.setGroupsEnabledToDefault({i});
    m_filterList.updateAllControls();
    refreshSummary();
    focusFirstSearchField();
}

void DossierSearchFrame::focusFirstSearchField()
{
    QWidget* page = m_pages->currentWidget();
    if (!page)
        return;
    // The first field in tab order on the page that can take the focus.
    QWidget* w = page->nextInFocusChain();
    // Walks the focus chain from the page and stops on leaving it, so the focus never goes to a
    // field on another page.
    while (w && w != page && page->isAncestorOf(w)) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        w = w->nextInFocusChain();
    }
}

QString DossierSearchFrame::summaryHeading() const
{
    QString caption = m_pages->tabText(m_pages->currentIndex());
    caption.remove(QLatin1Char('&'));
    // For example, "Advanced (&9)" loses its "&" to become "Advanced (9)", then loses " (9)",
    // which gives the heading "ADVANCED SEARCH".
    caption.chop(4);
    return caption.toUpper() + QStringLiteral(" SEARCH");
}

QString DossierSearchFrame::searchString()
{
    prepareSearch();
    m_filterList.updateAllFromControls();
    // The state is the page index as one digit, then "1" or "0" for advanced mode, then the list's
    // state. For example, page 2 with advanced off gives "20" followed by the entries.
    const QString state = QString::number(m_pages->currentIndex()) + (m_advancedSearchEnabled ? u'1' : u'0') +
                          m_filterList.stateStr();
    const QString listSummary = m_filterList.summary();
    int longest = 0;
    for (const QString& line : listSummary.split(QStringLiteral("\r\n")))
        longest = std::max(longest, int(line.size()));
    // The heading is underlined with "=" as long as the longest summary line.
    m_searchSummary = summaryHeading() + QStringLiteral("\r\n") + QString(longest, u'=') +
                      QStringLiteral("\r\n") + listSummary;
    return state;
}

void DossierSearchFrame::saveSearch()
{
    QString state;
    if (!reportingInputErrors([this, &state] { state = searchString(); }))
        return;
    // Shown after the fields were read, so that the summary holds what is being saved.
    if (m_advancedSearchEnabled) {
        m_pages->setTabVisible(advancedPageIndex(), true);
        refreshSummary();
    }
    if (onSaveSearch)
        onSaveSearch(state, m_searchSummary);
}

void DossierSearchFrame::setSearchString(const QString& value)
{
    // digitValue gives -1 for a non-digit, which the check below refuses.
    const int page = value.isEmpty() ? -1 : value[0].digitValue();
    const bool wellFormed =
        value.size() >= 2 && page >= 0 && page < m_pages->count() && (value[1] == u'0' || value[1] == u'1');
    if (!wellFormed)
        throw FilterInputError(tr("The saved search cannot be opened: it was not saved by this search."));
    clearAll();
    const bool advanced = value[1] == u'1';
    // The Advanced tab can be the saved page only when advanced mode was saved too.
    if (page == advancedPageIndex() && !advanced)
        throw FilterInputError(tr("The saved search cannot be opened: it was not saved by this search."));
    setAdvancedSearchEnabled(advanced);
    // The page is changed quietly and the tab steps run directly, so they run once, in the mode
    // just set, before the state is applied.
    setCurrentPageQuietly(page);
    runTabChangeSteps(page);
    m_controls->setAllEnabledCheckBoxesToDefault(false);
    // setStateStr resets the values again and then applies each entry.
    const QStringList problems = m_filterList.setStateStr(value);
    m_filterList.updateAllControls();
    refreshSummary();
    // What could not be applied is said once; the search runs with the rest, as the user sees it.
    if (!problems.isEmpty())
        prompter().warning(tr("Parts of the saved search could not be applied:") + QStringLiteral("\n") +
                           problems.join(QLatin1Char('\n')));
    QCoreApplication::processEvents();
    applySearch();
}

void DossierSearchFrame::keyPressEvent(QKeyEvent* event)
{
    // Plain Enter anywhere in the frame triggers Search; with a modifier the key is handled as
    // usual.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        event->accept();
        m_searchAction->trigger();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ek
