// Importing an offense's property and persons into an evidence item, on both engines: what is copied,
// the replace question, the access test, hostile search texts, and all-or-nothing on every failure.
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "evidence/OffenseImport.h"
#include "evidence/OffenseImportWindow.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "ui/ProgramAbout.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTableView>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// item is the evidence item that every import writes into; offenseNo has property and persons,
// emptyOffense has neither, and restricted is the offense that the access tests refuse.
const QString item = QStringLiteral("SO26000001");
const QString offenseNo = QStringLiteral("SO26OFF000042");
const QString emptyOffense = QStringLiteral("SO26OFF000043");
const QString restricted = QStringLiteral("SO26OFF000044");

// Builds, on each engine, one item, three offenses, a property type, three person types, three
// property entries and three persons, then the module with the item opened. The importer lives in
// core, so each importer() call replaces it, and it is destroyed before the module.
class OffenseImportTest : public CustodyEngineTest
{
protected:
    void SetUp() override
    {
        CustodyEngineTest::SetUp();
        // A skipped engine set up no databases, so the inserts below would fail.
        if (IsSkipped())
            return;
        WdSqlDatabase& db = data->evidence();
        data->addItem(item);
        // The old description and offense number show which fields an import replaces: DESCRIPT
        // stays OLD when no property is chosen, while OFFENSENO is replaced.
        db.exec("UPDATE EVP_PRP SET DESCRIPT = 'OLD', OFFENSENO = 'OLDNO' WHERE EVPNO = :N", {{"N", item}});
        // Only this offense has a date, a reporting officer and an investigator; the full import
        // test checks that they are copied.
        offenses().exec("INSERT INTO Offense (UniqueKey, OffenseNo, OffDesc, OCCUR_DATE, OffRepNo, OffRepName, INVASSNAME, INVASSNO) "
                        "VALUES ('OF1', :O, 'BURGLARY', :D, '417', 'SGT SMITH', 'DET JONES', '221')",
                        {{"O", offenseNo}, {"D", QDateTime(QDate(2026, 2, 3), QTime(0, 0))}});
        offenses().exec("INSERT INTO Offense (UniqueKey, OffenseNo, OffDesc) VALUES ('OF2', :O, 'NOISE')", {{"O", emptyOffense}});
        // This offense's investigator name and call number appear in the restricted-access
        // warning.
        offenses().exec("INSERT INTO Offense (UniqueKey, OffenseNo, OffDesc, INVASSNAME, INVASSNO) VALUES ('OF3', :O, 'SECRET', 'DET JONES', '221')",
                        {{"O", restricted}});
        // P1 refers to type T1.
        cfg().exec("INSERT INTO CfgPropertyType (UniqueKey, Description) VALUES ('T1', 'Handgun')");
        // Person type codes with their descriptions; the import lines put each description,
        // lower-cased, after 'a' ('a owner', 'a suspect').
        const std::pair<const char*, const char*> personTypes[] = {{"OW", "Owner"}, {"SU", "Suspect"}, {"WI", "Witness"}};
        for (const auto& [code, description] : personTypes)
            cfg().exec("INSERT INTO CfgOffenseReportPersonType (UniqueKey, Code, Description) VALUES (:K, :C, :D)",
                       {{"K", newUniqueKey()}, {"C", code}, {"D", description}});
        // P1 is a gun with an owner and a suspect; P2 found property without persons; P3 is in another item.
        addEntry("P1", "E", "T1", "pistol", "SN-1", "PER1", "PER2", {});
        addEntry("P2", "F", {}, "wallet", "SN-2", {}, {}, {});
        addEntry("P3", "E", {}, "knife", "SN-3", {}, {}, QStringLiteral("SO26000099"));
        // PER1 has a title, a middle name and a birth date; PER2 has no title, an empty middle
        // name and no date; PER3 is a witness tied to no entry. Between them they cover every
        // branch of the built names.
        addPerson("PER1", "OW", "DOE", "JR", "JOHN", "Q", QDate(1980, 5, 6));
        addPerson("PER2", "SU", "ROE", {}, "RICHARD", "", {});
        addPerson("PER3", "WI", "WITT", {}, "WENDY", "A", QDate(1990, 1, 2));
        createModule();
        // The user number 1002 is not listed in OffenseAccess, which the server access test relies
        // on.
        module->setUserDetails(QStringLiteral("1002"), QStringLiteral("JOHN DOE"), QStringLiteral("PATROL"));
        openItem();
    }

