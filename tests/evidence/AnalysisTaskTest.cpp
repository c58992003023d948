// The analysis task dialog and the record view's task commands, over an item's task list.
#include "db/Error.h"
#include "db/WdMSQuery.h"
#include "evidence/AnalysisTaskDialog.h"
#include "evidence/RecordViewAnalysisCommands.h"
#include "offense/EmployeeList.h"
#include "offense/SearchEmpMastDialog.h"
#include "search/LookupComboBox.h"
#include "search/OptionalDateEdit.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace ek;
using namespace ek::test;

namespace {

// The one item every task in these tests belongs to. view() binds it as EvpNo, and a stored task's
// EvpNo is checked against it.
const QString evpNo = QStringLiteral("SO26EVP000001");

// An item with the task types and statuses of a laboratory, one of each retired, and the logged-in
// user JDOE (P100) as an employee.
class AnalysisTaskFixture
{
protected:
    // The choices, employees and USERS row are written before the module exists and opens its
    // reference data. The login and the user details make JDOE, P100, the creator and the default
    // assignee. view() then opens the item last.
    void start(Engine engine)
    {
        data = std::make_unique<EvidenceDatabases>(engine);
        data->addItem(evpNo);
        // The third argument is Include. LATENT PRINTS and WITHDRAWN are written as not included,
        // and PENDING is the only status marked as the default.
        addChoice(QStringLiteral("CFG_AnalysisType"), QStringLiteral("DNA"), true);
        addChoice(QStringLiteral("CFG_AnalysisType"), QStringLiteral("LATENT PRINTS"), false);
        addChoice(QStringLiteral("CFG_AnalysisType"), QStringLiteral("TOXICOLOGY"), true);
        addChoice(QStringLiteral("CFG_AnalysisStatus"), QStringLiteral("COMPLETE"), true);
        addChoice(QStringLiteral("CFG_AnalysisStatus"), QStringLiteral("PENDING"), true, true);
        addChoice(QStringLiteral("CFG_AnalysisStatus"), QStringLiteral("WITHDRAWN"), false);
        addEmployee(QStringLiteral("P100"), QStringLiteral("DOE, JOHN"), QStringLiteral("PATROL"));
        addEmployee(QStringLiteral("P300"), QStringLiteral("SMITH, JOHN"), QStringLiteral("PATROL"));
        addEmployee(QStringLiteral("P400"), QStringLiteral("SANDERS, SAM"), QStringLiteral("LAB"));
        empMast().exec(QStringLiteral("INSERT INTO USERS (UserName, PerNo) VALUES ('JDOE', 'P100')"));

        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
        module->setUserDetails(QStringLiteral("P100"), QStringLiteral("DOE, JOHN"), QStringLiteral("PATROL"));
        view();
    }
    // The module is released before the databases whose connection strings it was given.
    void finish()
    {
        module.reset();
        data.reset();
    }

    // The employee-master connection, which holds EMPMAST and USERS and is handed to the dialog
    // for its officer lookups.
    WdSqlDatabase& empMast() { return *data->connections[4]; }

