/*
 * Shows a modal employee lookup over an EmployeeList and hands back the chosen Employee, or an
 * empty one when the user removes the current assignment. lookUpEmployee builds the dialog and
 * calls setUp, which opens the list and decides whether a removal row and a Remove button appear,
 * then copies the person out after acceptance. Typing locates the first employee whose column
 * starts with the text, after sorting the grid by that column, and completes the field with the
 * rest of the match. The event filter ties the grid and the edits together: arrows move the list
 * from any field, typing in the grid starts a search on the sort column, and focus on Personnel
 * Number fills or clears its report-number prefix. done() decides between removal, choice and
 * staying open.
 */
#include "offense/SearchEmpMastDialog.h"

#include "config/MastCfgModule.h"
#include "db/DataSetModel.h"
#include "db/Prompter.h"
#include "db/UnexpectedError.h"
#include "db/WdMSQuery.h"
#include "offense/EmployeeList.h"
#include "search/EvpSearchFrame.h"
#include "search/GridSorter.h"
#include "ui/GridRowLink.h"
#include "ui/ResultGrid.h"
#include "ui/UpperCaseValidator.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ek {

namespace {

// The report-number kind passed to EvpSearchFrame when Personnel Number gains or loses focus.
const QString perNoKind = QStringLiteral("PER");

// Window events cannot carry an exception through Qt's event loop: a failure there reaches the user
// as any unexpected error does.
template <class Action> void guarded(Action&& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        reportUnexpectedError(e);
    }
}

// Keys that leave a search field or close the dialog rather than edit the search.
bool isNavigationKey(const QKeyEvent& key)
{
    // Tab, Backtab, Enter, Return and Escape count, and so does any other key held with Ctrl or
    // Alt, such as Ctrl+C.
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
    }
}

bool isTypedCharacter(const QKeyEvent& key)
{
    // Backspace fails here, since its text is a control character, so it keeps its usual meaning
    // on the grid.
    return !isNavigationKey(key) && !key.text().isEmpty() && key.text().at(0).isPrint();
}

} // namespace

bool SearchEmpMastDialog::lookUpEmployee(Employee& employee, const QString& role, WdSqlDatabase* connection, QChar key,
                                         SearchField field, const QString& removalPrevention, QWidget* parent)
{
    // Without a connection the user is told and false is returned, as for a cancel; the employee
    // is left as it was.
    if (!connection) {
        prompter().error(QStringLiteral("The employee list cannot be shown: there is no connection to the employee database."));
        return false;
    }
    SearchEmpMastDialog dialog(*connection, parent);
    // The employee's current personnel number decides whether removal is offered.
    dialog.setUp(employee.perNo, role, key, field, removalPrevention);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // After a removal this is an empty Employee; otherwise it is the row chosen.
    employee = dialog.person();
    return true;
}

SearchEmpMastDialog::SearchEmpMastDialog(WdSqlDatabase& connection, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_list(std::make_unique<EmployeeList>(connection))
{
    setObjectName(QStringLiteral("frmSearchEmpMast"));
    // Until setUp gives the role, the title uses the description of an empty role.
    setWindowTitle(EmployeeList::roleDescription({}) + QStringLiteral(" Lookup"));

    auto* searchBox = new QGroupBox(QStringLiteral("Search"), this);
    auto* searchLayout = new QGridLayout(searchBox);
    const auto place = [&](SearchField field, const QString& label, int row, int column) {
        auto* caption = new QLabel(label, searchBox);
        QLineEdit* edit = addSearchEdit(field, label);
        caption->setBuddy(edit);
        searchLayout->addWidget(caption, row, column);
        searchLayout->addWidget(edit, row, column + 1);
    };
    place(SearchField::CallNo, QStringLiteral("&Call No"), 0, 0);
    place(SearchField::Name, QStringLiteral("&Name"), 0, 2);
    place(SearchField::PerNo, QStringLiteral("&Personnel Number"), 1, 0);
    place(SearchField::Unit, QStringLiteral("&Unit"), 1, 2);
    searchLayout->setColumnStretch(1, 1);
    searchLayout->setColumnStretch(3, 2);

    buildGrid();

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_remove = new QPushButton(QStringLiteral("&Remove"), this);
    // Not auto-default, so Enter in a search field presses OK rather than Remove.
    m_remove->setAutoDefault(false);
    m_remove->hide();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // Marks this acceptance as a removal even when the removal row is not current; done()
        // resets it.
        m_deletePerson = true;
        accept();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_remove);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(searchBox);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(600, 440);
    updateButtons();
}