    void TearDown() override
    {
        // The import works on the module's statements: it goes first.
        core.reset();
        CustodyEngineTest::TearDown();
    }

    WdSqlDatabase& cfg() { return *data->connections[1]; }
    WdSqlDatabase& offenses() { return *data->connections[2]; }

    void addEntry(const char* key, const char* code, const QString& type, const char* article, const char* serNo, const QString& owner,
                  const QString& seizedFrom, const QString& evpNo)
    {
        // An empty text is bound as a typed null string, so the column holds NULL rather than an
        // empty text: P2 and P3 get no type and no persons, and P1 and P2 get no item link.
        const auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); };
        // Every entry belongs to offenseNo and has the value 250.5; its description is the article
        // followed by ' desc', so P1 gets 'pistol desc'.
        offenses().exec("INSERT INTO OFF_PRP (UniqueKey, OffenseNo, Code, Article, FK_PropertyType, Descript, SerNo, Value, "
                        "PersonOwnerFKey, PersonSeizedFromFKey, EVPNO) VALUES (:K, :O, :C, :A, :T, :D, :S, 250.5, :OW, :SF, :E)",
                        {{"K", key}, {"O", offenseNo}, {"C", code}, {"A", article}, {"T", orNull(type)},
                         {"D", QStringLiteral("%1 desc").arg(QLatin1String(article))}, {"S", serNo}, {"OW", orNull(owner)},
                         {"SF", orNull(seizedFrom)}, {"E", orNull(evpNo)}});
    }
    void addPerson(const char* key, const char* code, const char* last, const QString& title, const char* first, const char* middle,
                   const QDate& dob)
    {
        // Each person's ECSOID is MNI-<key>, which itemPerson uses to find the person's copy in
        // EVP_PER by MNINO. Race W and sex M give the 'W/M' in the built names.
        offenses().exec("INSERT INTO off_per (UniqueKey, OffenseNo, CODE, ECSOID, LNAME, TITLE, FNAME, MNAME, DOB, RACE, SEX) "
                        "VALUES (:K, :O, :C, :M, :L, :T, :F, :MI, :D, 'W', 'M')",
                        {{"K", key}, {"O", offenseNo}, {"C", code}, {"M", QStringLiteral("MNI-%1").arg(QLatin1String(key))}, {"L", last},
                         {"T", title}, {"F", first}, {"MI", middle},
                         {"D", dob.isValid() ? QVariant(QDateTime(dob, QTime(0, 0))) : QVariant(QMetaType(QMetaType::QDateTime))}});
    }

    void openItem()
    {
        WdMSQuery& view = module->qryViewEvp();
        // The number parameter only takes effect on reopening, so the view is closed first.
        view.close();
        view.paramByName(QStringLiteral("EvpNo")).value = item;
        view.open();
    }

    OffenseImport& importer(OffenseImport::AccessTest access = {})
    {
        // Each call destroys the previous importer and builds a new one; without an access test,
        // every offense number is allowed.
        core = std::make_unique<OffenseImport>(*module, access ? std::move(access) : [](const QString&) { return true; });
        return *core;
    }
    void chooseProperty(const char* key)
    {
        // locate makes the entry current, and the toggle then chooses the current entry; a failed
        // locate returns from this helper only.
        ASSERT_TRUE(module->qryOffPrp().locate(QStringLiteral("UniqueKey"), QString::fromLatin1(key)));
        module->toggleCurrentProperty();
    }
    void tickPerson(const char* key)
    {
        ASSERT_TRUE(module->qryOffPer().locate(QStringLiteral("UniqueKey"), QString::fromLatin1(key)));
        module->toggleCurrentPerson();
    }
    void linkEntry(const char* key, const QString& evpNo)
    {
        offenses().exec("UPDATE OFF_PRP SET EVPNO = :E WHERE UniqueKey = :K", {{"E", evpNo}, {"K", key}});
    }

    QString itemValue(const char* column)
    {
        // Trimmed so that a padded column value compares equal to plain text.
        return data->evidence()
            .scalar(QStringLiteral("SELECT %1 FROM EVP_PRP WHERE EVPNO = :N").arg(QLatin1String(column)), {{"N", item}})
            .toString()
            .trimmed();
    }
    QString linkOf(const char* key)
    {
        return offenses().scalar("SELECT EVPNO FROM OFF_PRP WHERE UniqueKey = :K", {{"K", key}}).toString().trimmed();
    }
    // The item person of an offense person, found by its name index number: key, name, type.
    QStringList itemPerson(const char* offenseKey)
    {
        // Finds the copy of an offense person by MNINO = MNI-<key>, and returns an empty list when
        // there is none.
        QSqlQuery q = data->evidence().exec("SELECT UNIQUEKEY, NAME, PERSONTYPE FROM EVP_PER WHERE EVPNO = :N AND MNINO = :M",
                                            {{"N", item}, {"M", QStringLiteral("MNI-%1").arg(QLatin1String(offenseKey))}});
        if (!q.next())
            return {};
        // The key, the trimmed name and the trimmed person type code, in that order.
        return {q.value(0).toString(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed()};
    }
    int itemPersons() { return data->evidence().scalar("SELECT COUNT(*) FROM EVP_PER WHERE EVPNO = :N", {{"N", item}}).toInt(); }

    // Everything an import may change, as text.
    QStringList snapshot()
    {
        // Holds the item's whole row, the link of every offense entry, and the number of item
        // persons. Tests compare a snapshot taken before an import with one taken after to show
        // that nothing changed.
        QStringList rows;
        QSqlQuery q = data->evidence().exec("SELECT * FROM EVP_PRP WHERE EVPNO = :N", {{"N", item}});
        while (q.next()) {
            // Field names are upper-cased so that both engines produce the same text.
            for (int i = 0; i < q.record().count(); ++i)
                rows << q.record().fieldName(i).toUpper() + QLatin1Char('=') + q.value(i).toString();
        }
        QSqlQuery links = offenses().exec("SELECT UniqueKey, EVPNO FROM OFF_PRP ORDER BY UniqueKey");
        while (links.next())
            rows << links.value(0).toString() + QStringLiteral(" -> ") + links.value(1).toString();
        rows << QStringLiteral("persons %1").arg(itemPersons());
        return rows;
    }

    // A failure on the database's side on any table of a connection (see EvidenceDatabases::failOn).
    void failOn(WdSqlDatabase& db, const QString& name, const QString& operation, const QString& table, const QString& condition)
    {
        // On SQLite the trigger aborts with its own name as the message whenever the condition
        // holds; the failure test then looks for that name in the error.
        if (GetParam() == Engine::SQLite) {
            db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT, '%1'); END")
                        .arg(name, operation, table, condition));
            return;
        }
        // PostgreSQL triggers run a function, so a function with the same name raises the name,
        // and the trigger calls it for each row that meets the condition.
        db.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION '%1'; END $$ LANGUAGE plpgsql").arg(name));
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW WHEN (%4) EXECUTE FUNCTION %1()")
                    .arg(name, operation, table, condition));
    }

    // Answers yes to any question, such as whether to replace the item's link.
    static bool yes(const TaskDialogSpec&) { return true; }

    std::unique_ptr<OffenseImport> core;
};