    // Each choice gets a fresh key, remembered under its description in keys so that stored TypeID
    // and StatusID values can be compared. Only the status table gets the [Default] column:
    // PENDING yields ", [Default]" and ", 1", ending the insert with "Include, [Default]) VALUES
    // (:K, :D, :I, 1)". For types both strings are empty, so %2 and %3 vanish.
    void addChoice(const QString& table, const QString& description, bool include, bool isDefault = false)
    {
        const QString key = newUniqueKey();
        keys.insert(description, key);
        const QString defaultColumn = table == QLatin1String("CFG_AnalysisStatus") ? QStringLiteral(", [Default]") : QString();
        const QString defaultValue = defaultColumn.isEmpty() ? QString() : (isDefault ? QStringLiteral(", 1") : QStringLiteral(", 0"));
        data->evidence().exec(QStringLiteral("INSERT INTO %1 (UniqueKey, Description, Include%2) VALUES (:K, :D, :I%3)")
                                  .arg(table, defaultColumn, defaultValue),
                              {{"K", key}, {"D", description}, {"I", include ? 1 : 0}});
    }
    // Call number and agency are fixed; only the number, name and unit vary between employees.
    void addEmployee(const QString& perNo, const QString& name, const QString& unit)
    {
        empMast().exec(QStringLiteral("INSERT INTO EMPMAST (UNIQUEKEY, PERNO, NAME, CALLNO, UNIT, AGENCY) VALUES (:K, :P, :N, '1', :U, 'SO')"),
                       {{"K", newUniqueKey()}, {"P", perNo}, {"N", name}, {"U", unit}});
    }
    // A task written straight into the table, as another workstation left it; the list shows it
    // when `reread`.
    void addStoredTask(const QString& type, const QString& status, bool reread = true)
    {
        // The task is created 2 March 2026 at 09:30, the stamp the status bar later shows.
        // ModifiedBy is not written, so it stays null.
        data->evidence().exec(QStringLiteral("INSERT INTO EvidenceAnalysis (UniqueKey, EvpNo, TypeID, StatusID, Description, Created, "
                                             "CreatedBy, Performer, PerformerName, PerformerUnit) VALUES (:K, :E, :T, :S, 'FIRST LOOK', :C, 'P100', "
                                             "'P100', 'DOE, JOHN', 'PATROL')"),
                              {{"K", newUniqueKey()}, {"E", evpNo}, {"T", keys.value(type)}, {"S", keys.value(status)},
                               {"C", QDateTime(QDate(2026, 3, 2), QTime(9, 30))}});
        // With reread false the open list keeps its old rows, as it would before another
        // workstation's change is seen.
        if (reread)
            module->qryAnalysis().refresh();
    }
    // The record view's statements on the item.
    void view()
    {
        // Each query is closed before its EvpNo parameter is set and then opened again with it,
        // covering both the item view and the task list.
        for (WdMSQuery* q : {&module->qryViewEvp(), &module->qryAnalysis()}) {
            q->close();
            q->paramByName(QStringLiteral("EvpNo")).value = evpNo;
            q->open();
        }
    }
    // Counts tasks across the whole table, which here means the single item's tasks.
    int storedTasks()
    {
        return data->evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EvidenceAnalysis")).toInt();
    }
    // One column of the only stored task.
    QVariant stored(const QString& column)
    {
        // The query has no WHERE, so its answer is meaningful only while a single task is stored.
        return data->evidence().scalar(QStringLiteral("SELECT %1 FROM EvidenceAnalysis").arg(column));
    }
    // A new task in the dialog, shown as the user sees it; `act` fills it in and closes it.
    void addInDialog(const std::function<void(AnalysisTaskDialog&)>& act)
    {
        // addAnalysisTask hands over the new task's DataSet, and the dialog is built on it with
        // the employee connection for lookups. act has to end the dialog, which is checked once it
        // returns.
        recordview::addAnalysisTask(*module, [&](DataSet& task) {
            AnalysisTaskDialog dialog(task, &empMast());
            dialog.show();
            act(dialog);
            EXPECT_FALSE(dialog.isVisible());
        });
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
    // Choice description mapped to the UniqueKey that addChoice generated for it.
    QHash<QString, QString> keys;
    TemporaryGeometryStore geometry;
};

// Runs every fixture test once per database engine.
class AnalysisTasks : public ::testing::TestWithParam<Engine>, protected AnalysisTaskFixture
{
protected:
    void SetUp() override
    {
        // Checked before start(), so that no databases are set up for an engine that is not
        // present.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        start(GetParam());
    }
    void TearDown() override { finish(); }
};

// The dialog's status bar shows dates in the current locale's short form, so the expected text is
// built the same way rather than written as a fixed string.
QString shortDate(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace

TEST_P(AnalysisTasks, ANewTaskIsSavedWholeWithItsStampsAndThenShowsWhoChangedItLast)
{
    // 150 characters is the largest length that is accepted; the refusal case at 151 is turned
    // away. The stored value must keep all 150.
    const QString description(150, QLatin1Char('D'));
    addInDialog([&](AnalysisTaskDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Evidence Analysis Task"));
        // A new task's stamp names the login JDOE and today's date.
        EXPECT_TRUE(dialog.statusBar()->currentMessage().startsWith(QStringLiteral("Created: JDOE  ") + shortDate(QDate::currentDate())))
            << dialog.statusBar()->currentMessage().toStdString();
        // PENDING is preset because it is the status whose Default column is 1, while the type
        // starts with no row selected.
        EXPECT_EQ(dialog.statusBox()->currentText(), QStringLiteral("PENDING")) << "the default status";
        EXPECT_EQ(dialog.typeBox()->currentIndex(), -1);
        EXPECT_EQ(dialog.effectiveEdit()->date(), QDate::currentDate());
        // The assignee starts as the logged-in user's name and unit, taken from setUserDetails.
        EXPECT_EQ(dialog.assignedNameEdit()->text(), QStringLiteral("DOE, JOHN"));
        EXPECT_EQ(dialog.assignedUnitEdit()->text(), QStringLiteral("PATROL"));
        EXPECT_TRUE(dialog.notesArea()->isVisible());
        ASSERT_TRUE(dialog.typeBox()->selectRowByText(QStringLiteral("DNA"), true));
        dialog.descriptionEdit()->setText(description);
        dialog.notesEdit()->setPlainText(QStringLiteral("Swab from the handle.\nKeep cold."));
        dialog.okButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    });
    ASSERT_EQ(storedTasks(), 1);
    EXPECT_EQ(stored(QStringLiteral("TypeID")).toString(), keys.value(QStringLiteral("DNA")));
    EXPECT_EQ(stored(QStringLiteral("StatusID")).toString(), keys.value(QStringLiteral("PENDING")));
    EXPECT_EQ(stored(QStringLiteral("Description")).toString(), description) << "never cut";
    EXPECT_EQ(stored(QStringLiteral("Notes")).toString(), QStringLiteral("Swab from the handle.\nKeep cold."));
    EXPECT_EQ(stored(QStringLiteral("EvpNo")).toString(), evpNo);
    EXPECT_EQ(stored(QStringLiteral("CreatedBy")).toString(), QStringLiteral("P100"));
    // A new task is given ModifiedBy as well as CreatedBy, both set to the user's number P100.
    EXPECT_EQ(stored(QStringLiteral("ModifiedBy")).toString(), QStringLiteral("P100"));
    EXPECT_EQ(stored(QStringLiteral("Performer")).toString(), QStringLiteral("P100"));

    // After saving, the list holds the new task, with the type's description joined in and the
    // effective date defaulted to today.
    WdMSQuery& tasks = module->qryAnalysis();
    ASSERT_EQ(tasks.recordCount(), 1);
    EXPECT_EQ(tasks.text(QStringLiteral("TypeDescription")), QStringLiteral("DNA"));
    EXPECT_EQ(tasks.dateTime(QStringLiteral("Effective")).date(), QDate::currentDate());

    // The stamp now reads "Last Modified" because ModifiedBy is set. No employee connection is
    // passed, since no lookup is used here.
    EXPECT_TRUE(recordview::editAnalysisTask(*module, [](DataSet& task) {
        AnalysisTaskDialog dialog(task, nullptr);
        EXPECT_TRUE(dialog.statusBar()->currentMessage().startsWith(QStringLiteral("Last Modified: JDOE  ")))
            << dialog.statusBar()->currentMessage().toStdString();
        EXPECT_EQ(dialog.typeBox()->currentText(), QStringLiteral("DNA"));
        dialog.descriptionEdit()->setText(QStringLiteral("SECOND LOOK"));
        dialog.effectiveEdit()->setDate(QDate(2026, 3, 9));
        dialog.okButton()->click();
    }));
    // The edit reaches both the table and the open list, including the new effective date of 9
    // March 2026.
    EXPECT_EQ(stored(QStringLiteral("Description")).toString(), QStringLiteral("SECOND LOOK"));
    EXPECT_EQ(tasks.text(QStringLiteral("Description")), QStringLiteral("SECOND LOOK"));
    EXPECT_EQ(tasks.dateTime(QStringLiteral("Effective")).date(), QDate(2026, 3, 9));
}

TEST_P(AnalysisTasks, ARetiredTypeStillShowsButOnlyIncludedOnesAreOffered)
{
    // The stored task uses a type and a status that are both no longer included.
    addStoredTask(QStringLiteral("LATENT PRINTS"), QStringLiteral("WITHDRAWN"));
    EXPECT_TRUE(recordview::editAnalysisTask(*module, [](DataSet& task) {
        AnalysisTaskDialog dialog(task, nullptr);
        dialog.show();
        // The Created stamp comes from addStoredTask: 2 March 2026 at 09:30, in the locale's short
        // date form.
        EXPECT_TRUE(dialog.statusBar()->currentMessage().startsWith(QStringLiteral("Created: JDOE  ") + shortDate(QDate(2026, 3, 2))
                                                                     + QStringLiteral(" 09:30")));
        EXPECT_EQ(dialog.typeBox()->currentText(), QStringLiteral("LATENT PRINTS"));
        EXPECT_EQ(dialog.statusBox()->currentText(), QStringLiteral("WITHDRAWN")) << "an edited task keeps its status";
        // While its popup is open, each box offers only its two included choices. Once it closes,
        // the list is back to three, so the retired current value can still be displayed.
        for (LookupComboBox* box : {dialog.typeBox(), dialog.statusBox()}) {
            box->showPopup();
            EXPECT_EQ(box->count(), 2);
            box->hidePopup();
            QCoreApplication::processEvents(); // the list is filled again once it has closed up
            EXPECT_EQ(box->count(), 3);
        }
        EXPECT_EQ(dialog.typeBox()->currentText(), QStringLiteral("LATENT PRINTS"));
        // Confirming what was not changed saves nothing.
        dialog.okButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }));
    // Because nothing changed, no modification stamp is written, and the list is not left in
    // editing.
    EXPECT_TRUE(stored(QStringLiteral("ModifiedBy")).isNull());
    EXPECT_FALSE(module->qryAnalysis().isEditing());
}

// One way of filling the dialog wrongly, together with the information message expected when OK is
// pressed.
struct RefusalCase
{
    const char* label;
    const char* type;   // null: none chosen
    bool clearStatus;   // the preset status cleared with Delete
    // 10 characters is within the limit; 151 is one over the 150 that is allowed.
    int descriptionLength;
    const char* assigneeName; // null: the logged-in user stays
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.label;
}

// Each case breaks exactly one rule and leaves the rest valid. For example, the long assignee name
// is 50 characters, against a limit of 40.
const RefusalCase refusalCases[] = {
    {"NoType", nullptr, false, 10, nullptr, "Type cannot be blank."},
    {"StatusCleared", "DNA", true, 10, nullptr, "Status cannot be blank."},
    {"DescriptionTooLong", "DNA", false, 151, nullptr, "Description cannot be longer than 150 characters."},
    {"AssigneeNameTooLong", "DNA", false, 10, "VAN DER BERGHE-ALVARADO DE LA CRUZ, MARIA-JOSEFINA",
     "Assigned To name cannot be longer than 40 characters."},
};

// Runs every refusal case on every engine, combined as a tuple of engine and case.
class AnalysisTaskRefusal : public ::testing::TestWithParam<std::tuple<Engine, RefusalCase>>, protected AnalysisTaskFixture
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(std::get<0>(GetParam()));
        start(std::get<0>(GetParam()));
    }
    void TearDown() override { finish(); }
};

// On a refused OK, the message names the field, the dialog stays open with the text not cut, and
// nothing is stored; Cancel then drops the new task.
TEST_P(AnalysisTaskRefusal, OkIsRefusedNamingTheFieldAndNothingIsSavedOrCut)
{
    const RefusalCase& c = std::get<1>(GetParam());
    const QString description(c.descriptionLength, QLatin1Char('X'));
    addInDialog([&](AnalysisTaskDialog& dialog) {
        if (c.type) {
            ASSERT_TRUE(dialog.typeBox()->selectRowByText(QString::fromLatin1(c.type), true));
        }
        // Delete on the status box clears the preset PENDING, leaving no status.
        if (c.clearStatus)
            QTest::keyClick(dialog.statusBox(), Qt::Key_Delete);
        if (c.assigneeName) {
            // The employee search is replaced by a lambda that picks P777 with the overlong name,
            // so the lookup button fills in that name without opening a search dialog.
            dialog.setEmployeeLookup([&](Employee& e, QChar, SearchField) {
                e = {QStringLiteral("P777"), QString::fromLatin1(c.assigneeName), QStringLiteral("7"), QStringLiteral("LAB"), {}};
                return true;
            });
            dialog.lookupButton()->click();
        }
        dialog.descriptionEdit()->setText(description);
        // The expectation is scripted before OK is pressed, so the information box is answered by
        // the script, and scriptDone() confirms that it was shown.
        ScriptedPrompter prompts;
        prompts.expectInformation(QString::fromLatin1(c.message));
        dialog.okButton()->click();
        EXPECT_TRUE(prompts.scriptDone());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.descriptionEdit()->text(), description);
        if (c.assigneeName) {
            EXPECT_EQ(dialog.assignedNameEdit()->text(), QString::fromLatin1(c.assigneeName));
        }
        // Checked while the dialog is still open, before Cancel, so the refused OK by itself wrote
        // no row.
        EXPECT_EQ(storedTasks(), 0);
        dialog.cancelButton()->click();
    });
    EXPECT_EQ(storedTasks(), 0);
    EXPECT_EQ(module->qryAnalysis().recordCount(), 0);
}