SearchEmpMastDialog::~SearchEmpMastDialog()
{
    // The grid's model reads the list: the list goes after the widgets.
    delete m_grid;
    m_grid = nullptr;
}

QLineEdit* SearchEmpMastDialog::addSearchEdit(SearchField field, const QString& label)
{
    auto* edit = new QLineEdit(this);
    // Each edit is named after its field's column, "ed" followed by the column name.
    edit->setObjectName(QStringLiteral("ed") + EmployeeList::column(field));
    edit->setAccessibleName(QString(label).remove(QLatin1Char('&')));
    edit->setValidator(new UpperCaseValidator(edit));
    // The dialog sees each edit's key and focus events in eventFilter before the edit does.
    edit->installEventFilter(this);
    m_edits.insert(field, edit);
    // eventFilter sets m_erasing on the key press before the edit changes its text, so Backspace
    // and Delete still locate a row but leave the field uncompleted.
    connect(edit, &QLineEdit::textEdited, this, [this, field] { guarded([&] { search(field, !m_erasing); }); });
    return edit;
}

void SearchEmpMastDialog::buildGrid()
{
    m_grid = new QTableView(this);
    m_model = new DataSetModel(&m_list->dataSet(), m_grid);
    const struct
    {
        SearchField field;
        const char* title;
    } columns[] = {{SearchField::Name, "Name"},
                   {SearchField::CallNo, "Call No"},
                   {SearchField::PerNo, "Personnel Number"},
                   {SearchField::Unit, "Unit"}};
    QStringList fields;
    for (const auto& c : columns) {
        fields << EmployeeList::column(c.field);
        m_model->setTitle(EmployeeList::column(c.field), QLatin1String(c.title));
    }
    m_model->setColumns(fields);
    m_grid->setModel(m_model);
    setUpResultGrid(*m_grid);
    // The selection stays visible while the user types into a search field.
    QPalette pal = m_grid->palette();
    // Copying the active highlight colours into the inactive group keeps the current row marked
    // while focus is in an edit.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    m_grid->setPalette(pal);
    // The grid's keys go through eventFilter too, so a character typed on it starts a search.
    m_grid->installEventFilter(this);

    new GridRowLink(*m_grid, m_list->dataSet(), [](const std::function<void()>& move) { guarded(move); }, this);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const QFontMetrics metrics(m_grid->font());
        // The name column takes its longest name, the removal row's included.
        m_grid->resizeColumnToContents(0);
        // At least 20 widths of 'X', e.g. 160 px when 'X' is 8 px wide.
        m_grid->setColumnWidth(0, qMax(m_grid->columnWidth(0), metrics.horizontalAdvance(QLatin1Char('X')) * 20));
        m_grid->setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("Call No")) + 24);
        m_grid->setColumnWidth(2, metrics.horizontalAdvance(QStringLiteral("Personnel Number")) + 24);
        updateButtons();
    });
    connect(&m_list->dataSet(), &DataSet::scrolled, this, [this] {
        // Moving through the grid itself starts every search afresh.
        if (m_grid->hasFocus())
            clearSearches();
    });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            accept();
    });

    m_sorter = new GridSorter(m_grid, &m_list->sortable(), this);
    m_sorter->setAltSortDefs(EmployeeList::altSortDefs());
    m_sorter->afterSort = [this](GridSorter&) {
        // After the user sorts by a header, focus moves to that column's edit so typing searches
        // it; sortField gives Name for any other sort, so an edit is found.
        if (QLineEdit* edit = m_edits.value(sortField()))
            edit->setFocus();
    };
}