TEST_P(OffenseImportTest, AFullImportCopiesTheOffenseTheEntryAndThePersonsWithTheirReferences)
{
    OffenseImport& imp = importer();
    // Blanks around the number are accepted.
    ASSERT_TRUE(imp.load(QStringLiteral(" ") + offenseNo + QStringLiteral(" ")).loaded);
    // P3 belongs to another item and is not offered; the article comes from the property type when known.
    EXPECT_EQ(module->qryOffPrp().recordCount(), 2);
    // Choosing P1 also ticks its two persons, which are listed as PER2 then PER1, and the ticked
    // PER3 follows them.
    chooseProperty("P1");
    tickPerson("PER3");
    EXPECT_EQ(module->selectedPersons(), (QStringList{"PER2", "PER1", "PER3"}));
    bool asked = false;
    // The assignment returns true, so a replace question would have been answered yes; asked
    // records that no question came.
    const auto result = imp.finish(item, [&](const TaskDialogSpec&) { return asked = true; });
    EXPECT_FALSE(asked) << "the item had no link to replace";
    ASSERT_EQ(result.outcome, OffenseImport::FinishResult::Outcome::Imported) << result.message.toStdString();

    EXPECT_EQ(itemValue("OFFENSENO"), offenseNo);
    EXPECT_EQ(itemValue("OFFENSE"), QStringLiteral("BURGLARY"));
    EXPECT_EQ(itemValue("OFFREPNO"), QStringLiteral("417"));
    EXPECT_EQ(itemValue("OFFREPNAME"), QStringLiteral("SGT SMITH"));
    EXPECT_EQ(itemValue("DESCRIPT"), QStringLiteral("pistol desc"));
    EXPECT_EQ(itemValue("SERNO"), QStringLiteral("SN-1"));
    EXPECT_EQ(itemValue("FK_PropertyType"), QStringLiteral("T1"));
    // P1 now links to the item, P2 stays unlinked, and P3 keeps its other item.
    EXPECT_EQ(linkOf("P1"), item);
    EXPECT_EQ(linkOf("P2"), QString());
    EXPECT_EQ(linkOf("P3"), QStringLiteral("SO26000099"));

    ASSERT_EQ(itemPersons(), 3);
    const QStringList owner = itemPerson("PER1"), suspect = itemPerson("PER2"), witness = itemPerson("PER3");
    // A name is built as last name and title, a comma, first and middle name, race/sex, and birth
    // date: DOE, JR, JOHN, Q, W, M and 1980-05-06 give 'DOE JR, JOHN Q W/M 05/06/1980'.
    EXPECT_EQ(owner.mid(1), (QStringList{"DOE JR, JOHN Q W/M 05/06/1980", "OW"}));
    // Without a middle name the name ends in a blank, as the name index writes it.
    EXPECT_EQ(suspect.mid(1), (QStringList{"ROE, RICHARD  W/M", "SU"}));
    EXPECT_EQ(witness.mid(1), (QStringList{"WITT, WENDY A W/M 01/02/1990", "WI"}));
    // The references moved from the offense persons to the new item persons.
    EXPECT_EQ(itemValue("PersonOwnerFKey"), owner.value(0));
    EXPECT_EQ(itemValue("PersonSeizedFromFKey"), suspect.value(0));
    // No entry named a released-to person, so that reference stays empty.
    EXPECT_EQ(itemValue("PersonReleasedToFKey"), QString());

    // One line for the offense, one for the entry under its type description, and one for each
    // person in the order of selectedPersons.
    EXPECT_EQ(result.lines, (QStringList{"Offense information has been imported from " + offenseNo + ".",
                                         "HANDGUN has been imported as evidence.", "DOE JR, JOHN Q has been imported as a owner.",
                                         "ROE, RICHARD  has been imported as a suspect.", "WITT, WENDY A has been imported as a witness."}));
    // Every record lock taken during the import has been released.
    EXPECT_EQ(recordlocks::heldCount(), 0);
}

