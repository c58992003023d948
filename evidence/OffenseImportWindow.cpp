/*
 * A modal dialog that drives an OffenseImport through widgets: a search box of offense numbers,
 * read-only offense details, and two check grids over the module's qryOffPrp and qryOffPer lists.
 * The first show fills the search box and queues a load of the number handed in; Get Details or
 * Return loads through m_import, and any edit of the number closes what was loaded. Ticks go to
 * the module's toggle operations, and Finish passes the current qryViewEvp item to
 * m_import.finish. Every ending of the dialog passes through done, which closes the lists, and
 * each Error raised is shown through prompter() and never leaves the window.
 */
#include "evidence/OffenseImportWindow.h"

#include "access/AccessModule.h"
#include "db/DataSetModel.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "ui/ProgramAbout.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ek {

namespace {

// The tick flag of both lists: each grid shows it as the check box of column 0, and toggleText
// reads it to word the menu entry.
const QString checkedField = QStringLiteral("Checked");

// filters, filterTitles, m_filters, the button group ids and the View menu entries all share one
// index, so button id 2 applies Found; index 0, All, is the default.
constexpr OffensePropertyFilter filters[] = {OffensePropertyFilter::All, OffensePropertyFilter::Evidence,
                                             OffensePropertyFilter::Found, OffensePropertyFilter::Seized};
const char* const filterTitles[] = {"All Property", "Evidence", "Found Property", "Seized Property"};

// The test captures the module by reference and reads perNo() on each call, so a number changed
// after the window opened is still used. Without a program AccessModule it answers an empty test,
// and OffenseImport then asks the server function.
OffenseImport::AccessTest programAccessTest(EvidenceModule& module)
{
    AccessModule* access = AccessModule::programInstance();
    if (!access)
        return {};
    return [access, &module](const QString& offenseNo) { return access->hasOffenseAccess(offenseNo, module.perNo()); };
}

// Returns the EVPNO of the record view's current row, or an empty string when that query is closed
// or has no current row; finish passes the value on unchanged.
QString currentItem(EvidenceModule& module)
{
    WdMSQuery& item = module.qryViewEvp();
    if (!item.isActive() || item.currentRow() < 0)
        return {};
    return item.text(QStringLiteral("EVPNO"));
}

} // namespace

// A caller's access test takes the place of the program one. The initial number is trimmed here,
// but offense numbers are only read when the window is first shown.
OffenseImportWindow::OffenseImportWindow(EvidenceModule& module, const QString& offenseNo, QWidget* parent,
                                         OffenseImport::AccessTest accessTest)
    : QDialog(parent), m_module(module), m_import(module, accessTest ? std::move(accessTest) : programAccessTest(module)),
      m_initialNumber(offenseNo.trimmed())
{
    setObjectName(QStringLiteral("frmOffProperty"));
    setWindowTitle(QStringLiteral("Offense Import"));
    buildLayout();
    buildMenus();
    resize(900, 640);
    updateActions();
}

OffenseImportWindow::~OffenseImportWindow() = default;

// Builds a read-only, single-row grid over `list` and hands its model back through `model`;
// `titles` must have at least as many entries as `columns`. Column 0 shows only the check box
// taken from the Checked field, with empty text. A click on column 0, the Space key and the
// context menu all toggle the list's current row.
QTableView* OffenseImportWindow::grid(WdMSQuery& list, DataSetModel*& model, const QStringList& columns, const QStringList& titles)
{
    auto* view = new QTableView(this);
    model = new DataSetModel(&list, view);
    model->setColumns(columns);
    for (int i = 0; i < columns.size(); ++i)
        model->setTitle(columns[i], titles[i]);
    DataSetModel* m = model;
    model->setRoleHook(Qt::CheckStateRole, [m](const QModelIndex& index) -> QVariant {
        if (index.column() != 0)
            return {};
        return m->fieldValue(index.row(), checkedField).toBool() ? Qt::Checked : Qt::Unchecked;
    });
    model->setRoleHook(Qt::DisplayRole, [](const QModelIndex& index) -> QVariant {
        return index.column() == 0 ? QVariant(QString()) : QVariant();
    });
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Toggling acts on the list's current row, so the view's row is copied to the query; the row
    // check skips the move when both already agree, as after toggleCurrent sets the view from the
    // list.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [&list](const QModelIndex& current) {
        if (current.isValid() && list.isActive() && current.row() != list.currentRow())
            list.moveTo(current.row());
    });
    connect(view, &QTableView::clicked, this, [this, view](const QModelIndex& index) {
        if (index.column() == 0)
            toggleCurrent(view);
    });
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
        const QString text = toggleText(view);
        if (text.isEmpty())
            return;
        QMenu menu(view);
        menu.addAction(text, this, [this, view] { toggleCurrent(view); });
        menu.exec(view->viewport()->mapToGlobal(at));
    });
    // A widget shortcut fires only while this grid has focus, so Space in either grid toggles only
    // its own list.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), view, nullptr, nullptr, Qt::WidgetShortcut);
    connect(space, &QShortcut::activated, this, [this, view] { toggleCurrent(view); });
    return view;
}

