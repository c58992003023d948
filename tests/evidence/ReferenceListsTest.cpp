// The rules of the property room's reference lists, on both engines: what may be deleted or renamed
// while other rows use it, the default analysis status, the new rows and the input refused.
#include "evidence/ReferenceLists.h"
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/SqlRoutines.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/evidence/LocationFixture.h"

#include <QDateTime>
#include <QSqlQuery>
#include <functional>
#include <string_view>

using namespace ek;
using namespace ek::test;

namespace {

const QString evp1 = QStringLiteral("SO26EVP000001");
const QString evp2 = QStringLiteral("SO26EVP000002");

// What a call raised: the message of a refusal, or the kind of failure it was; empty when none.
QString refusalOf(const std::function<void()>& call)
{
    // The handlers are tried top to bottom, so an exception is labelled by the first one that
    // matches. The "lock: " and "database: " prefixes let tests check a lock or engine failure
    // with startsWith, while plain refusals are compared by their full message. Exceptions of any
    // other type pass on to the test.
    try {
        call();
    } catch (const WdDbLockError& e) {
        return QStringLiteral("lock: ") + e.message();
    } catch (const DbError& e) {
        return QStringLiteral("database: ") + e.message();
    } catch (const Error& e) {
        return e.message();
    }
    // The call returned normally. Tests compare against QString() to mean "accepted", so this must
    // stay an empty string.
    return {};
}

// The enumerators must stay in the same order as the lists returned by all(), because list(which)
// indexes that QList by int(which). Reordering either side makes a case act on the wrong list.
enum class List
{
    Locations,
    Events,
    Statuses,
    Types
};

// An analysis status's flags as stored.
struct StatusRow
{
    // Both flags start false. The defaulted operator== lets EXPECT_EQ compare a whole row read
    // back by statusRow.
    bool include = false;
    bool isDefault = false;
    bool operator==(const StatusRow&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, since it sits in the same namespace
// as StatusRow, and uses it to print both flags when a comparison fails. The flags print as 1 or 0
// because boolalpha is never set.
void PrintTo(const StatusRow& row, std::ostream* os)
{
    *os << "{include " << row.include << ", default " << row.isDefault << "}";
}

// Each TEST_P below runs once per engine given at instantiation. The fixture gives every test a
// fresh ReferenceLists over the base's module.
class ReferenceListsTest : public CustodyEngineTest
{
  protected:
    void SetUp() override
    {
        // The base goes first. When it skips the test, for an engine that cannot run here, nothing
        // else is built, and TearDown then resets an empty lists.
        CustodyEngineTest::SetUp();
        if (IsSkipped())
            return;
        createModule();
        lists = std::make_unique<ReferenceLists>(*module);
        // showAll makes the lists include inactive entries. Tests rely on this when they locate an
        // inactive status or compare a list's row count with its table.
        lists->showAll();
    }
    void TearDown() override
    {
        // lists is destroyed before the base tears down, the reverse of SetUp, because it was made
        // from *module.
        lists.reset();
        CustodyEngineTest::TearDown();
    }

    // Writes straight to the table, outside ReferenceLists and its rules. A test can therefore set
    // flags directly, such as a second status already marked default. The lists do not show the
    // row until reread() runs. Default is bracketed because it is an SQL keyword.
    QString addStatus(const QString& description, bool include = true, bool isDefault = false)
    {
        const QString key = newUniqueKey();
        data->evidence().exec(
            QStringLiteral("INSERT INTO CFG_AnalysisStatus (UniqueKey, Description, Include, [Default]) "
                           "VALUES (:K, :D, :I, :F)"),
            {{"K", key}, {"D", description}, {"I", include ? 1 : 0}, {"F", isDefault ? 1 : 0}});
        return key;
    }
    // Like addStatus, this bypasses the list's checks, and the row only becomes visible to lists
    // after reread().
    QString addType(const QString& description, bool include = true)
    {
        const QString key = newUniqueKey();
        data->evidence().exec(
            QStringLiteral(
                "INSERT INTO CFG_AnalysisType (UniqueKey, Description, Include) VALUES (:K, :D, :I)"),
            {{"K", key}, {"D", description}, {"I", include ? 1 : 0}});
        return key;
    }
    // An empty statusKey gives a task with no status. The in-use test relies on this so that
    // evp2's task counts toward its type only.
    void addTask(const QString& evpNo, const QString& typeKey, const QString& statusKey)
    {
        data->evidence().exec(
            QStringLiteral(
                "INSERT INTO EvidenceAnalysis (UniqueKey, EvpNo, TypeID, StatusID) VALUES (:K, :N, :T, :S)"),
            {{"K", newUniqueKey()}, {"N", evpNo}, {"T", typeKey}, {"S", statusKey}});
    }
    // The lists read again after rows were written behind their back.
    void reread()
    {
        // Refreshes every list, not just the one a test touched, because setup often writes to
        // several tables at once.
        for (DataSet* list : all())
            list->refresh();
    }
    QList<DataSet*> all() const
    {
        // The order must match the List enumerators, because list() indexes this result by
        // int(which).
        return {&lists->locations(), &lists->events(), &lists->statuses(), &lists->types()};
    }
    DataSet& list(List which) const { return *all()[int(which)]; }

    StatusRow statusRow(const QString& description)
    {
        // Rows are found by description, so the tests must keep descriptions unique.
        QSqlQuery q = data->evidence().exec(
            QStringLiteral("SELECT Include, [Default] FROM CFG_AnalysisStatus WHERE Description = :D"),
            {{"D", description}});
        // EXPECT_TRUE records a missing row but does not stop the test. The values read then are
        // invalid QVariants that convert to 0, so a missing row compares as {false, false}.
        EXPECT_TRUE(q.next()) << description.toStdString();
        return {q.value(0).toInt() != 0, q.value(1).toInt() != 0};
    }
    QStringList defaults()
    {
        QStringList names;
        // The names are sorted, so two defaults show up as a two-name list and fail any
        // single-name expectation. Each name is trimmed before it is compared.
        QSqlQuery q = data->evidence().exec(QStringLiteral(
            "SELECT Description FROM CFG_AnalysisStatus WHERE [Default] = 1 ORDER BY Description"));
        while (q.next())
            names << q.value(0).toString().trimmed();
        return names;
    }
    int count(const QString& sql, const QVariantMap& values = {})
    {
        // Returns the first column of the first row as an int. Every caller passes a COUNT(*)
        // query.
        return data->evidence().scalar(sql, values).toInt();
    }
    bool moveTo(DataSet& rows, const QString& field, const QVariant& value)
    {
        // Matching ignores letter case, so "received" finds RECEIVED. The bool result lets tests
        // assert that a row is present before acting on it, or absent after it is deleted.
        return rows.locate(field, value, {.caseInsensitive = true});
    }

    std::unique_ptr<ReferenceLists> lists;
};

} // namespace

// --- deleting and renaming what other rows use

TEST_P(ReferenceListsTest, AnEntryInUseStaysAndTheRefusalCountsItsUses)
{
    // shelf ends up used by two items, the found location of one inventory entry and one inventory
    // location. spare is only the expected location of that same entry.
    Locations places(*data);
    const qint64 shelf = places.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    const qint64 spare = places.add(QStringLiteral("ANNEX"), QStringLiteral("B2"));
    data->addItem(evp1);
    data->addItem(evp2);
    places.put(evp1, shelf);
    places.put(evp2, shelf);
    data->evidence().exec(
        QStringLiteral(
            "INSERT INTO EvidenceInvItems (UniqueKey, EvidenceInvKey, Evpno, ExpectedLocno, FoundLocno) "
            "VALUES ('II1', 'INV1', :N, :E, :F)"),
        {{"N", evp1}, {"E", spare}, {"F", shelf}});
    data->evidence().exec(
        QStringLiteral(
            "INSERT INTO EvidenceInvLocations (UniqueKey, EvidenceInvKey, Locno) VALUES ('IL1', 'INV1', :L)"),
        {{"L", shelf}});
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 0));
    data->addEntry(evp1, QStringLiteral("RECEIVED"), when);
    // The lower-case event still counts as a use of RECEIVED, which makes its refusal report 2
    // custody entries.
    data->addEntry(evp2, QStringLiteral("received"), when);
    const QString pending = addStatus(QStringLiteral("PENDING"));
    addStatus(QStringLiteral("DONE"));
    const QString dna = addType(QStringLiteral("DNA"));
    addType(QStringLiteral("PRINTS"));
    addTask(evp1, dna, pending);
    // PENDING ends up used once by evp1's task and once by evp2's EVP_PRP.ANALYSISID, giving "1
    // item and 1 analysis task". DNA is named by both tasks. DONE and PRINTS stay unused.
    addTask(evp2, dna, QString());
    data->evidence().exec(QStringLiteral("UPDATE EVP_PRP SET ANALYSISID = :S WHERE EVPNO = :N"),
                          {{"S", pending}, {"N", evp2}});
    reread();