TEST_P(OffenseImportTest, ReplacingTheItemsLinkFreesTheOldEntryAndDecliningChangesNothing)
{
    // With P2 linked to the item, load leaves it out and finish has an old link to replace.
    linkEntry("P2", item);
    OffenseImport& imp = importer();
    ASSERT_TRUE(imp.load(offenseNo).loaded);
    // P2 is linked and not offered; P1 is.
    EXPECT_EQ(module->qryOffPrp().recordCount(), 1);
    chooseProperty("P1");
    const QStringList before = snapshot();

    TaskDialogSpec asked;
    // Declining returns Cancelled, and the question is kept so its text can be checked.
    auto declined = imp.finish(item, [&](const TaskDialogSpec& q) {
        asked = q;
        return false;
    });
    EXPECT_EQ(declined.outcome, OffenseImport::FinishResult::Outcome::Cancelled);
    EXPECT_EQ(asked.title, QStringLiteral("Replace Property Link"));
    EXPECT_EQ(asked.instruction, "A property item has already been imported from Offense to this\n\revidence record [" + item + "].");
    EXPECT_EQ(asked.commandLinks.value(1), QStringLiteral("Cancel import and keep the current property item link"));
    EXPECT_EQ(snapshot(), before);

    // The same importer finishes again after the refusal; this time yes moves the link from P2 to
    // P1.
    const auto replaced = imp.finish(item, yes);
    ASSERT_EQ(replaced.outcome, OffenseImport::FinishResult::Outcome::Imported);
    EXPECT_EQ(linkOf("P1"), item);
    EXPECT_EQ(linkOf("P2"), QString()) << "the old entry can be imported again";
}