void OffenseImportWindow::buildLayout()
{
    auto* root = new QVBoxLayout(this);

    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(QStringLiteral("Search For Offense Number:"), this);
    m_search = new QComboBox(this);
    m_search->setObjectName(QStringLiteral("cbOffenseNo"));
    m_search->setEditable(true);
    m_search->setInsertPolicy(QComboBox::NoInsert);
    m_search->setMinimumWidth(180);
    m_search->lineEdit()->setMaxLength(15);
    m_search->completer()->setCompletionMode(QCompleter::InlineCompletion);
    searchLabel->setBuddy(m_search);
    m_getDetails = new QPushButton(QStringLiteral("Get Details"), this);
    m_getDetails->setObjectName(QStringLiteral("btnGetDetails"));
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search);
    searchRow->addWidget(m_getDetails);
    searchRow->addStretch();
    root->addLayout(searchRow);
    connect(m_getDetails, &QPushButton::clicked, this, &OffenseImportWindow::getDetails);
    // Any change of the text, typed or picked, closes the loaded offense; loading happens only
    // through Get Details or Return.
    connect(m_search, &QComboBox::currentTextChanged, this, &OffenseImportWindow::offenseChosen);
    connect(m_search->lineEdit(), &QLineEdit::returnPressed, this, &OffenseImportWindow::getDetails);

    auto* details = new QFormLayout;
    const auto field = [this, details](const QString& title) {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
        details->addRow(title, edit);
        return edit;
    };
    m_number = field(QStringLiteral("Offense Number"));
    m_description = field(QStringLiteral("Description"));
    m_occurred = field(QStringLiteral("Date Occurred"));
    m_officer = field(QStringLiteral("Reporting Officer"));
    root->addLayout(details);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* propertyBox = new QGroupBox(QStringLiteral("Offense Property (only select one)"), splitter);
    auto* propertyLayout = new QVBoxLayout(propertyBox);
    auto* typeBox = new QGroupBox(QStringLiteral("Type Property Listed"), propertyBox);
    auto* typeLayout = new QHBoxLayout(typeBox);
    auto* typeGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        m_filters[i] = new QRadioButton(QLatin1String(filterTitles[i]), typeBox);
        typeGroup->addButton(m_filters[i], i);
        typeLayout->addWidget(m_filters[i]);
    }
    m_filters[0]->setChecked(true);
    // The button id is the index into filters.
    connect(typeGroup, &QButtonGroup::idClicked, this, [this](int id) { setFilter(filters[id]); });
    propertyLayout->addWidget(typeBox);
    m_propertyGrid = grid(m_module.qryOffPrp(), m_propertyModel,
                          {checkedField, QStringLiteral("Code"), QStringLiteral("Article"), QStringLiteral("Descript"),
                           QStringLiteral("SerNo"), QStringLiteral("OAN"), QStringLiteral("ModelNo"), QStringLiteral("Brand"),
                           QStringLiteral("Value"), QStringLiteral("ValRecover"), QStringLiteral("Recovered")},
                          {QStringLiteral("Selected"), QStringLiteral("Code"), QStringLiteral("Article"), QStringLiteral("Description"),
                           QStringLiteral("Serial"), QStringLiteral("OAN"), QStringLiteral("Model Number"), QStringLiteral("Make"),
                           QStringLiteral("Value"), QStringLiteral("Value Recovered"), QStringLiteral("Recovered")});
    m_propertyGrid->setObjectName(QStringLiteral("grdProperty"));
    propertyLayout->addWidget(m_propertyGrid);

    auto* personBox = new QGroupBox(QStringLiteral("Offense Persons (select all that apply) (Owner, Seized From, and Released To are "
                                                   "automatically selected and must be imported)"),
                                    splitter);
    auto* personLayout = new QVBoxLayout(personBox);
    m_personGrid = grid(m_module.qryOffPer(), m_personModel,
                        {checkedField, QStringLiteral("CODE"), QStringLiteral("ECSOID"), QStringLiteral("LNAME"), QStringLiteral("FNAME"),
                         QStringLiteral("MNAME"), QStringLiteral("TITLE"), QStringLiteral("DOB"), QStringLiteral("RACE"), QStringLiteral("SEX")},
                        {QStringLiteral("Selected"), QStringLiteral("Code"), QStringLiteral("MNI Number"), QStringLiteral("Last Name"),
                         QStringLiteral("First Name"), QStringLiteral("Middle Name"), QStringLiteral("Title"), QStringLiteral("Date of Birth"),
                         QStringLiteral("Race"), QStringLiteral("Sex")});
    m_personGrid->setObjectName(QStringLiteral("grdPersons"));
    personLayout->addWidget(m_personGrid);
    root->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_finish = new QPushButton(QStringLiteral("&Finish"), this);
    m_finish->setObjectName(QStringLiteral("btnFinish"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    // Neither button becomes the dialog's default, so Return in the search box is left to
    // getDetails and presses neither Finish nor Cancel.
    m_finish->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_finish);
    buttons->addWidget(m_cancel);
    root->addLayout(buttons);
    connect(m_finish, &QPushButton::clicked, this, &OffenseImportWindow::finish);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void OffenseImportWindow::buildMenus()
{
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    // Exit ends the dialog like Cancel, through done; adding the action to the window keeps Alt+X
    // working.
    QAction* exit = file->addAction(QStringLiteral("&Exit"), this, &QDialog::reject);
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    addAction(exit);
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    const char* const viewTitles[] = {"&All Property", "&Evidence", "&Found Property", "&Seized Property"};
    for (int i = 0; i < 4; ++i) {
        // setChecked does not emit idClicked, so the menu entry checks the matching radio button
        // itself and then applies the filter.
        view->addAction(QLatin1String(viewTitles[i]), this, [this, i] {
            m_filters[i]->setChecked(true);
            setFilter(filters[i]);
        });
    }
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    addAboutItem(help, this);
}

// Answers nullptr for a value that is not in filters.
QRadioButton* OffenseImportWindow::filterButton(OffensePropertyFilter filter) const
{
    for (int i = 0; i < 4; ++i) {
        if (filters[i] == filter)
            return m_filters[i];
    }
    return nullptr;
}

void OffenseImportWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shown again after hiding, the window keeps its number list and loaded offense.
    if (m_shown)
        return;
    m_shown = true;
    m_filters[0]->setChecked(true);
    m_search->setFocus();
    try {
        // The blocker keeps the filling and the edit text from reaching offenseChosen. When
        // reading the numbers fails, the error is shown and the initial number is still loaded.
        const QSignalBlocker block(m_search);
        m_search->addItems(m_import.offenseNumbers());
        m_search->setEditText(m_initialNumber);
    } catch (const Error& e) {
        prompter().error(e.message());
    }
    // The number handed in loads as soon as the window is on screen.
    QTimer::singleShot(0, this, &OffenseImportWindow::getDetails);
}