// Three ways of closing without OK. Each pass adds a fresh task, and all three must leave no row
// and no open edit behind.
TEST_P(AnalysisTasks, CancellingANewTaskLeavesNoRow)
{
    const std::pair<const char*, std::function<void(AnalysisTaskDialog&)>> ways[] = {
        {"Cancel", [](AnalysisTaskDialog& d) { d.cancelButton()->click(); }},
        {"EscapeInNotes", [](AnalysisTaskDialog& d) { QTest::keyClick(d.notesEdit(), Qt::Key_Escape); }},
        {"WindowClosed", [](AnalysisTaskDialog& d) { d.close(); }},
    };
    for (const auto& [label, close] : ways) {
        // Labels any failure with the way the dialog was closed.
        SCOPED_TRACE(label);
        addInDialog([&](AnalysisTaskDialog& dialog) {
            ASSERT_TRUE(dialog.typeBox()->selectRowByText(QStringLiteral("DNA"), true));
            dialog.descriptionEdit()->setText(QStringLiteral("NOT WANTED"));
            close(dialog);
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        });
        EXPECT_EQ(storedTasks(), 0);
        EXPECT_EQ(module->qryAnalysis().recordCount(), 0);
        EXPECT_FALSE(module->qryAnalysis().isEditing());
    }
}