TEST_P(OffenseImportTest, FinishingWithoutPropertyKeepsTheOldLinkAndImportsTheTickedPersons)
{
    linkEntry("P2", item);
    OffenseImport& imp = importer();
    ASSERT_TRUE(imp.load(offenseNo).loaded);
    tickPerson("PER3");
    const auto result = imp.finish(item, [](const TaskDialogSpec&) -> bool {
        ADD_FAILURE() << "nothing is replaced, nothing to ask";
        return false;
    });
    ASSERT_EQ(result.outcome, OffenseImport::FinishResult::Outcome::Imported);
    // P2 keeps its link and the description stays OLD, yet the offense number is imported.
    EXPECT_EQ(linkOf("P2"), item);
    EXPECT_EQ(itemValue("DESCRIPT"), QStringLiteral("OLD"));
    EXPECT_EQ(itemValue("OFFENSENO"), offenseNo);
    EXPECT_EQ(itemPersons(), 1);
    // Two lines: one for the offense information and one for PER3.
    EXPECT_EQ(result.lines.size(), 2);
}

// An item that still names an offense person (an earlier import left the reference) has it moved to
// the ticked person's copy even when no entry is imported; the references to others stay.
TEST_P(OffenseImportTest, WithoutPropertyAReferenceToATickedPersonStillMoves)
{
    // PER3 is an offense person's key left in the released-to reference; ELSEWHERE matches no
    // ticked person.
    data->evidence().exec("UPDATE EVP_PRP SET PersonReleasedToFKey = 'PER3', PersonOwnerFKey = 'ELSEWHERE' WHERE EVPNO = :N", {{"N", item}});
    OffenseImport& imp = importer();
    ASSERT_TRUE(imp.load(offenseNo).loaded);
    tickPerson("PER3");
    ASSERT_EQ(imp.finish(item, [](const TaskDialogSpec&) { return true; }).outcome, OffenseImport::FinishResult::Outcome::Imported);
    const QStringList witness = itemPerson("PER3");
    ASSERT_FALSE(witness.isEmpty());
    EXPECT_EQ(itemValue("PersonReleasedToFKey"), witness.value(0));
    EXPECT_EQ(itemValue("PersonOwnerFKey"), QStringLiteral("ELSEWHERE"));
}

TEST_P(OffenseImportTest, AChosenEntryHiddenByTheTypeIsNotImportedButItsPersonsAre)
{
    OffenseImport& imp = importer();
    ASSERT_TRUE(imp.load(offenseNo).loaded);
    chooseProperty("P1");
    // The Found filter hides P1, a code E entry, and leaves only P2 shown, while P1 stays chosen.
    imp.setFilter(OffensePropertyFilter::Found);
    EXPECT_EQ(module->qryOffPrp().recordCount(), 1);
    EXPECT_EQ(module->selectedProperty(), QStringLiteral("P1"));
    const auto result = imp.finish(item, yes);
    ASSERT_EQ(result.outcome, OffenseImport::FinishResult::Outcome::Imported);
    // P1 gets no link, yet its two persons are copied.
    EXPECT_EQ(linkOf("P1"), QString());
    EXPECT_EQ(itemPersons(), 2);
}

// A failure at each step of the import, with an old link to keep.
struct FailureCase
{
    // Makes the trigger name fail_<name> and labels the trace.
    const char* name;
    // True puts the trigger on the offense connection, false on the evidence connection.
    bool onOffenseTable;
    const char* operation;
    const char* table;
    const char* condition;
};