    // countSql counts the whole table, so a deletion shows as exactly one row fewer and a refusal
    // as no change.
    struct Case
    {
        const char* name;
        List list;
        const char* field;
        QVariant value;
        QString refusal;
        const char* countSql;
    };
    // The refusal text pluralises each count on its own. For shelf, two places.put calls give "2
    // items", while II1 and IL1 give "1 inventory entry" and "1 inventory location". Kinds with no
    // uses are left out, as spare's message shows.
    const Case inUse[] = {
        {"Location", List::Locations, "LOCNO", shelf,
         QStringLiteral("Location %1 cannot be deleted: it is used by 2 items, 1 inventory entry and 1 "
                        "inventory location.")
             .arg(shelf),
         "SELECT COUNT(*) FROM EVP_LOC"},
        // Found elsewhere, expected here: an inventory entry either way.
        {"LocationExpectedOnly", List::Locations, "LOCNO", spare,
         QStringLiteral("Location %1 cannot be deleted: it is used by 1 inventory entry.").arg(spare),
         "SELECT COUNT(*) FROM EVP_LOC"},
        {"Event", List::Events, "EVENT", QStringLiteral("RECEIVED"),
         QStringLiteral("The COC event 'RECEIVED' cannot be deleted: it is used by 2 custody entries."),
         "SELECT COUNT(*) FROM EVP_EVT"},
        {"Status", List::Statuses, "Description", QStringLiteral("PENDING"),
         QStringLiteral(
             "The analysis status 'PENDING' cannot be deleted: it is used by 1 item and 1 analysis task."),
         "SELECT COUNT(*) FROM CFG_AnalysisStatus"},
        {"Type", List::Types, "Description", QStringLiteral("DNA"),
         QStringLiteral("The analysis type 'DNA' cannot be deleted: it is used by 2 analysis tasks."),
         "SELECT COUNT(*) FROM CFG_AnalysisType"},
    };
    // ASSERT_TRUE ends the test when a row cannot be found, since a delete on the wrong current
    // row would make the later checks meaningless.
    for (const Case& c : inUse) {
        SCOPED_TRACE(c.name);
        DataSet& rows = list(c.list);
        const int before = count(QLatin1String(c.countSql));
        ASSERT_TRUE(moveTo(rows, QLatin1String(c.field), c.value));
        EXPECT_EQ(refusalOf([&] { lists->deleteCurrent(rows); }), c.refusal);
        EXPECT_EQ(count(QLatin1String(c.countSql)), before);
        EXPECT_TRUE(moveTo(rows, QLatin1String(c.field), c.value)) << "the list keeps the entry";
    }
    // What nothing uses goes, from the table and from the list.
    const Case unused[] = {
        {"Location",
         List::Locations,
         "BUILDING",
         QStringLiteral("ANNEX"),
         {},
         "SELECT COUNT(*) FROM EVP_LOC"},
        {"Event", List::Events, "EVENT", QStringLiteral("TO LAB"), {}, "SELECT COUNT(*) FROM EVP_EVT"},
        {"Status",
         List::Statuses,
         "Description",
         QStringLiteral("DONE"),
         {},
         "SELECT COUNT(*) FROM CFG_AnalysisStatus"},
        {"Type",
         List::Types,
         "Description",
         QStringLiteral("PRINTS"),
         {},
         "SELECT COUNT(*) FROM CFG_AnalysisType"},
    };
    // The inventory entry expected at the annex is the only use left of it.
    data->evidence().exec(QStringLiteral("DELETE FROM EvidenceInvItems"));
    // All four entries are now free: ANNEX lost its only use with the inventory items, and DONE,
    // PRINTS and TO LAB were never named.
    for (const Case& c : unused) {
        SCOPED_TRACE(c.name);
        DataSet& rows = list(c.list);
        const int before = count(QLatin1String(c.countSql));
        ASSERT_TRUE(moveTo(rows, QLatin1String(c.field), c.value));
        // EXPECT_TRUE sits inside the lambda, so a false return fails even though nothing was
        // thrown and refusalOf yields an empty string.
        EXPECT_EQ(refusalOf([&] { EXPECT_TRUE(lists->deleteCurrent(rows)); }), QString());
        EXPECT_EQ(count(QLatin1String(c.countSql)), before - 1);
        // After a successful delete, the entry can no longer be located in the list either, not
        // just in the table.
        EXPECT_FALSE(moveTo(rows, QLatin1String(c.field), c.value));
    }
}