TEST_P(AnalysisTasks, TheAssigneeIsLookedUpByNameOrUnitFromATypedKey)
{
    // One call to the lookup: the employee number it was handed, the key that was typed (null when
    // it came from the button), and the field to search.
    struct Asked
    {
        QString from;
        QChar key;
        SearchField field;
    };
    std::vector<Asked> asked;
    addStoredTask(QStringLiteral("DNA"), QStringLiteral("PENDING"));
    EXPECT_TRUE(recordview::editAnalysisTask(*module, [&](DataSet& task) {
        AnalysisTaskDialog dialog(task, nullptr);
        dialog.show();
        Employee answer{QStringLiteral("P300"), QStringLiteral("SMITH, JOHN"), QStringLiteral("31"), QStringLiteral("PATROL"), {}};
        bool choose = true;
        // The lookup fills in the answer and reports success only while choose is true.
        dialog.setEmployeeLookup([&](Employee& e, QChar key, SearchField field) {
            asked.push_back({e.perNo, key, field});
            if (choose)
                e = answer;
            return choose;
        });
        // Typing 's' into the name box asks with the current performer P100 and the Name field.
        // The chosen SMITH fills the box and puts the task into editing.
        QTest::keyClick(dialog.assignedNameEdit(), Qt::Key_S);
        EXPECT_EQ(dialog.assignedNameEdit()->text(), QStringLiteral("SMITH, JOHN"));
        EXPECT_TRUE(task.isEditing());
        choose = false;
        // 'l' in the unit box asks with the Unit field, starting from P300, the previous answer.
        // The button then asks once more with no key; neither call chooses anyone.
        QTest::keyClick(dialog.assignedUnitEdit(), Qt::Key_L);
        dialog.lookupButton()->click();
        EXPECT_EQ(dialog.assignedNameEdit()->text(), QStringLiteral("SMITH, JOHN")) << "nothing chosen, nothing changed";
        // Tab is not a letter and makes no fourth call, as the count of three below shows.
        QTest::keyClick(dialog.assignedNameEdit(), Qt::Key_Tab);
        dialog.okButton()->click();
    }));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].from, QStringLiteral("P100"));
    EXPECT_EQ(asked[0].key, QLatin1Char('s'));
    EXPECT_EQ(asked[0].field, SearchField::Name);
    EXPECT_EQ(asked[1].from, QStringLiteral("P300"));
    EXPECT_EQ(asked[1].key, QLatin1Char('l'));
    EXPECT_EQ(asked[1].field, SearchField::Unit);
    EXPECT_TRUE(asked[2].key.isNull());
    EXPECT_EQ(asked[2].field, SearchField::Name);
    EXPECT_EQ(stored(QStringLiteral("Performer")).toString(), QStringLiteral("P300"));
    EXPECT_EQ(stored(QStringLiteral("PerformerName")).toString(), QStringLiteral("SMITH, JOHN"));
    EXPECT_EQ(stored(QStringLiteral("PerformerUnit")).toString(), QStringLiteral("PATROL"));
    // ModifiedBy records the logged-in user, not the newly assigned officer.
    EXPECT_EQ(stored(QStringLiteral("ModifiedBy")).toString(), QStringLiteral("P100"));
}