TEST_P(OffenseImportTest, AFailureAtAnyStepLeavesEverythingAsItWasAndReleasesTheLocks)
{
    // Each case fails one step: writing the offense information (the number changes from OLDNO),
    // unlinking P2, linking P1, copying P1 into the item, adding PER3's copy, and moving the
    // seized-from reference away from PER2.
    const FailureCase cases[] = {
        {"offense_info", false, "UPDATE", "EVP_PRP", "NEW.OFFENSENO <> OLD.OFFENSENO"},
        {"unlink_old", true, "UPDATE", "OFF_PRP", "OLD.UniqueKey = 'P2'"},
        {"link_new", true, "UPDATE", "OFF_PRP", "NEW.UniqueKey = 'P1'"},
        {"copy_entry", false, "UPDATE", "EVP_PRP", "NEW.SERNO = 'SN-1'"},
        {"add_last_person", false, "INSERT", "EVP_PER", "NEW.MNINO = 'MNI-PER3'"},
        {"move_reference", false, "UPDATE", "EVP_PRP", "NEW.PersonSeizedFromFKey <> 'PER2'"},
    };
    // P2 is linked once for all cases; each case must leave that link in place.
    linkEntry("P2", item);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString trigger = QStringLiteral("fail_") + QLatin1String(c.name);
        // The trigger goes on the database that holds the table.
        failOn(c.onOffenseTable ? offenses() : data->evidence(), trigger, QLatin1String(c.operation), QLatin1String(c.table),
               QLatin1String(c.condition));
        // A fresh importer for each case, loaded and chosen the same way, so only the failing step
        // differs.
        OffenseImport& imp = importer();
        ASSERT_TRUE(imp.load(offenseNo).loaded);
        chooseProperty("P1");
        tickPerson("PER3");
        const QStringList before = snapshot();
        // finish must throw Error; returning normally means the failure was not hit.
        try {
            imp.finish(item, yes);
            ADD_FAILURE() << "the import went through the failure";
        } catch (const Error& e) {
            // The failure came from the step meant, not from an earlier one.
            EXPECT_TRUE(e.message().contains(trigger)) << e.message().toStdString();
        }
        // The item row, the links and the persons are as before, P2 keeps its link, and no locks
        // remain.
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(linkOf("P2"), item);
        EXPECT_EQ(recordlocks::heldCount(), 0);
        WdSqlDatabase& db = c.onOffenseTable ? offenses() : data->evidence();
        // SQLite drops a trigger by its name alone, while PostgreSQL also needs the table.
        db.exec(QStringLiteral("DROP TRIGGER %1%2").arg(trigger, GetParam() == Engine::SQLite ? QString() : QStringLiteral(" ON ") + QLatin1String(c.table)));
    }
    // With the failures gone the same import goes through.
    OffenseImport& imp = importer();
    ASSERT_TRUE(imp.load(offenseNo).loaded);
    chooseProperty("P1");
    tickPerson("PER3");
    EXPECT_EQ(imp.finish(item, yes).outcome, OffenseImport::FinishResult::Outcome::Imported);
    // Three persons: PER1 and PER2 from P1, and the ticked PER3.
    EXPECT_EQ(itemPersons(), 3);
}

TEST_P(OffenseImportTest, AccessIsTestedWhenLoadingAndAgainAtFinish)
{
    bool allowed = true;
    // The test always refuses restricted, and refuses every number once allowed is false.
    OffenseImport& imp = importer([&](const QString& number) { return allowed && number != restricted; });
    const auto refused = imp.load(restricted);
    EXPECT_FALSE(refused.loaded);
    // The warning names the offense's lead investigator and call number from its row.
    EXPECT_EQ(refused.warning, "             Offense " + restricted + " has restricted access.\n\nSee Lead Investigator DET JONES Call No: 221   for access.");
    // A refused load leaves the property query closed, so nothing can be finished.
    EXPECT_FALSE(module->qryOffPrp().isActive());
    EXPECT_FALSE(imp.canFinish());

    ASSERT_TRUE(imp.load(offenseNo).loaded);
    chooseProperty("P1");
    const QStringList before = snapshot();
    // Access is withdrawn after the load; finish tests access again and returns Refused without
    // writing anything.
    allowed = false;
    const auto result = imp.finish(item, yes);
    EXPECT_EQ(result.outcome, OffenseImport::FinishResult::Outcome::Refused);
    EXPECT_TRUE(result.message.contains(QStringLiteral("restricted access")));
    EXPECT_EQ(snapshot(), before);
}

TEST_P(OffenseImportTest, TheServerAccessTestIsUsedWithoutAnother)
{
    // OffenseAccess lists only user 2001 for restricted.
    offenses().exec("INSERT INTO OffenseAccess (UniqueKey, OffenseNo, PerNo) VALUES ('A1', :O, '2001')", {{"O", restricted}});
    // Built without an access test, so the server's access test decides.
    OffenseImport imp(*module);
    EXPECT_FALSE(imp.load(restricted).loaded);
    // Once the module's user is 2001, the same number loads.
    module->setUserDetails(QStringLiteral("2001"), {}, {});
    EXPECT_TRUE(imp.load(restricted).loaded);
}