// Deleting a row that was inserted but never posted only drops it. No delete reaches the table,
// and the list leaves edit state.
TEST_P(ReferenceListsTest, ANewRowNotPostedIsDroppedWithoutWritingAnything)
{
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM EVP_EVT"));
    lists->newEvent();
    EXPECT_TRUE(lists->deleteCurrent(lists->events()));
    EXPECT_FALSE(lists->events().isEditing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_EVT")), before);
    // Because showAll is on, the events list holds exactly the rows of EVP_EVT, so its count can
    // be compared with the table's.
    EXPECT_EQ(lists->events().recordCount(), before);
}

TEST_P(ReferenceListsTest, AnEventThatCustodyEntriesNameKeepsItsName)
{
    data->addItem(evp1);
    data->addEntry(evp1, QStringLiteral("RECEIVED"), QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    reread();
    WdMSTable& events = lists->events();

    ASSERT_TRUE(moveTo(events, QStringLiteral("EVENT"), QStringLiteral("RECEIVED")));
    events.edit();
    events.setValue(QStringLiteral("EVENT"), QStringLiteral("ARRIVED"));
    // The rename is checked against the stored name, RECEIVED, which one custody entry names. The
    // new name does not matter.
    EXPECT_EQ(refusalOf([&] { lists->post(events); }),
              QStringLiteral("The COC event 'RECEIVED' cannot be renamed: it is used by 1 custody entry."));
    EXPECT_TRUE(events.isEditing()) << "the user may put the name back";
    // Cancel restores the stored row. The count that follows proves the refused rename wrote
    // nothing.
    events.cancel();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_EVT WHERE EVENT = 'RECEIVED'")), 1);

    // The flags of an event in use may change; so may its letter case, which names the same event.
    events.edit();
    events.setValue(QStringLiteral("EVENT"), QStringLiteral("received"));
    events.setValue(QStringLiteral("ARCHIVE"), 1);
    EXPECT_EQ(refusalOf([&] { lists->post(events); }), QString());
    // Matching on upper-case RECEIVED shows that the "received" posted above was stored in
    // capitals. Only the flag changed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_EVT WHERE EVENT = 'RECEIVED' AND ARCHIVE = 1")),
              1);

    // An event no entry names may be renamed.
    ASSERT_TRUE(moveTo(events, QStringLiteral("EVENT"), QStringLiteral("TO LAB")));
    events.edit();
    events.setValue(QStringLiteral("EVENT"), QStringLiteral("TO THE LAB"));
    EXPECT_EQ(refusalOf([&] { lists->post(events); }), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_EVT WHERE EVENT = 'TO THE LAB'")), 1);
}

// --- input refused

struct InputCase
{
    const char* name;
    List list;
    // Each field is set to its value in the given order on the new row, before the post.
    std::vector<std::pair<const char*, const char*>> values;
    const char* refusal; // none: accepted
};

// The cases run in order against one fixture, and an accepted row stays, so later cases see the
// ones before them. An event is compared after trimming and capitals, so "received " is refused
// quoting the stored RECEIVED. Status and type refusals quote the text as it was typed.
const InputCase inputCases[] = {
    {"LocationWithoutBuilding", List::Locations, {{"ROOM", "A1"}}, "Building must not be empty."},
    {"LocationOfBlanks",
     List::Locations,
     {{"BUILDING", "   "}, {"ROOM", "A1"}},
     "Building must not be empty."},
    // An empty part and a missing one name the same place; letter case does not tell places apart.
    {"SamePlace",
     List::Locations,
     {{"BUILDING", "main"}, {"ROOM", "a1"}, {"SUBLOC1", ""}},
     "The storage location MAIN/A1 already exists."},
    {"ShelfOfThatPlace",
     List::Locations,
     {{"BUILDING", "MAIN"}, {"ROOM", "A1"}, {"SUBLOC1", "SHELF 1"}},
     nullptr},
    {"EventWithoutName", List::Events, {{"EVENT", ""}}, "Event must not be empty."},
    {"SameEvent", List::Events, {{"EVENT", "received "}}, "The COC event 'RECEIVED' already exists."},
    {"StatusWithoutName", List::Statuses, {{"Description", " "}}, "Description must not be empty."},
    {"SameStatus",
     List::Statuses,
     {{"Description", "pending"}},
     "The analysis status 'pending' already exists."},
    {"TypeWithoutName", List::Types, {{"Description", ""}}, "Description must not be empty."},
    {"SameType", List::Types, {{"Description", "Dna"}}, "The analysis type 'Dna' already exists."},
    {"NewType", List::Types, {{"Description", "Firearms"}}, nullptr},
};

TEST_P(ReferenceListsTest, BadInputIsRefusedNamingTheFieldOrTheEntryThereIs)
{
    // Sets up the entries that the "Same..." cases collide with: MAIN/A1, PENDING and DNA.
    Locations(*data).add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    addStatus(QStringLiteral("PENDING"), true, true);
    addType(QStringLiteral("DNA"));
    reread();
    for (const InputCase& c : inputCases) {
        SCOPED_TRACE(c.name);
        DataSet& rows = list(c.list);
        const int before = rows.recordCount();
        // Each list has its own new* call. These are used rather than a bare append, which is
        // assumed to give the row its defaults.
        switch (c.list) {
        case List::Locations:
            lists->newLocation();
            break;
        case List::Events:
            lists->newEvent();
            break;
        case List::Statuses:
            lists->newStatus();
            break;
        case List::Types:
            lists->newType();
            break;
        }
        for (const auto& [field, value] : c.values)
            rows.setValue(QLatin1String(field), QLatin1String(value));
        EXPECT_EQ(refusalOf([&] { lists->post(rows); }), c.refusal ? QLatin1String(c.refusal) : QString());
        EXPECT_EQ(rows.isEditing(), c.refusal != nullptr) << "a refused row waits for the user";
        // After a refusal this drops the unposted row. After an accepted post nothing is in edit,
        // so the posted row stays and the count grows by one.
        rows.cancel();
        EXPECT_EQ(rows.recordCount(), before + (c.refusal ? 0 : 1));
    }
}

TEST_P(ReferenceListsTest, LocationAndEventTextIsStoredInCapitalsWithoutBlanksAround)
{
    lists->newLocation();
    lists->locations().setValue(QStringLiteral("BUILDING"), QStringLiteral(" east wing "));
    lists->locations().setValue(QStringLiteral("ROOM"), QStringLiteral("b7"));
    lists->post(lists->locations());
    // Both parts were trimmed and capitalised before storing. DropOffPoint is stored as 0 although
    // it was never set.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_LOC WHERE BUILDING = 'EAST WING' AND ROOM = "
                                   "'B7' AND DropOffPoint = 0")),
              1);
    // The list stays on the posted row, whose LOCNO the server assigned. labelLocNo returns that
    // number because the new place is not a drop-off point.
    EXPECT_GT(lists->labelLocNo(), 0) << "the server numbered it";

    lists->newEvent();
    lists->events().setValue(QStringLiteral("EVENT"), QStringLiteral("released to owner"));
    lists->post(lists->events());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM EVP_EVT WHERE EVENT = 'RELEASED TO OWNER'")), 1);
}