TEST_P(AnalysisTasks, ALetterTypedIntoTheOfficerNameOpensTheLookupOnTheFirstNameWithIt)
{
    // No lookup is replaced here, so typing a letter opens the real employee search dialog,
    // modally.
    addInDialog([&](AnalysisTaskDialog& dialog) {
        ASSERT_TRUE(dialog.typeBox()->selectRowByText(QStringLiteral("TOXICOLOGY"), true));
        QApplication::setActiveWindow(&dialog);
        // Queued before the key is sent, this runs inside the modal dialog's event loop and
        // inspects it while it is open.
        QTimer::singleShot(0, [] {
            auto* lookup = qobject_cast<SearchEmpMastDialog*>(QApplication::activeModalWidget());
            if (!lookup) {
                ADD_FAILURE() << "no employee lookup is open";
                return;
            }
            EXPECT_EQ(lookup->windowTitle(), QStringLiteral("Assigned Officer Lookup"));
            // The letter places the search on the first name that begins with it. Ordered by name,
            // the employees are DOE, SANDERS and SMITH, so 'S' lands on SANDERS, SAM, P400.
            EXPECT_EQ(lookup->searchEdit(SearchField::Name)->text(), QStringLiteral("SANDERS, SAM"));
            EXPECT_EQ(lookup->list().current().perNo, QStringLiteral("P400"));
            // A removal row is offered because the new task already has DOE as its officer.
            EXPECT_TRUE(lookup->list().hasRemovalRow()) << "the task has an officer already";
            lookup->okButton()->click();
        });
        QTest::keyClick(dialog.assignedNameEdit(), Qt::Key_S);
        EXPECT_EQ(dialog.assignedNameEdit()->text(), QStringLiteral("SANDERS, SAM"));
        EXPECT_EQ(dialog.assignedUnitEdit()->text(), QStringLiteral("LAB"));
        dialog.okButton()->click();
    });
    EXPECT_EQ(stored(QStringLiteral("Performer")).toString(), QStringLiteral("P400"));
    EXPECT_EQ(stored(QStringLiteral("PerformerName")).toString(), QStringLiteral("SANDERS, SAM"));
}