TEST_P(OffenseImportTest, UnknownAndHostileNumbersLoadNothingWithAClearWarning)
{
    // Texts that must be taken as plain numbers: an unknown number, quote tricks, the pattern
    // characters % and _, a statement, control characters, and a 5000-character text.
    const QString hostile[] = {QStringLiteral("NOSUCH"),
                               QStringLiteral("' OR '1'='1"),
                               QStringLiteral("%"),
                               QStringLiteral("SO26OFF00004_"),
                               QStringLiteral("'; DELETE FROM OFF_PRP; --"),
                               QStringLiteral("SO26\x01OFF\n42"),
                               QString(5000, QLatin1Char('A'))};
    OffenseImport& imp = importer();
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.left(40).toStdString());
        OffenseImport::LoadResult result;
        ASSERT_NO_THROW(result = imp.load(text));
        EXPECT_FALSE(result.loaded);
        EXPECT_TRUE(result.warning.startsWith(QStringLiteral("             Offense ")));
        EXPECT_TRUE(result.warning.endsWith(QStringLiteral(" not found in database.")));
        // The warning stays under 80 characters, so the long text does not appear in it whole.
        EXPECT_LT(result.warning.size(), 80);
        EXPECT_FALSE(imp.canFinish());
    }
    // All three entries are still present after the text containing a DELETE.
    EXPECT_EQ(offenses().scalar("SELECT COUNT(*) FROM OFF_PRP").toInt(), 3);
    // A number that is only blanks loads nothing and gives no warning at all.
    EXPECT_EQ(imp.load(QStringLiteral("   ")).warning, QString());
}

TEST_P(OffenseImportTest, AnOffenseWithoutPropertyStillImportsItsInformation)
{
    OffenseImport& imp = importer();
    // The offense loads with no property to choose.
    ASSERT_TRUE(imp.load(emptyOffense).loaded);
    EXPECT_TRUE(module->qryOffPrp().isEmpty());
    const auto result = imp.finish(item, yes);
    ASSERT_EQ(result.outcome, OffenseImport::FinishResult::Outcome::Imported);
    // Finish writes only the offense information and reports a single line.
    EXPECT_EQ(result.lines, QStringList{"Offense information has been imported from " + emptyOffense + "."});
    EXPECT_EQ(itemValue("OFFENSE"), QStringLiteral("NOISE"));
}

TEST_P(OffenseImportTest, AnItemLockedElsewhereIsRefusedWithTheLockMessage)
{
    // The item's key, which the helper process locks.
    const QString key = data->evidence().scalar("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = :N", {{"N", item}}).toString();
    QProcess holder;
    // A separate process holds the lock on the item's EVP_PRP row and prints LOCKED once it has
    // the lock.
    holder.start(QStringLiteral(EK_LOCK_HOLDER_WORKER), {data->dbs.connectionString(QStringLiteral("Evidence")), "EVP_PRP", key});
    ASSERT_TRUE(holder.waitForStarted());
    // Waits until the holder prints a line or exits.
    while (!holder.canReadLine() && holder.state() == QProcess::Running)
        holder.waitForReadyRead(30000);
    ASSERT_EQ(holder.readLine().trimmed(), "LOCKED");
    OffenseImport& imp = importer();
    ASSERT_TRUE(imp.load(offenseNo).loaded);
    chooseProperty("P1");
    const QStringList before = snapshot();
    // finish must throw an Error that mentions the lock, and change nothing.
    try {
        imp.finish(item, yes);
        ADD_FAILURE() << "the import went through a lock";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("lock"), Qt::CaseInsensitive)) << e.message().toStdString();
    }
    EXPECT_EQ(snapshot(), before);
    // Killing the holder frees the lock before teardown.
    holder.kill();
    holder.waitForFinished();
}