// --- new rows

TEST_P(ReferenceListsTest, ANewEventIsNewWithBothFlagsClear)
{
    lists->newEvent();
    WdMSTable& events = lists->events();
    // newEvent leaves the list in Insert state with EVENT preset to NEW, so a post without typing
    // still stores a valid name.
    EXPECT_EQ(events.state(), DataSetState::Insert);
    EXPECT_EQ(events.text(QStringLiteral("EVENT")), QStringLiteral("NEW"));
    EXPECT_FALSE(events.boolean(QStringLiteral("CUSTODY")));
    EXPECT_FALSE(events.boolean(QStringLiteral("ARCHIVE")));
    lists->post(events);
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM EVP_EVT WHERE EVENT = 'NEW' AND CUSTODY = 0 AND ARCHIVE = 0")),
              1);
}

TEST_P(ReferenceListsTest, TheFirstStatusOfAnEmptyListIsTheDefaultAndLaterOnesAreNot)
{
    // This holds only because the fixture starts with no statuses. The default rule tested below
    // applies only to the first status.
    ASSERT_TRUE(lists->statuses().isEmpty());
    for (const char* name : {"PENDING", "DONE", "CANCELLED"}) {
        SCOPED_TRACE(name);
        lists->newStatus();
        lists->statuses().setValue(QStringLiteral("Description"), QLatin1String(name));
        lists->post(lists->statuses());
        // Every status posted through the list is active. Only PENDING, posted while the list was
        // still empty, gets the default flag.
        EXPECT_EQ(statusRow(QLatin1String(name)), (StatusRow{true, std::string_view(name) == "PENDING"}));
    }
    EXPECT_EQ(defaults(), QStringList{QStringLiteral("PENDING")});

    lists->newType();
    lists->types().setValue(QStringLiteral("Description"), QStringLiteral("DNA"));
    // A type posted through the list is stored active, with Include = 1, like a status.
    lists->post(lists->types());
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM CFG_AnalysisType WHERE Description = 'DNA' AND Include = 1")),
              1);
}