TEST_P(AnalysisTasks, DeletingAsksFirstAndWithoutATaskIsReportedNotAttempted)
{
    // The prompts are scripted in order: the information message first, then a No and a Yes to the
    // same question.
    ScriptedPrompter prompts;
    prompts.expectInformation(QStringLiteral("There is no Analysis task to delete!"));
    // Without a task, deleting only reports it and returns false, and editing returns false
    // without calling its callback.
    EXPECT_FALSE(recordview::deleteAnalysisTask(*module));
    bool edited = false;
    EXPECT_FALSE(recordview::editAnalysisTask(*module, [&](DataSet&) { edited = true; }));
    EXPECT_FALSE(edited);

    addStoredTask(QStringLiteral("DNA"), QStringLiteral("PENDING"));
    prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Are you sure you want to delete the selected Analysis task?"));
    // Answering No keeps the row; Yes removes it and also empties the open list.
    EXPECT_FALSE(recordview::deleteAnalysisTask(*module));
    EXPECT_EQ(storedTasks(), 1);
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Are you sure you want to delete the selected Analysis task?"));
    EXPECT_TRUE(recordview::deleteAnalysisTask(*module));
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(storedTasks(), 0);
    EXPECT_EQ(module->qryAnalysis().recordCount(), 0);
}