void SearchEmpMastDialog::setUp(const QString& perNo, const QString& role, QChar key, SearchField field,
                                const QString& removalPrevention)
{
    m_description = EmployeeList::roleDescription(role);
    setWindowTitle(m_description + QStringLiteral(" Lookup"));
    m_remove->setToolTip(QStringLiteral("Remove ") + m_description);
    m_key = key;
    m_searchField = field;
    m_removalPrevention = removalPrevention;
    m_perNo = perNo.trimmed();
    m_deletePerson = false;
    // A blank personnel number means no one is assigned: no removal row and no Remove button.
    const bool assigned = !m_perNo.isEmpty();
    m_list->setRemovalRow(assigned ? m_description : QString());
    m_remove->setVisible(assigned);
    // open() is not guarded here, so an error from it reaches lookUpEmployee's caller.
    m_list->open();
    updateButtons();
}

SearchField SearchEmpMastDialog::sortField() const
{
    // The sorter's column name is compared without case; a sort column that is none of the four
    // counts as Name.
    for (SearchField field : {SearchField::Name, SearchField::CallNo, SearchField::PerNo, SearchField::Unit})
        if (m_sorter->sortFieldName().compare(EmployeeList::column(field), Qt::CaseInsensitive) == 0)
            return field;
    return SearchField::Name;
}

void SearchEmpMastDialog::showEvent(QShowEvent* event)
{
    ThemeForm<QDialog>::showEvent(event);
    // The first show sets the sort and position; later show events change nothing.
    if (m_shown)
        return;
    m_shown = true;
    guarded([this] {
        // Sorted by name first; then the key that opened the dialog starts a search in its field,
        // or, with no key, the list goes to the assigned person.
        m_sorter->setSortOrder(EmployeeList::column(SearchField::Name), false);
        if (!m_key.isNull())
            startSearch(m_searchField, QString(m_key));
        else
            m_list->locatePerNo(m_perNo);
    });
}

void SearchEmpMastDialog::activate(SearchField field)
{
    QLineEdit* edit = m_edits.value(field);
    // Re-sorts only when the sort column differs; the other fields are cleared because their text
    // does not apply under this column's sort.
    if (m_sorter->sortFieldName().compare(EmployeeList::column(field), Qt::CaseInsensitive) != 0)
        m_sorter->setSortOrder(EmployeeList::column(field), false);
    clearSearches(edit);
    edit->setFocus();
}

void SearchEmpMastDialog::startSearch(SearchField field, const QString& typed)
{
    activate(field);
    QLineEdit* edit = m_edits.value(field);
    edit->setText(typed.toUpper());
    edit->setCursorPosition(int(edit->text().size()));
    // setText does not fire textEdited, so the search is run here, with completion.
    search(field, true);
}

void SearchEmpMastDialog::search(SearchField field, bool showMatch)
{
    QLineEdit* edit = m_edits.value(field);
    const QString typed = edit->text();
    // Nothing more happens for an empty field or when no row matches; with showMatch false the row
    // is located but the text stays as typed.
    if (typed.isEmpty() || !m_list->locate(field, typed) || !showMatch)
        return;
    const QString match = m_list->dataSet().text(EmployeeList::column(field)).toUpper();
    // Completes only when the match is longer and starts with the text: typed SMI with match SMITH
    // continues, typed SMITH with match SMITH stops.
    if (match.size() <= typed.size() || !match.startsWith(typed, Qt::CaseInsensitive))
        return;
    // The rest of the match is selected, so that the next key typed replaces it.
    edit->setText(match);
    // The negative length selects backwards from the end: for SMI and SMITH, start 5 and length -2
    // select "TH" and leave the cursor after "SMI".
    edit->setSelection(int(match.size()), int(typed.size() - match.size()));
}