// The window, driven as a user drives it.
TEST_P(OffenseImportTest, TheWindowLoadsTheNumberItIsGivenAndFinishesWithTheLinesShown)
{
    // Given a number, the window loads it once shown; two rounds of events let that load finish.
    OffenseImportWindow window(*module, offenseNo, nullptr, [](const QString&) { return true; });
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_TRUE(window.finishButton()->isEnabled());
    EXPECT_TRUE(window.filterButton(OffensePropertyFilter::All)->isChecked());
    // The search box offers at least the three offenses.
    EXPECT_GE(window.searchBox()->count(), 3);
    ASSERT_TRUE(module->qryOffPrp().locate(QStringLiteral("UniqueKey"), QStringLiteral("P1")));
    EXPECT_EQ(window.toggleText(window.propertyGrid()), QStringLiteral("Select current property"));
    window.toggleCurrent(window.propertyGrid());
    EXPECT_EQ(window.toggleText(window.propertyGrid()), QStringLiteral("Unselect current property"));
    // PER1 came ticked as P1's owner, so the toggle offers to unselect it.
    ASSERT_TRUE(module->qryOffPer().locate(QStringLiteral("UniqueKey"), QStringLiteral("PER1")));
    EXPECT_EQ(window.toggleText(window.personGrid()), QStringLiteral("Unselect current person"));
    window.toggleCurrent(window.personGrid());
    EXPECT_TRUE(module->selectedPersons().contains(QStringLiteral("PER1"))) << "a locked person stays ticked";

    // Another number typed: the loaded offense is dropped, nothing can be finished under it.
    window.searchBox()->setEditText(emptyOffense);
    EXPECT_FALSE(window.finishButton()->isEnabled());
    EXPECT_TRUE(module->selectedProperty().isEmpty());
    window.searchBox()->setEditText(offenseNo);
    // getDetails loads the typed number again; the earlier choice of P1 was dropped, so it is made
    // again.
    window.getDetails();
    ASSERT_TRUE(module->qryOffPrp().locate(QStringLiteral("UniqueKey"), QStringLiteral("P1")));
    window.toggleCurrent(window.propertyGrid());
    {
        ScriptedPrompter prompts;
        // Finishing shows the import lines, joined by newlines, as one information message and
        // then closes the window.
        prompts.expectInformation("Offense information has been imported from " + offenseNo
                                  + ".\nHANDGUN has been imported as evidence.\nDOE JR, JOHN Q has been imported as a owner.\n"
                                    "ROE, RICHARD  has been imported as a suspect.");
        window.finishButton()->click();
    }
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(linkOf("P1"), item);
    // After finishing, the property query is closed.
    EXPECT_FALSE(module->qryOffPrp().isActive());
}

TEST_P(OffenseImportTest, TheWindowWarnsOfRestrictedAndUnknownOffenses)
{
    // With no number given, nothing loads on show; the access test refuses only restricted.
    OffenseImportWindow window(*module, QString(), nullptr, [](const QString& number) { return number != restricted; });
    window.show();
    QApplication::processEvents();
    ScriptedPrompter prompts;
    // The warnings are expected in this order: restricted first, then unknown.
    prompts.expectWarning("             Offense " + restricted
                          + " has restricted access.\n\nSee Lead Investigator DET JONES Call No: 221   for access.");
    prompts.expectWarning("             Offense NOSUCH not found in database.");
    window.searchBox()->setEditText(restricted);
    window.getDetails();
    window.searchBox()->setEditText(QStringLiteral("NOSUCH"));
    window.getDetails();
    EXPECT_FALSE(window.finishButton()->isEnabled());
    // Only when this environment variable is set, the window stays open for a person to drive,
    // with every message accepted.
    if (qEnvironmentVariableIsSet("EK_SHOW_OFFENSE_IMPORT")) {
        window.searchBox()->setEditText(offenseNo);
        window.getDetails();
        module->qryOffPrp().first();
        window.toggleCurrent(window.propertyGrid());
        prompts.setAcceptUnscriptedMessages(true);
        window.exec();
    }
}

TEST_P(OffenseImportTest, AboutOpensTheProgramsAboutBoxOverTheWindow)
{
    // A window built before the program has an about box keeps miAbout disabled; one built after
    // shows the box over itself.
    QList<QWidget*> shownOver;
    {
        OffenseImportWindow window(*module, QString(), nullptr, [](const QString&) { return true; });
        EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("miAbout"))->isEnabled()) << "the program gave no about box";
    }
    setProgramAboutBox([&shownOver](QWidget* parent) { shownOver << parent; });
    OffenseImportWindow window(*module, QString(), nullptr, [](const QString&) { return true; });
    window.findChild<QAction*>(QStringLiteral("miAbout"))->trigger();
    // Cleared right away so that later tests run without an about box.
    setProgramAboutBox({});
    EXPECT_EQ(shownOver, QList<QWidget*>{&window});
}

INSTANTIATE_TEST_SUITE_P(Engines, OffenseImportTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