TEST_P(AnalysisTasks, ADialogThatFailsLeavesNoNewRowAndTheListIsReadAgain)
{
    // The callback writes a second task without rereading the list and then throws.
    // addAnalysisTask lets the DbError through, leaves the new task unsaved and out of editing,
    // and rereads the list, so the list holds both stored tasks.
    addStoredTask(QStringLiteral("DNA"), QStringLiteral("PENDING"));
    // Another workstation adds a task meanwhile; the list shows it after the failed dialog.
    EXPECT_THROW(recordview::addAnalysisTask(*module,
                                             [&](DataSet&) {
                                                 addStoredTask(QStringLiteral("TOXICOLOGY"), QStringLiteral("PENDING"), false);
                                                 throw DbError(QStringLiteral("the dialog failed"));
                                             }),
                 DbError);
    EXPECT_FALSE(module->qryAnalysis().isEditing());
    EXPECT_EQ(storedTasks(), 2);
    EXPECT_EQ(module->qryAnalysis().recordCount(), 2);
}

// With the notes hidden, the dialog's minimum and maximum sizes are equal and it has no maximize
// button. With the notes shown, its height can change.
TEST_P(AnalysisTasks, WithoutNotesTheDialogHasAFixedSize)
{
    recordview::addAnalysisTask(*module, [](DataSet& task) {
        AnalysisTaskDialog dialog(task, nullptr);
        dialog.setShowNotes(false);
        dialog.show();
        EXPECT_FALSE(dialog.notesArea()->isVisible());
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        dialog.cancelButton()->click();
    });
    recordview::addAnalysisTask(*module, [](DataSet& task) {
        AnalysisTaskDialog dialog(task, nullptr);
        dialog.setShowNotes(true);
        dialog.show();
        EXPECT_TRUE(dialog.notesArea()->isVisible());
        EXPECT_LT(dialog.minimumHeight(), dialog.maximumHeight());
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        dialog.cancelButton()->click();
    });
}

// Names a case by engine and label, for example engineName(...) followed by "_NoType".
std::string refusalCaseName(const ::testing::TestParamInfo<std::tuple<Engine, RefusalCase>>& info)
{
    return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
}

// Each fixture test runs once for every engine in allEngines().
INSTANTIATE_TEST_SUITE_P(Engines, AnalysisTasks, ::testing::ValuesIn(allEngines()), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, AnalysisTaskRefusal,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(refusalCases)), refusalCaseName);