// Close errors are swallowed so that the dialog always ends; showOffense then clears the fields,
// as the offense number is empty after close.
void OffenseImportWindow::done(int result)
{
    try {
        m_import.close();
    } catch (const Error&) {
    }
    showOffense();
    QDialog::done(result);
}

void OffenseImportWindow::offenseChosen()
{
    // Another number: nothing of the former offense may be imported under it.
    if (m_import.offenseNo().isEmpty() && !m_module.qryOffPrp().isActive())
        return;
    // Clears the details and disables Finish, so the user must load the new number before
    // importing.
    m_import.close();
    showOffense();
    updateActions();
}

// The untrimmed search text goes to load. Fields and Finish are refreshed before any message, on
// success or failure, so the message shows over a state that already reflects the result; as load
// closes the lists first, a failed load leaves the former offense closed.
void OffenseImportWindow::getDetails()
{
    try {
        const OffenseImport::LoadResult result = m_import.load(m_search->currentText());
        showOffense();
        updateActions();
        if (!result.warning.isEmpty())
            prompter().warning(result.warning);
    } catch (const Error& e) {
        showOffense();
        updateActions();
        prompter().error(e.message());
    }
}

// The fields are filled only while an offense is loaded and qryOffense has a current row;
// otherwise all four are empty. An invalid occurrence date shows as empty, otherwise as
// MM/dd/yyyy.
void OffenseImportWindow::showOffense()
{
    WdMSQuery& offense = m_module.qryOffense();
    const bool loaded = !m_import.offenseNo().isEmpty() && offense.isActive() && offense.currentRow() >= 0;
    const auto text = [&](const char* name) { return loaded ? offense.text(QLatin1String(name)).trimmed() : QString(); };
    m_number->setText(text("OffenseNo"));
    m_description->setText(text("OffDesc"));
    const QDateTime occurred = loaded ? offense.dateTime(QStringLiteral("OCCUR_DATE")) : QDateTime();
    m_occurred->setText(occurred.isValid() ? occurred.toString(QStringLiteral("MM/dd/yyyy")) : QString());
    // Number and name are joined by two spaces and trimmed, so a missing number shows only the
    // name, with no leading spaces.
    m_officer->setText(loaded ? (text("OffRepNo") + QStringLiteral("  ") + text("OffRepName")).trimmed() : QString());
}

