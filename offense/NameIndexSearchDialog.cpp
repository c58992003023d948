/*
 * Shows the master name index search as a modal dialog and returns the MNI number the user
 * confirms. choosePerson builds the dialog, calls setUp and runs it, unless a runner has been
 * installed through setRunner, in which case that function answers instead. Typing in any search
 * field restarts one single-shot timer whose timeout calls runSearch, which has the module fill
 * its qryMNISearch. The grid's DataSetModel reads that same query, so each search resets the grid,
 * resizes its columns and refreshes OK. done() turns Enter during a pending search into an
 * immediate search, and otherwise takes the chosen number from the search's current row.
 */
#include "offense/NameIndexSearchDialog.h"

#include "db/DataSetModel.h"
#include "db/UnexpectedError.h"
#include "db/WdMSQuery.h"
#include "offense/NameIndexModule.h"
#include "search/FilterTypes.h"
#include "ui/GridRowLink.h"
#include "ui/ResultGrid.h"
#include "ui/UpperCaseValidator.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ek {

namespace {

// Both the parse of the date-of-birth field in runSearch and the grid's Date of Birth column use
// this pattern, so a date shown in the grid can be typed back in as it stands.
const QString dateFormat = QStringLiteral("MM/dd/yyyy");

// A function-local static, created on first use; an empty std::function means no runner, and
// choosePerson then shows the real dialog.
NameIndexSearchDialog::Runner& installedRunner()
{
    static NameIndexSearchDialog::Runner runner;
    return runner;
}

// Set for the length of one masterNameIndexLink call; a plain bool is enough because re-entry
// comes through the modal event loop on the same thread.
bool linkRunning = false;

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

} // namespace

QString masterNameIndexLink(NameIndexModule& module, const QString& mniNo, const QString& loginName,
                            const QString& moduleName, QWidget* parent)
{
    Q_UNUSED(loginName);
    Q_UNUSED(moduleName);
    // The search is modal, but its event loop still delivers the caller's own events: a second
    // request meanwhile is dropped rather than stacked.
    if (linkRunning)
        return {};
    linkRunning = true;
    // Release clears the flag both on return and when choosePerson throws, so a database error
    // leaves the next call free to run.
    struct Release
    {
        ~Release() { linkRunning = false; }
    } release;
    return NameIndexSearchDialog::choosePerson(module, mniNo.trimmed(), parent);
}

QString NameIndexSearchDialog::choosePerson(NameIndexModule& module, const QString& mniNo, QWidget* parent)
{
    // An installed runner replaces the window entirely: parent is not used and the runner's return
    // value is the result.
    if (installedRunner())
        return installedRunner()(module, mniNo);
    NameIndexSearchDialog dialog(module, parent);
    dialog.setUp(mniNo);
    // Cancel, Escape or closing the window gives empty; acceptance only gets here after done() has
    // set m_chosen.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosenMniNo();
}

void NameIndexSearchDialog::setRunner(Runner runner)
{
    installedRunner() = std::move(runner);
}