void SearchEmpMastDialog::clearSearches(QLineEdit* except)
{
    for (QLineEdit* edit : std::as_const(m_edits))
        if (edit != except)
            edit->clear();
}

void SearchEmpMastDialog::updateButtons()
{
    const WdMSQuery& employees = m_list->dataSet();
    // OK needs an open list with at least one row.
    m_ok->setEnabled(employees.isActive() && employees.recordCount() > 0);
}

QString SearchEmpMastDialog::agencyAbbrev() const
{
    // An injected provider comes first; otherwise the agency's ABBREV from the configuration
    // module, or its unknown value when there is no module.
    if (m_agencyAbbrev)
        return m_agencyAbbrev();
    MastCfgModule* config = dtmMastCfg();
    return config ? config->getAgencyInfo(QStringLiteral("ABBREV")) : MastCfgModule::unknownAgencyValue;
}

bool SearchEmpMastDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Plain Up and Down in any watched widget, the grid included, step the list and are
        // consumed, so an edit keeps focus while the current row moves.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
            guarded([&] {
                WdMSQuery& employees = m_list->dataSet();
                if (employees.isActive())
                    key->key() == Qt::Key_Up ? employees.prior() : employees.next();
            });
            return true;
        }
        if (watched == m_grid) {
            // Other keys on the grid keep their usual meaning.
            if (!isTypedCharacter(*key))
                return false;
            // A character typed on the grid moves to the sort column's edit and becomes its text,
            // e.g. J on a name-sorted grid searches names for J.
            guarded([&] { startSearch(sortField(), key->text()); });
            return true;
        }
        // For a watched widget that is not an edit the lookup falls back to Name, whose edit then
        // differs from watched, so the event passes on.
        const SearchField field = m_edits.key(qobject_cast<QLineEdit*>(watched), SearchField::Name);
        QLineEdit* edit = m_edits.value(field);
        if (edit != watched || isNavigationKey(*key))
            return false;
        // Erasing shows no match: the completed rest would come back at once.
        m_erasing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        // Before the edit takes the key: typing in a field other than the sort column re-sorts by
        // it and clears the others, and so does typing into an empty field, starting a fresh
        // search.
        guarded([&] {
            if (sortField() != field || edit->text().isEmpty())
                activate(field);
        });
        // Returning false lets the edit take the key, after which textEdited runs the search.
        return false;
    }
    if (watched == m_edits.value(SearchField::PerNo)) {
        auto* edit = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::FocusIn) {
            EvpSearchFrame::prefillReportNumber(edit, perNoKind, agencyAbbrev());
        } else if (event->type() == QEvent::FocusOut) {
            const QString before = edit->text();
            EvpSearchFrame::clearEmptyReportNumber(edit);
            // Searches again, without completion, only when clearing the prefix changed the text.
            if (edit->text() != before)
                guarded([&] { search(SearchField::PerNo, false); });
        }
    }
    return ThemeForm<QDialog>::eventFilter(watched, event);
}

void SearchEmpMastDialog::done(int result)
{
    if (result != QDialog::Accepted) {
        ThemeForm<QDialog>::done(result);
        return;
    }
    // The removal row being current and the Remove button both mean removal; a prevention text
    // refuses it with a warning, and any answer but Yes keeps the dialog open.
    if (m_list->isRemovalRowCurrent() || m_deletePerson) {
        // Cleared at once, so a later Enter after a refused removal is read as an ordinary choice.
        m_deletePerson = false;
        if (!m_removalPrevention.isEmpty()) {
            prompter().warning(m_removalPrevention);
            return;
        }
        if (prompter().confirm(QStringLiteral("Remove ") + m_description + QStringLiteral("?")) != PromptAnswer::Yes)
            return;
        m_person = {};
    } else {
        // Enter on an empty list chooses nobody.
        if (m_list->dataSet().currentRow() < 0)
            return;
        // The current row becomes the result, copied out by lookUpEmployee after exec() returns.
        m_person = m_list->current();
    }
    ThemeForm<QDialog>::done(result);
}

} // namespace ek