// --- active, inactive and the default

TEST_P(ReferenceListsTest, TheDefaultStaysActiveAndAReactivatedStatusIsNotTheDefault)
{
    addStatus(QStringLiteral("PENDING"), true, true);
    addStatus(QStringLiteral("DONE"));
    reread();
    WdMSQuery& statuses = lists->statuses();

    ASSERT_TRUE(moveTo(statuses, QStringLiteral("Description"), QStringLiteral("PENDING")));
    // Deactivating the default is refused outright. The row keeps both flags and is not left in
    // edit.
    EXPECT_EQ(lists->toggleStatusActive(), ReferenceLists::StatusToggle::DefaultRefused);
    EXPECT_EQ(statusRow(QStringLiteral("PENDING")), (StatusRow{true, true}));
    EXPECT_FALSE(statuses.isEditing());

    ASSERT_TRUE(moveTo(statuses, QStringLiteral("Description"), QStringLiteral("DONE")));
    EXPECT_EQ(lists->toggleStatusActive(), ReferenceLists::StatusToggle::Toggled);
    EXPECT_EQ(statusRow(QStringLiteral("DONE")), (StatusRow{false, false}));
    // An inactive status cannot become the default.
    EXPECT_FALSE(lists->setDefaultStatus());
    EXPECT_EQ(defaults(), QStringList{QStringLiteral("PENDING")});
    // Toggling twice brings Include back but not Default, because only setDefaultStatus sets that
    // flag.
    EXPECT_EQ(lists->toggleStatusActive(), ReferenceLists::StatusToggle::Toggled);
    EXPECT_EQ(statusRow(QStringLiteral("DONE")), (StatusRow{true, false}));

    // A filter that hides every row leaves no current row, and the toggle then reports NoRow
    // instead of throwing.
    statuses.setFilter([](const DataSet&) { return false; });
    EXPECT_EQ(lists->toggleStatusActive(), ReferenceLists::StatusToggle::NoRow);
    lists->showAll();
    EXPECT_EQ(statuses.recordCount(), 2) << "inactive entries are listed too";

    // toggleTypeActive reports with a bool, and false when the types list is empty.
    EXPECT_FALSE(lists->toggleTypeActive()) << "no types";
    addType(QStringLiteral("DNA"));
    reread();
    ASSERT_TRUE(moveTo(lists->types(), QStringLiteral("Description"), QStringLiteral("DNA")));
    EXPECT_TRUE(lists->toggleTypeActive());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CFG_AnalysisType WHERE Include = 0")), 1);
}

