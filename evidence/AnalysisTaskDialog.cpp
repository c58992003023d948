/*
 * Binds one evidence-analysis task row to a form of editing widgets. The constructor opens two
 * read-only pick lists for type and status on the task's connection, builds the controls, copies
 * the row into them and shows who last touched the row in the status bar. The assignee boxes
 * cannot be typed in: a typed character, or the button, opens the employee lookup, and a chosen
 * assignee is written straight into the row, putting it into edit. On OK, `done` checks the
 * entries with `refusal` and then has `save` write only what differs and post; on Cancel it
 * cancels the row. Either way the pick lists are closed before the base class ends the dialog.
 */
#include "evidence/AnalysisTaskDialog.h"

#include "db/Prompter.h"
#include "db/RecordLocks.h"
#include "db/Schema.h"
#include "db/UnexpectedError.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceStatements.h"
#include "offense/SearchEmpMastDialog.h"
#include "search/LookupComboBox.h"
#include "search/OptionalDateEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ek {

namespace {

// Passed to the employee lookup as the role being filled; `taskTable` is found in the schema's
// "Evidence" database by `columnWidth`.
const QString assigneeRole = QStringLiteral("Assigned Officer");
const QString taskTable = QStringLiteral("EvidenceAnalysis");

// Names of the row's fields. `Performer` receives the employee's `perNo`, while the name and unit
// are the copies the two read-only boxes show.
const QString typeField = QStringLiteral("TypeID");
const QString statusField = QStringLiteral("StatusID");
const QString effectiveField = QStringLiteral("Effective");
const QString descriptionField = QStringLiteral("Description");
const QString notesField = QStringLiteral("Notes");
const QString performerField = QStringLiteral("Performer");
const QString performerNameField = QStringLiteral("PerformerName");
const QString performerUnitField = QStringLiteral("PerformerUnit");

// A lock held by another workstation is the user's to see; anything else is unexpected. Either way
// the dialog stays as it was, with what the user entered.
template <class Action> bool reportingFailures(Action&& action)
{
    // Returns true only when the action ran without throwing. Exceptions that are neither a
    // `WdDbLockError` nor a `std::exception` pass through uncaught.
    try {
        action();
        return true;
    } catch (const WdDbLockError& e) {
        prompter().error(e.message());
    } catch (const std::exception& e) {
        reportUnexpectedError(e);
    }
    return false;
}

// The width of a text column of the task table, as the schema makes it.
int columnWidth(const QString& column)
{
    // Table and column names are matched case-insensitively. The 0 returned when either is missing
    // makes `refusal` skip the length check for that text.
    if (const TableDef* table = schema::findTable(QStringLiteral("Evidence"), taskTable))
        for (const ColumnDef& c : table->columns)
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return c.width;
    return 0;
}

// An emptied entry is stored as NULL rather than as an empty string.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Only trailing whitespace goes; leading spaces still count. For example, "Seal  " read back from
// the row compares equal to an entered "Seal", so it is not taken as a change.
QString withoutTrailingSpace(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Shift is allowed, so capitals count. Tab, Enter and arrow keys give no printable text and keep
// their usual meaning.
bool isTypedCharacter(const QKeyEvent& key)
{
    return (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0 && !key.text().isEmpty()
           && key.text().at(0).isPrint();
}

} // namespace

// `exec` returns only after `done` has let the dialog close, so by then the task has been posted
// or cancelled.
void AnalysisTaskDialog::evidenceAnalysisTask(DataSet& task, bool showNotes, WdSqlDatabase* employees, QWidget* parent)
{
    AnalysisTaskDialog dialog(task, employees, parent);
    dialog.setShowNotes(showNotes);
    dialog.exec();
}

recordview::AnalysisTaskEditor AnalysisTaskDialog::editor(WdSqlDatabase* employees, QWidget* parent)
{
    // The pointers are captured by value: the database and parent must outlive every call of the
    // returned editor.
    return [employees, parent](DataSet& task) { evidenceAnalysisTask(task, true, employees, parent); };
}

AnalysisTaskDialog::AnalysisTaskDialog(DataSet& task, WdSqlDatabase* employees, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_task(task), m_employees(employees),
      m_types(std::make_unique<WdMSQuery>(task.connection(), evidencesql::analysisChoices(QStringLiteral("CFG_AnalysisType")))),
      m_statuses(std::make_unique<WdMSQuery>(task.connection(), evidencesql::analysisChoices(QStringLiteral("CFG_AnalysisStatus"))))
{
    setObjectName(QStringLiteral("frmAnalysis"));
    setWindowTitle(QStringLiteral("Evidence Analysis Task"));
    // The default lookup, replaceable through `setEmployeeLookup`. It reads `m_employees` when
    // called, not when built.
    m_lookup = [this](Employee& employee, QChar key, SearchField field) {
        return SearchEmpMastDialog::lookUpEmployee(employee, assigneeRole, m_employees, key, field, {}, this);
    };
    // Opened here, before the boxes are made, so the boxes have rows and `loadFromTask` can look
    // for the default status. With no record locks made, opening them holds nothing up.
    for (WdMSQuery* list : {m_types.get(), m_statuses.get()}) {
        list->setReadOnly(true);
        list->setRecordLocksMake(false);
        list->open();
    }

    m_type = choiceBox(*m_types);
    m_status = choiceBox(*m_statuses);
    m_effective = new OptionalDateEdit(this);
    // Room for the longest date of the workstation's short format and the calendar arrow.
    m_effective->setMinimumWidth(m_effective->fontMetrics().horizontalAdvance(QLocale().toString(QDate(2026, 12, 28), QLocale::ShortFormat))
                                 + m_effective->fontMetrics().height() * 3);
    m_description = new QLineEdit(this);
    m_assignedName = new QLineEdit(this);
    m_assignedUnit = new QLineEdit(this);
    // Key presses in these boxes are taken by `eventFilter` and start a lookup instead of editing
    // the text.
    for (QLineEdit* assignee : {m_assignedName, m_assignedUnit}) {
        assignee->setReadOnly(true);
        assignee->installEventFilter(this);
    }
    m_assignedName->setToolTip(QStringLiteral("Type a letter to find the officer by name"));
    m_assignedUnit->setToolTip(QStringLiteral("Type a letter to find the officer by unit"));
    m_lookupButton = new QToolButton(this);
    m_lookupButton->setText(QStringLiteral("..."));
    m_lookupButton->setToolTip(QStringLiteral("Look up the assigned officer"));
    connect(m_lookupButton, &QToolButton::clicked, this, [this] { lookUpAssignee({}, SearchField::Name); });

    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto* fields = new QGridLayout;
    fields->addWidget(label(QStringLiteral("Type"), m_type), 0, 0);
    fields->addWidget(m_type, 0, 1, 1, 2);
    fields->addWidget(label(QStringLiteral("Status"), m_status), 0, 3);
    fields->addWidget(m_status, 0, 4, 1, 2);
    fields->addWidget(label(QStringLiteral("Effective Date"), m_effective), 1, 0);
    fields->addWidget(m_effective, 1, 1);
    fields->addWidget(label(QStringLiteral("Description"), m_description), 2, 0);
    fields->addWidget(m_description, 2, 1, 1, 5);
    fields->addWidget(label(QStringLiteral("Assigned To"), m_assignedName), 3, 0);
    fields->addWidget(m_assignedName, 3, 1, 1, 3);
    fields->addWidget(m_assignedUnit, 3, 4);
    fields->addWidget(m_lookupButton, 3, 5);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(2, 1);
    fields->setColumnStretch(4, 2);

    m_notesArea = new QWidget(this);
    m_notes = new QPlainTextEdit(m_notesArea);
    // Tab leaves the notes instead of inserting a tab; the filter also lets Esc in the notes
    // cancel the dialog.
    m_notes->setTabChangesFocus(true);
    m_notes->installEventFilter(this);
    auto* notesLayout = new QVBoxLayout(m_notesArea);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->addWidget(label(QStringLiteral("Notes"), m_notes));
    notesLayout->addWidget(m_notes, 1);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    // Enter in the fields presses OK, which reaches `done` and its checks.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_notesArea, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_statusBar);
    resize(560, 380);

    // Runs only once every widget exists. The status text is built from the row as it was when the
    // dialog opened.
    loadFromTask();
    m_statusBar->showMessage(statusText());
}

AnalysisTaskDialog::~AnalysisTaskDialog()
{
    // The pick lists read their lists: they go before the lists do.
    delete m_type;
    delete m_status;
}

// The box shows Description and keeps UniqueKey as its value. Lifting the filter on close-up lets
// the box still find the description of a retired value the task holds. The lambdas capture the
// list by reference; the dialog's unique pointer keeps it alive.
LookupComboBox* AnalysisTaskDialog::choiceBox(WdMSQuery& list)
{
    auto* box = new LookupComboBox(this);
    box->setLookup(&list, QStringLiteral("UniqueKey"), {QStringLiteral("Description")});
    // Retired entries are offered no more, but a task that has one still shows it.
    box->beforeDropDown = [&list] { list.setFilter([](const DataSet& d) { return d.boolean(QStringLiteral("Include")); }); };
    box->afterCloseUp = [&list] { list.setFilter({}); };
    box->installEventFilter(this);
    return box;
}

// For a new row without a status, the first status row whose Default is nonzero is preselected.
// With rows A (0), B (1) and C (1), B is chosen; with no Default column the status stays empty.
// Only the box is set: the row gets the value when `save` sees it differ.
void AnalysisTaskDialog::loadFromTask()
{
    QString status = m_task.text(statusField);
    if (status.isEmpty() && m_task.state() == DataSetState::Insert) {
        const int defaultField = m_statuses->fieldIndex(QStringLiteral("Default"));
        for (int row = 0; defaultField >= 0 && row < m_statuses->recordCount(); ++row)
            if (m_statuses->valueAt(row, defaultField).toInt() != 0) {
                status = m_statuses->valueAt(row, m_statuses->fieldIndexOrThrow(QStringLiteral("UniqueKey"))).toString();
                break;
            }
    }
    m_type->setLookupValue(m_task.text(typeField));
    m_status->setLookupValue(status);
    m_effective->setDate(m_task.dateTime(effectiveField).date());
    m_description->setText(m_task.text(descriptionField));
    m_notes->setPlainText(m_task.value(notesField).toString());
    showAssignee();
}

// The cursor goes back to the start so that the beginning of a long name or unit is what shows.
void AnalysisTaskDialog::showAssignee()
{
    m_assignedName->setText(m_task.text(performerNameField));
    m_assignedUnit->setText(m_task.text(performerUnitField));
    m_assignedName->setCursorPosition(0);
    m_assignedUnit->setCursorPosition(0);
}

// A non-empty ModifiedBy selects the modifier and the Modified time, otherwise the creator and the
// Created time. When the time is invalid, only the label and user name are shown.
QString AnalysisTaskDialog::statusText() const
{
    const bool modified = !m_task.text(QStringLiteral("ModifiedBy")).isEmpty();
    const QString user = m_task.text(modified ? QStringLiteral("ModifiedByUserName") : QStringLiteral("CreatedByUserName"));
    const QDateTime when = m_task.dateTime(modified ? QStringLiteral("Modified") : QStringLiteral("Created"));
    QString text = (modified ? QStringLiteral("Last Modified: ") : QStringLiteral("Created: ")) + user + QStringLiteral("  ");
    if (when.isValid())
        text += QLocale().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') + when.toString(QStringLiteral("hh:mm"));
    return text;
}

// Does nothing once the dialog is visible, so it must be called before `exec`. Without notes, the
// fixed-size constraint locks the window to its layout's size.
void AnalysisTaskDialog::setShowNotes(bool show)
{
    if (isVisible())
        return;
    m_showNotes = show;
    m_notesArea->setVisible(show);
    setWindowFlag(Qt::WindowMaximizeButtonHint, show);
    setSizeGripEnabled(false);
    if (show) {
        layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The notes keep at least the room they were designed with.
        setMinimumHeight(sizeHint().height());
        resize(width(), qMax(height(), sizeHint().height()));
    } else {
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }
}

// The lookup starts from the row's current assignee. If the lookup throws, the error is reported
// and the row is left alone. `showAssignee` runs either way, so the boxes always match the row.
void AnalysisTaskDialog::lookUpAssignee(QChar key, SearchField field)
{
    Employee employee{m_task.text(performerField), m_task.text(performerNameField), {}, m_task.text(performerUnitField), {}};
    reportingFailures([&] {
        if (!m_lookup(employee, key, field))
            return;
        // The assignment goes into the row at once and is discarded with everything else if the
        // dialog is cancelled.
        m_task.edit();
        m_task.setValue(performerNameField, textOrNull(employee.name));
        m_task.setValue(performerUnitField, textOrNull(employee.unit));
        m_task.setValue(performerField, textOrNull(employee.perNo));
    });
    showAssignee();
}

// Checks run in this order and the first failure wins. `control` is set only when the result is
// non-empty. An empty date is allowed; only a non-empty, invalid date is refused.
QString AnalysisTaskDialog::refusal(QWidget** control) const
{
    if (m_type->lookupValue().isEmpty()) {
        *control = m_type;
        return QStringLiteral("Type cannot be blank.");
    }
    if (m_status->lookupValue().isEmpty()) {
        *control = m_status;
        return QStringLiteral("Status cannot be blank.");
    }
    if (!m_effective->isEmpty() && !m_effective->date().isValid()) {
        *control = m_effective;
        return QStringLiteral("Effective Date is not a valid date.");
    }
    // Text the column cannot hold is refused rather than cut.
    const struct
    {
        QString caption;
        QString column;
        QString text;
        QWidget* control;
    } texts[] = {{QStringLiteral("Description"), descriptionField, m_description->text(), m_description},
                 {QStringLiteral("Assigned To name"), performerNameField, m_assignedName->text(), m_assignedName},
                 {QStringLiteral("Assigned To unit"), performerUnitField, m_assignedUnit->text(), m_assignedUnit}};
    for (const auto& t : texts) {
        const int width = columnWidth(t.column);
        // For example, with a width of 50, a 51-character description gives "Description cannot be
        // longer than 50 characters.".
        if (width > 0 && t.text.size() > width) {
            *control = t.control;
            return QStringLiteral("%1 cannot be longer than %2 characters.").arg(t.caption).arg(width);
        }
    }
    return {};
}

// Entered text is stored as typed; trailing spaces are ignored only when comparing. The row is put
// into edit only when something differs, but `post` always runs, so a new row, or an assignee set
// earlier, is still written.
void AnalysisTaskDialog::save()
{
    QList<QPair<QString, QVariant>> changes;
    const auto compare = [&](const QString& field, const QString& entered) {
        if (withoutTrailingSpace(entered) != withoutTrailingSpace(m_task.value(field).toString()))
            changes.append({field, textOrNull(entered)});
    };
    compare(typeField, m_type->lookupValue());
    compare(statusField, m_status->lookupValue());
    compare(descriptionField, m_description->text());
    compare(notesField, m_notes->toPlainText());
    // Only the day is compared. A task at 14:30 moved to another day keeps 14:30, a task with no
    // date gets midnight, and a cleared picker stores NULL.
    const QDateTime effective = m_task.dateTime(effectiveField);
    if (m_effective->date() != effective.date()) {
        // The picker chooses the day; the time of day the task had stays.
        const QTime time = effective.isValid() ? effective.time() : QTime(0, 0);
        changes.append({effectiveField, m_effective->date().isValid() ? QVariant(QDateTime(m_effective->date(), time)) : QVariant()});
    }
    if (!changes.isEmpty()) {
        m_task.edit();
        for (const auto& [field, value] : changes)
            m_task.setValue(field, value);
    }
    m_task.post();
}

// A refused or failed save returns without calling the base `done`, so the dialog stays open with
// what was entered. Cancelling also undoes an assignee written by a lookup.
void AnalysisTaskDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        QWidget* control = nullptr;
        const QString problem = refusal(&control);
        if (!problem.isEmpty()) {
            prompter().information(problem);
            control->setFocus();
            return;
        }
        if (!reportingFailures([this] { save(); }))
            return;
    } else {
        m_task.cancel();
    }
    m_types->close();
    m_statuses->close();
    ThemeForm<QDialog>::done(result);
}

// Only key presses are handled here; everything else, and any unmatched key, goes to the base
// class. A handled key is consumed. A printable character in the name box searches by name, in the
// unit box by unit, starting from that character. Delete or Backspace in a pick box clears its
// value.
bool AnalysisTaskDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return ThemeForm<QDialog>::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_notes && key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if ((watched == m_assignedName || watched == m_assignedUnit) && isTypedCharacter(*key)) {
        lookUpAssignee(key->text().at(0), watched == m_assignedName ? SearchField::Name : SearchField::Unit);
        return true;
    }
    if ((watched == m_type || watched == m_status) && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
        static_cast<LookupComboBox*>(watched)->setLookupValue({});
        return true;
    }
    return ThemeForm<QDialog>::eventFilter(watched, event);
}

} // namespace ek