void OffenseImportWindow::updateActions()
{
    m_finish->setEnabled(m_import.canFinish());
}

void OffenseImportWindow::setFilter(OffensePropertyFilter filter)
{
    try {
        m_import.setFilter(filter);
    } catch (const Error& e) {
        prompter().error(e.message());
    }
    updateActions();
}

// Any grid other than the property grid maps to the person list.
WdMSQuery& OffenseImportWindow::listOf(QTableView* grid) const
{
    return grid == m_propertyGrid ? m_module.qryOffPrp() : m_module.qryOffPer();
}

QString OffenseImportWindow::toggleText(QTableView* grid) const
{
    WdMSQuery& list = listOf(grid);
    // An empty text makes the context menu not open at all.
    if (!list.isActive() || list.currentRow() < 0)
        return {};
    const bool checked = list.boolean(checkedField);
    if (grid == m_propertyGrid)
        return checked ? QStringLiteral("Unselect current property") : QStringLiteral("Select current property");
    return checked ? QStringLiteral("Unselect current person") : QStringLiteral("Select current person");
}

// Errors are shown, and the views are still re-placed on the module's rows afterwards.
void OffenseImportWindow::toggleCurrent(QTableView* grid)
{
    try {
        if (grid == m_propertyGrid)
            m_module.toggleCurrentProperty();
        else
            m_module.toggleCurrentPerson();
    } catch (const Error& e) {
        prompter().error(e.message());
    }
    // The module re-read the lists; the views stay on its rows.
    for (QTableView* view : {m_propertyGrid, m_personGrid}) {
        WdMSQuery& list = listOf(view);
        if (list.isActive() && list.currentRow() >= 0)
            view->setCurrentIndex(view->model()->index(list.currentRow(), 0));
    }
}

void OffenseImportWindow::finish()
{
    // Checked again because finish is public and can be called while the button is disabled.
    if (!m_import.canFinish())
        return;
    OffenseImport::FinishResult result;
    try {
        // The replace question counts as yes only when the prompter's task answers 0.
        result = m_import.finish(currentItem(m_module), [](const TaskDialogSpec& question) { return prompter().task(question) == 0; });
    } catch (const Error& e) {
        prompter().error(e.message());
        return;
    }
    switch (result.outcome) {
    // Cancelled closes nothing and shows nothing; Refused shows the reason and keeps the window
    // open; Imported shows one imported line per row and then accepts.
    case OffenseImport::FinishResult::Outcome::Cancelled:
        return;
    case OffenseImport::FinishResult::Outcome::Refused:
        prompter().warning(result.message);
        return;
    case OffenseImport::FinishResult::Outcome::Imported:
        prompter().information(result.lines.join(QLatin1Char('\n')));
        accept();
        return;
    }
}

// The window lives on the stack for the modal run and uses the program access test.
void showOffenseImport(EvidenceModule& module, const QString& offenseNo, QWidget* parent)
{
    OffenseImportWindow window(module, offenseNo, parent);
    window.exec();
}

} // namespace ek