TEST_P(ReferenceListsTest, SetDefaultMovesTheDefaultToTheCurrentStatus)
{
    addStatus(QStringLiteral("PENDING"), true, true);
    addStatus(QStringLiteral("DONE"));
    // OLD is inactive. defaults() showing only COMPLETED afterwards proves that neither PENDING
    // nor OLD kept the flag.
    addStatus(QStringLiteral("OLD"), false);
    reread();
    WdMSQuery& statuses = lists->statuses();
    ASSERT_TRUE(moveTo(statuses, QStringLiteral("Description"), QStringLiteral("DONE")));
    // A change of the row in edit is posted with it.
    statuses.edit();
    statuses.setValue(QStringLiteral("Description"), QStringLiteral("COMPLETED"));
    // The pending description change is posted together with the new default, so the default lands
    // on COMPLETED rather than DONE.
    EXPECT_TRUE(lists->setDefaultStatus());
    EXPECT_EQ(defaults(), QStringList{QStringLiteral("COMPLETED")});
    EXPECT_EQ(statuses.text(QStringLiteral("Description")), QStringLiteral("COMPLETED"))
        << "the list stays on the row";
    EXPECT_TRUE(statuses.boolean(QStringLiteral("Default"))) << "the list shows the new default";
    ASSERT_TRUE(moveTo(statuses, QStringLiteral("Description"), QStringLiteral("PENDING")));
    // The old default's flag is cleared in the list as well as in the table.
    EXPECT_FALSE(statuses.boolean(QStringLiteral("Default")));
}