NameIndexSearchDialog::NameIndexSearchDialog(NameIndexModule& module, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_module(module)
{
    setObjectName(QStringLiteral("frmMasterNameIndex"));
    setWindowTitle(QStringLiteral("Master Name Index"));

    auto* searchBox = new QGroupBox(QStringLiteral("Search"), this);
    auto* searchLayout = new QGridLayout(searchBox);
    // Adds a caption and its edit in two adjacent cells of the row; the buddy makes the caption's
    // & mnemonic move focus to the edit.
    const auto place = [&](QLineEdit*& edit, const char* name, const QString& label, int maxLength, int row,
                           int column) {
        auto* caption = new QLabel(label, searchBox);
        edit = addSearchEdit(name, label, maxLength);
        caption->setBuddy(edit);
        searchLayout->addWidget(caption, row, column);
        searchLayout->addWidget(edit, row, column + 1);
    };
    place(m_lastName, "edLastName", QStringLiteral("&Last Name"), 20, 0, 0);
    place(m_firstName, "edFirstName", QStringLiteral("&First Name"), 15, 0, 2);
    place(m_birthDate, "edDOB", QStringLiteral("&Date of Birth"), 10, 1, 0);
    place(m_mniNo, "edMniNo", QStringLiteral("&MNI Number"), 15, 1, 2);
    m_birthDate->setPlaceholderText(QStringLiteral("mm/dd/yyyy"));
    // The date field drops the upper-case validator addSearchEdit gave it; its text is checked by
    // runSearch instead.
    m_birthDate->setValidator(nullptr);
    searchLayout->setColumnStretch(1, 2);
    searchLayout->setColumnStretch(3, 1);

    // One timer shared by all four edits: each keystroke restarts it, so a search runs only after
    // searchDelayMs (250 ms) without typing, and a database error from it is reported instead of
    // thrown.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(searchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { guarded([this] { runSearch(); }); });

    buildGrid();

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setWordWrap(true);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_message, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(searchBox);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(760, 460);
    // The query belongs to the module and outlives each dialog, so OK starts from whatever state
    // an earlier search left.
    updateButtons();
}

NameIndexSearchDialog::~NameIndexSearchDialog()
{
    // The grid's model reads the module's search, which outlives the dialog: nothing follows it after.
    m_module.qryMNISearch().disconnect(this);
    // The model is a child of the grid, so this removes both here rather than in the base
    // destructor.
    delete m_grid;
    m_grid = nullptr;
}

QLineEdit* NameIndexSearchDialog::addSearchEdit(const char* objectName, const QString& label, int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(objectName));
    // The accessible name is the label without its mnemonic marker: "&Last Name" becomes "Last
    // Name".
    edit->setAccessibleName(QString(label).remove(QLatin1Char('&')));
    edit->setMaxLength(maxLength);
    edit->setValidator(new UpperCaseValidator(edit));
    // textEdited fires for the user's edits but not for setText, so setUp filling in the MNI
    // number starts no timed search.
    connect(edit, &QLineEdit::textEdited, this, [this] {
        m_searchTimer->start();
        updateButtons();
    });
    return edit;
}

QLineEdit* NameIndexSearchDialog::searchEdit(Field field) const
{
    switch (field) {
    case Field::LastName:
        return m_lastName;
    case Field::FirstName:
        return m_firstName;
    case Field::BirthDate:
        return m_birthDate;
    case Field::MniNo:
        return m_mniNo;
    }
    // Reached only for a value outside the enum.
    return m_lastName;
}

void NameIndexSearchDialog::buildGrid()
{
    WdMSQuery& persons = m_module.qryMNISearch();
    m_grid = new QTableView(this);
    m_model = new DataSetModel(&persons, m_grid);
    const struct
    {
        const char* field;
        const char* title;
    } columns[] = {{"ECSOID", "MNI Number"}, {"LNAME", "Last Name"},     {"FNAME", "First Name"}, {"MNAME", "Middle Name"},
                   {"TITLE", "Title"},       {"DOB", "Date of Birth"}, {"RACE", "Race"},        {"SEX", "Sex"}};
    // The order of this table is the grid's column order, which the width table in the reset
    // handler follows.
    QStringList fields;
    for (const auto& c : columns) {
        fields << QLatin1String(c.field);
        m_model->setTitle(QLatin1String(c.field), QLatin1String(c.title));
    }
    m_model->setColumns(fields);
    // Formats DOB as mm/dd/yyyy without the time part and a null birth date as an empty cell; for
    // every other column the hook returns an empty QVariant.
    m_model->setRoleHook(Qt::DisplayRole, [this](const QModelIndex& index) -> QVariant {
        if (m_model->fieldOfColumn(index.column()) != m_model->dataSet()->fieldIndex(QStringLiteral("DOB")))
            return {};
        const QVariant born = m_model->fieldValue(index.row(), QStringLiteral("DOB"));
        return born.isNull() ? QString() : born.toDateTime().date().toString(dateFormat);
    });
    m_grid->setModel(m_model);
    setUpResultGrid(*m_grid);

    // Moves made through GridRowLink run inside guarded, so a failing move is reported instead of
    // thrown into the event loop.
    new GridRowLink(*m_grid, persons, [](const std::function<void()>& move) { guarded(move); }, this);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const QFontMetrics metrics(m_grid->font());
        const int letter = metrics.averageCharWidth();
        // The columns' sizes in the index; Sex takes what is left.
        const int widths[] = {15, 20, 15, 15, 5, 10, 1};
        for (int column = 0; column < int(std::size(widths)); ++column)
            m_grid->setColumnWidth(column, qMax(letter * widths[column], metrics.horizontalAdvance(
                                                    m_model->headerData(column, Qt::Horizontal).toString()) + 24));
        updateButtons();
    });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Double-click goes through accept() and so through done(), which chooses from the query's
        // current row.
        if (index.isValid())
            accept();
    });
}