TEST_P(ReferenceListsTest, ASetDefaultThatFailsLeavesTheOldDefault)
{
    addStatus(QStringLiteral("PENDING"), true, true);
    const QString done = addStatus(QStringLiteral("DONE"));
    reread();
    // The engine refuses to write the new default after the old one would have been cleared.
    data->failOn(QStringLiteral("no_new_default"), QStringLiteral("UPDATE"),
                 QStringLiteral("CFG_AnalysisStatus"), QStringLiteral("NEW.UniqueKey = '%1'").arg(done));
    ASSERT_TRUE(moveTo(lists->statuses(), QStringLiteral("Description"), QStringLiteral("DONE")));
    // The "database: " prefix shows the failure came as a DbError rather than as a refusal from
    // the list's rules.
    EXPECT_TRUE(refusalOf([&] { lists->setDefaultStatus(); }).startsWith(QStringLiteral("database: ")));
    // PENDING still being the only default shows that the clearing of the old default was undone
    // along with the failed write.
    EXPECT_EQ(defaults(), QStringList{QStringLiteral("PENDING")});
    EXPECT_EQ(recordlocks::heldCount(), 0) << "the rows' locks are given back";
}

TEST_P(ReferenceListsTest, ASetDefaultWhileAnotherWorkstationEditsTheOldDefaultIsRefused)
{
    addStatus(QStringLiteral("PENDING"), true, true);
    addStatus(QStringLiteral("DONE"));
    reread();
    // A second connection to the Evidence database stands in for another workstation. Putting its
    // row into edit holds that row's record lock.
    const std::unique_ptr<WdSqlDatabase> other = data->dbs.connect(QStringLiteral("Evidence"));
    WdMSQuery held(other.get(),
                   {QStringLiteral("SELECT * FROM CFG_AnalysisStatus WHERE Description = 'PENDING'")});
    held.open();
    held.edit();
    ASSERT_TRUE(moveTo(lists->statuses(), QStringLiteral("Description"), QStringLiteral("DONE")));
    // Moving the default must also change PENDING, whose lock the other connection holds, so the
    // call fails with the "lock: " prefix.
    EXPECT_TRUE(refusalOf([&] { lists->setDefaultStatus(); }).startsWith(QStringLiteral("lock: ")));
    EXPECT_EQ(defaults(), QStringList{QStringLiteral("PENDING")});
    held.cancel();
    // Once cancel gives the lock back, the same call succeeds and moves the default.
    EXPECT_TRUE(lists->setDefaultStatus());
    EXPECT_EQ(defaults(), QStringList{QStringLiteral("DONE")});
}

// --- labels

TEST_P(ReferenceListsTest, OnlyAStoredLocationThatIsNoDropOffPointHasALabel)
{
    Locations places(*data);
    const qint64 shelf = places.add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    const qint64 counter = places.add(QStringLiteral("FRONT"), QStringLiteral("DESK"));
    data->evidence().exec(QStringLiteral("UPDATE EVP_LOC SET DropOffPoint = 1 WHERE LOCNO = :L"),
                          {{"L", counter}});
    reread();
    WdMSTable& locations = lists->locations();
    ASSERT_TRUE(moveTo(locations, QStringLiteral("LOCNO"), shelf));
    // A stored location that is not a drop-off point gives its own LOCNO. Every other case below
    // gives -1.
    EXPECT_EQ(lists->labelLocNo(), shelf);
    ASSERT_TRUE(moveTo(locations, QStringLiteral("LOCNO"), counter));
    EXPECT_EQ(lists->labelLocNo(), -1);
    lists->newLocation();
    EXPECT_EQ(lists->labelLocNo(), -1) << "not numbered yet";
    locations.cancel();
    // With the list closed there is no current row at all, and labelLocNo still answers -1.
    locations.close();
    EXPECT_EQ(lists->labelLocNo(), -1);
}

TEST_P(ReferenceListsTest, ADeletedLocationLeavesThePickList)
{
    const qint64 shelf = Locations(*data).add(QStringLiteral("MAIN"), QStringLiteral("A1"));
    reread();
    // The pick list is refreshed and checked first, so its later miss can only come from the
    // delete.
    module->qryEvpLocLookup().refresh();
    ASSERT_TRUE(module->qryEvpLocLookup().locate(QStringLiteral("LOCNO"), shelf));
    ASSERT_TRUE(moveTo(lists->locations(), QStringLiteral("LOCNO"), shelf));
    ASSERT_TRUE(lists->deleteCurrent(lists->locations()));
    // Deleting through lists does not by itself update the module's pick list. refreshLookups is
    // what makes the location leave it.
    lists->refreshLookups();
    EXPECT_FALSE(module->qryEvpLocLookup().locate(QStringLiteral("LOCNO"), shelf));
}

TEST_P(ReferenceListsTest, TheListsOutliveTheirRules)
{
    // The rules object is destroyed while the module and its tables stay open.
    lists.reset();
    // The module's lists live on after the window: a post then calls nothing that is gone.
    WdMSTable& events = module->tblEvpEvent();
    events.append();
    events.setValue(QStringLiteral("EVENT"), QStringLiteral("RECEIVED"));
    // Posting through the table itself, without lists->post, then completes with nothing thrown.
    EXPECT_EQ(refusalOf([&] { events.post(); }), QString());
}

// Each test runs once per engine from allEngines, and engineParamName names each run after its
// engine.
INSTANTIATE_TEST_SUITE_P(Engines, ReferenceListsTest, ::testing::ValuesIn(allEngines()), engineParamName);