void NameIndexSearchDialog::setUp(const QString& mniNo)
{
    const QString number = mniNo.trimmed();
    // Any non-blank number switches to view mode: the fields are disabled, Cancel is hidden and OK
    // accepts even with no rows.
    m_viewOnly = !number.isEmpty();
    for (QLineEdit* edit : {m_lastName, m_firstName, m_birthDate, m_mniNo})
        edit->setEnabled(!m_viewOnly);
    m_cancel->setVisible(!m_viewOnly);
    if (m_viewOnly) {
        m_mniNo->setText(number);
        // searchExact may raise DbError; setUp does not guard it, so the caller of choosePerson
        // receives it.
        m_module.searchExact(number);
        showMessage(m_module.qryMNISearch().isEmpty()
                        ? QStringLiteral("The name index has no person with the MNI number %1.").arg(number)
                        : QString());
        m_grid->setFocus();
    } else {
        // With all fields empty this shows the first page of the index.
        runSearch();
        m_lastName->setFocus();
    }
    updateButtons();
}

void NameIndexSearchDialog::runSearch()
{
    // Stopping the timer first lets a direct call (from setUp or done) cancel a pending timed run,
    // so updateButtons no longer counts it as pending.
    m_searchTimer->stop();
    if (m_viewOnly)
        return;
    NameIndexSearch criteria{m_lastName->text(), m_firstName->text(), m_mniNo->text(), {}};
    const QString born = m_birthDate->text().trimmed();
    WdMSQuery& persons = m_module.qryMNISearch();
    if (!born.isEmpty()) {
        // A date that does not exist, such as 02/30/1990, parses to an invalid QDate and is
        // refused like badly typed text.
        criteria.birthDate = QDate::fromString(born, dateFormat);
        if (!criteria.birthDate.isValid()) {
            // Closing the query empties the grid, so no rows of an earlier search stand beside the
            // message.
            persons.close();
            showMessage(QStringLiteral("Type the date of birth as mm/dd/yyyy."));
            updateButtons();
            return;
        }
    }
    try {
        m_module.search(criteria);
    } catch (const FilterInputError& e) {
        persons.close();
        showMessage(e.message());
        updateButtons();
        return;
    }
    // No rows is checked before a cut page; the cut message shows the page size, e.g. "The first
    // 200 persons are shown".
    if (persons.isEmpty())
        showMessage(QStringLiteral("No person matches the search."));
    else if (m_module.searchWasCut())
        showMessage(QStringLiteral("The first %1 persons are shown: type more to narrow the search.")
                        .arg(NameIndexModule::searchPageSize));
    else
        showMessage(QString());
    updateButtons();
}

void NameIndexSearchDialog::showMessage(const QString& text)
{
    m_message->setText(text);
}

void NameIndexSearchDialog::updateButtons()
{
    const WdMSQuery& persons = m_module.qryMNISearch();
    // While a search waits for the typing to pause, Enter runs it at once (see done()).
    m_ok->setEnabled(m_viewOnly || m_searchTimer->isActive() || (persons.isActive() && persons.recordCount() > 0));
}

void NameIndexSearchDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        // Enter pressed before the search caught up with the typing shows the new rows first: nobody
        // is chosen from rows the user has not seen.
        if (m_searchTimer->isActive()) {
            guarded([this] { runSearch(); });
            return;
        }
        // searchPerson gives empty values without a current row, so an empty m_chosen means there
        // was nobody to choose.
        m_chosen = m_module.searchPerson().mniNo;
        // Enter on an empty list chooses nobody.
        if (!m_viewOnly && m_chosen.isEmpty())
            return;
    } else {
        // Clears a number left from an earlier acceptance so chosenMniNo reads empty after a
        // cancel.
        m_chosen.clear();
    }
    // In view mode the dialog closes accepted even when the number matched nobody, and chosenMniNo
    // is then empty.
    ThemeForm<QDialog>::done(result);
}

} // namespace ek
