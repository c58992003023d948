// The record view's rules for one item, on both engines: exhibit numbers that never repeat within an
// offense, values refused rather than cut, persons deleted with the references to them, and further
// items made from the current one.
#include "db/Error.h"
#include "evidence/EvidenceRecord.h"
#include "tests/evidence/CustodyFixture.h"

#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Offense number shared by every item these tests tie to an offense; the concurrency test also
// passes it to both workers, so the final query counts only their items.
const QString offense = QStringLiteral("SO26OFF000042");

// Runs each test once per engine from allEngines(). Owns the EvidenceRecord under test, which each
// call to open replaces.
class EvidenceRecordTest : public CustodyEngineTest
{
protected:
    void SetUp() override
    {
        CustodyEngineTest::SetUp();
        // When the base setup skipped this engine, the test body is skipped too, so no module is
        // created for it.
        if (IsSkipped())
            return;
        createModule();
    }

    // Opens the record on the item as the main window does.
    EvidenceRecord& open(const QString& evpNo)
    {
        // Reopening the item query with EvpNo set puts that one item into the module's view query,
        // which the record then reads from.
        WdMSQuery& item = module->qryViewEvp();
        item.close();
        item.paramByName(QStringLiteral("EvpNo")).value = evpNo;
        item.open();
        // Assigning the unique_ptr destroys the previous record, so a reference returned by an
        // earlier open must not be used after the next one.
        record = std::make_unique<EvidenceRecord>(*module);
        record->openDetails();
        return *record;
    }

    void setCase(const QString& evpNo, const QString& offenseNo, const QString& exhibitNo)
    {
        // An empty offense or exhibit is written as NULL, not as an empty string. The row is
        // updated directly, bypassing the record and its checks, as another workstation would.
        data->evidence().exec("UPDATE EVP_PRP SET OFFENSENO = :O, EXHIBITNO = :X WHERE EVPNO = :N",
                              {{"O", offenseNo.isEmpty() ? QVariant() : QVariant(offenseNo)},
                               {"X", exhibitNo.isEmpty() ? QVariant() : QVariant(exhibitNo)},
                               {"N", evpNo}});
    }

    QString stored(const QString& evpNo, const char* column)
    {
        // The column name is spliced into the SQL text, while the item number stays a bound
        // parameter. Trimming drops any padding the engine adds, and NULL reads back as an empty
        // string.
        return data->evidence()
            .scalar(QStringLiteral("SELECT %1 FROM EVP_PRP WHERE EVPNO = :N").arg(QLatin1String(column)), {{"N", evpNo}})
            .toString()
            .trimmed();
    }

    // Inserts a person row straight into EVP_PER and returns its new key, so the tests can point
    // the item's role columns at it. MNINO is the first three letters plus "1", so "DOE, JOHN"
    // gets "DOE1".
    QString addPersonRow(const QString& evpNo, const QString& name, const QString& type = QStringLiteral("OW"))
    {
        const QString key = newUniqueKey();
        data->evidence().exec("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, PERSONTYPE, NAME, MNINO) VALUES (:K, :E, :T, :N, :M)",
                              {{"K", key}, {"E", evpNo}, {"T", type}, {"N", name}, {"M", name.left(3) + QStringLiteral("1")}});
        return key;
    }

    std::unique_ptr<EvidenceRecord> record;
};

} // namespace

TEST_P(EvidenceRecordTest, ExhibitNumberIsFilledOnlyWhenEmptyAndTheItemHasAnOffense)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    data->addItem(QStringLiteral("SO26EVP000002"));
    data->addItem(QStringLiteral("SO26EVP000003"));
    setCase(QStringLiteral("SO26EVP000001"), offense, QString());
    setCase(QStringLiteral("SO26EVP000002"), QString(), QString());
    setCase(QStringLiteral("SO26EVP000003"), offense, QStringLiteral("7"));

    EvidenceRecord& withOffense = open(QStringLiteral("SO26EVP000001"));
    withOffense.beginEdit();
    // Item 1 has no number yet and item 3 holds 7 in the same offense, so the fill succeeds. Item
    // 2 has no offense and does not count toward this offense.
    EXPECT_TRUE(withOffense.fillExhibitNumber());
    // Above every number the offense's items have.
    EXPECT_EQ(withOffense.item().text("EXHIBITNO"), QStringLiteral("8"));
    EXPECT_FALSE(withOffense.fillExhibitNumber()) << "an exhibit number is never replaced";
    withOffense.save();
    EXPECT_EQ(stored(QStringLiteral("SO26EVP000001"), "EXHIBITNO"), QStringLiteral("8"));

    // This open replaces the first record. withOffense is not used after this line.
    EvidenceRecord& withoutOffense = open(QStringLiteral("SO26EVP000002"));
    // No beginEdit here; without an offense the fill refuses either way and leaves the field
    // empty.
    EXPECT_FALSE(withoutOffense.fillExhibitNumber());
    EXPECT_TRUE(withoutOffense.item().text("EXHIBITNO").isEmpty());
}

TEST_P(EvidenceRecordTest, AFilledExhibitNumberStoredElsewhereMeanwhileGivesWayToTheNext)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    data->addItem(QStringLiteral("SO26EVP000002"));
    setCase(QStringLiteral("SO26EVP000001"), offense, QString());
    EvidenceRecord& r = open(QStringLiteral("SO26EVP000001"));
    r.beginEdit();
    ASSERT_TRUE(r.fillExhibitNumber());
    const QString filled = r.item().text("EXHIBITNO");
    // Another workstation stores the same number for another item of the offense.
    setCase(QStringLiteral("SO26EVP000002"), offense, filled);
    r.save();
    const QString saved = stored(QStringLiteral("SO26EVP000001"), "EXHIBITNO");
    EXPECT_NE(saved, filled);
    // The save takes the next free number rather than failing. For example, if the fill gave 1 and
    // item 2 then took 1, the stored value is 2.
    EXPECT_EQ(saved.toInt(), filled.toInt() + 1);
}

TEST_P(EvidenceRecordTest, ATypedExhibitNumberOfAnotherItemIsRefusedAndNothingIsWritten)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    data->addItem(QStringLiteral("SO26EVP000002"));
    setCase(QStringLiteral("SO26EVP000001"), offense, QStringLiteral("1"));
    setCase(QStringLiteral("SO26EVP000002"), offense, QStringLiteral("2"));
    EvidenceRecord& r = open(QStringLiteral("SO26EVP000002"));
    // The description is typed as well, to show that the refused save writes no column at all, not
    // just no exhibit number.
    r.setFieldText("DESCRIPT", "red bicycle");
    r.setFieldText("EXHIBITNO", "1");
    try {
        r.save();
        FAIL() << "a second item took exhibit 1";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Exhibit Number 1 is already used by item SO26EVP000001 of offense SO26OFF000042."));
    }
    EXPECT_TRUE(r.isEditing()) << "the typed values stay";
    // The buffer keeps the typed text in upper case ("red bicycle" becomes "RED BICYCLE"), while
    // the stored row below is untouched.
    EXPECT_EQ(r.item().text("DESCRIPT"), QStringLiteral("RED BICYCLE"));
    EXPECT_EQ(stored(QStringLiteral("SO26EVP000002"), "EXHIBITNO"), QStringLiteral("2"));
    EXPECT_TRUE(stored(QStringLiteral("SO26EVP000002"), "DESCRIPT").isEmpty());
}

TEST_P(EvidenceRecordTest, TheEngineRefusesASecondItemWithTheSameExhibitOfAnOffense)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    data->addItem(QStringLiteral("SO26EVP000002"));
    setCase(QStringLiteral("SO26EVP000001"), offense, QStringLiteral("1"));
    // The offense is written in lower case, yet the engine still reports the clash, so its check
    // matches offense numbers regardless of case.
    EXPECT_THROW(setCase(QStringLiteral("SO26EVP000002"), offense.toLower(), QStringLiteral("1")), DbError);
    // Empty numbers and the same number in another offense are no clash.
    setCase(QStringLiteral("SO26EVP000002"), QStringLiteral("SO26OFF000043"), QStringLiteral("1"));
    // Both rows now share the offense with an empty exhibit number. This exec would throw, and
    // fail the test, if empty numbers clashed.
    data->evidence().exec("UPDATE EVP_PRP SET OFFENSENO = :O, EXHIBITNO = '' ", {{"O", offense}});
}

TEST_P(EvidenceRecordTest, ValuesTheColumnsCannotHoldAreRefusedNamingTheField)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    EvidenceRecord& r = open(QStringLiteral("SO26EVP000001"));
    // Each case pairs a column, a value it cannot hold, and the exact message that names the
    // field. Two cases break a length limit by one character (51 for 50, 6 for 5); the third is
    // not a number.
    const struct
    {
        const char* column;
        QString typed;
        QString message;
    } cases[] = {
        {"DESCRIPT", QString(51, QLatin1Char('x')), QStringLiteral("Description is too long: at most 50 characters are allowed.")},
        {"OFFREPNO", QStringLiteral("123456"), QStringLiteral("Officer # is too long: at most 5 characters are allowed.")},
        {"VALUE", QStringLiteral("twelve"), QStringLiteral("Value must be a number: \"twelve\" is not one.")},
    };
    for (const auto& c : cases) {
        try {
            // setFieldText throws before the value reaches the record, so reaching the next line
            // means the value was taken.
            r.setFieldText(QLatin1String(c.column), c.typed);
            ADD_FAILURE() << c.column << " took " << c.typed.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // A date in the year 1700 is refused. Only the Error type is checked, not its message.
    EXPECT_THROW(r.setFieldValue("RECOVERED", QDateTime(QDate(1700, 1, 1), QTime(0, 0))), Error);
    r.setFieldText("VALUE", "12.5");
    r.setFieldText("DESCRIPT", QString(50, QLatin1Char('x')));
    r.save();
    // Exactly 50 characters fit, and they are stored upper-cased as 'X'.
    EXPECT_EQ(stored(QStringLiteral("SO26EVP000001"), "DESCRIPT"), QString(50, QLatin1Char('X')));
    // The SELECT has no WHERE clause; that works only because this test's database holds the
    // single item.
    EXPECT_DOUBLE_EQ(data->evidence().scalar("SELECT VALUE FROM EVP_PRP").toDouble(), 12.5);
}

TEST_P(EvidenceRecordTest, DeletingAPersonClearsOnlyTheReferencesNamingIt)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    const QString owner = addPersonRow(QStringLiteral("SO26EVP000001"), QStringLiteral("DOE, JOHN"));
    const QString other = addPersonRow(QStringLiteral("SO26EVP000001"), QStringLiteral("ROE, JANE"));
    // One person fills two roles and the other fills the third, so the deletion must clear exactly
    // the two columns keyed to owner.
    data->evidence().exec("UPDATE EVP_PRP SET PersonOwnerFKey = :A, PersonSeizedFromFKey = :A, PersonReleasedToFKey = :B",
                          {{"A", owner}, {"B", other}});
    EvidenceRecord& r = open(QStringLiteral("SO26EVP000001"));
    r.beginEdit();
    // locate makes owner the current row of the person query, and deleteCurrentPerson acts on that
    // row.
    ASSERT_TRUE(module->qryEvpPer().locate("UNIQUEKEY", owner));
    r.deleteCurrentPerson();
    // Checked before save: the references are cleared in the database as soon as the person is
    // deleted.
    EXPECT_TRUE(stored(QStringLiteral("SO26EVP000001"), "PersonOwnerFKey").isEmpty());
    EXPECT_TRUE(stored(QStringLiteral("SO26EVP000001"), "PersonSeizedFromFKey").isEmpty());
    EXPECT_EQ(stored(QStringLiteral("SO26EVP000001"), "PersonReleasedToFKey"), other);
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PER").toInt(), 1);
    r.save();
    // Saving afterwards does not write the deleted key back from the record's buffer.
    EXPECT_TRUE(stored(QStringLiteral("SO26EVP000001"), "PersonOwnerFKey").isEmpty());
}

TEST_P(EvidenceRecordTest, APersonThatCannotBeDeletedKeepsTheReferencesToIt)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    const QString owner = addPersonRow(QStringLiteral("SO26EVP000001"), QStringLiteral("DOE, JOHN"));
    data->evidence().exec("UPDATE EVP_PRP SET PersonOwnerFKey = :A", {{"A", owner}});
    // Makes the engine refuse any DELETE on EVP_PER, under the given name. The only person row is
    // then the current one, so no locate is needed.
    data->failOn(QStringLiteral("no_person_delete"), QStringLiteral("DELETE"), QStringLiteral("EVP_PER"));
    EvidenceRecord& r = open(QStringLiteral("SO26EVP000001"));
    r.beginEdit();
    EXPECT_THROW(r.deleteCurrentPerson(), DbError);
    EXPECT_EQ(stored(QStringLiteral("SO26EVP000001"), "PersonOwnerFKey"), owner);
    // The record's buffer keeps the key too, not just the stored row, so the view still shows the
    // owner.
    EXPECT_EQ(r.item().text("PersonOwnerFKey"), owner);
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PER").toInt(), 1);
}

TEST_P(EvidenceRecordTest, AddAnotherWithTheSameCaseCopiesCaseAndPersonsWithTheirReferences)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    setCase(QStringLiteral("SO26EVP000001"), offense, QStringLiteral("1"));
    const QString owner = addPersonRow(QStringLiteral("SO26EVP000001"), QStringLiteral("DOE, JOHN"));
    const QString seized = addPersonRow(QStringLiteral("SO26EVP000001"), QStringLiteral("ROE, JANE"), QStringLiteral("SU"));
    // DESCRIPT is set alongside the case columns to show that it is not carried over to the copy.
    data->evidence().exec("UPDATE EVP_PRP SET PersonOwnerFKey = :A, PersonSeizedFromFKey = :B, COURTNO = 'C-1', OFFREPNAME = 'SMITH', "
                          "DESCRIPT = 'RADIO'",
                          {{"A", owner}, {"B", seized}});
    data->addEntry(QStringLiteral("SO26EVP000001"), QStringLiteral("RECEIVED"), QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    EvidenceRecord& r = open(QStringLiteral("SO26EVP000001"));
    // true asks for the case information and the persons to be copied. The returned number is the
    // new item's, and the record moves onto it.
    const QString copy = r.addAnother(true);
    ASSERT_NE(copy, QStringLiteral("SO26EVP000001"));
    EXPECT_EQ(r.evpNo(), copy);
    EXPECT_EQ(stored(copy, "OFFENSENO"), offense);
    EXPECT_EQ(stored(copy, "COURTNO"), QStringLiteral("C-1"));
    EXPECT_EQ(stored(copy, "OFFREPNAME"), QStringLiteral("SMITH"));
    // The copy gets the offense's next exhibit number: the original holds 1, so the copy holds 2.
    EXPECT_EQ(stored(copy, "EXHIBITNO"), QStringLiteral("2"));
    EXPECT_TRUE(stored(copy, "DESCRIPT").isEmpty()) << "only the case information is copied";
    EXPECT_EQ(data->entriesOf(copy), 0);
    const QString copiedOwner = stored(copy, "PersonOwnerFKey");
    const QString copiedSeized = stored(copy, "PersonSeizedFromFKey");
    // Each person is copied as a new row under the new item, and the copy's role columns point at
    // the new keys, not the original's.
    EXPECT_NE(copiedOwner, owner);
    EXPECT_EQ(data->evidence().scalar("SELECT NAME FROM EVP_PER WHERE UNIQUEKEY = :K AND EVPNO = :E", {{"K", copiedOwner}, {"E", copy}})
                  .toString(),
              QStringLiteral("DOE, JOHN"));
    EXPECT_EQ(data->evidence().scalar("SELECT PERSONTYPE FROM EVP_PER WHERE UNIQUEKEY = :K", {{"K", copiedSeized}}).toString(),
              QStringLiteral("SU"));
    // The person query now lists the copy's two persons.
    EXPECT_EQ(module->qryEvpPer().recordCount(), 2);

    // Made from the copy with false: nothing from the case and no persons are carried over.
    const QString blank = r.addAnother(false);
    EXPECT_TRUE(stored(blank, "OFFENSENO").isEmpty());
    EXPECT_TRUE(stored(blank, "EXHIBITNO").isEmpty());
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PER WHERE EVPNO = :E", {{"E", blank}}).toInt(), 0);
}

TEST_P(EvidenceRecordTest, AddAnotherThatFailsCreatesNothingAndStaysOnTheItem)
{
    data->addItem(QStringLiteral("SO26EVP000001"));
    addPersonRow(QStringLiteral("SO26EVP000001"), QStringLiteral("DOE, JOHN"));
    // Every person insert now fails, so the copy fails partway through.
    data->failOn(QStringLiteral("no_person_copy"), QStringLiteral("INSERT"), QStringLiteral("EVP_PER"));
    EvidenceRecord& r = open(QStringLiteral("SO26EVP000001"));
    EXPECT_THROW(r.addAnother(true), DbError);
    // The item row was not kept either: the database still holds only the original.
    EXPECT_EQ(data->evidence().scalar("SELECT COUNT(*) FROM EVP_PRP").toInt(), 1);
    EXPECT_EQ(r.evpNo(), QStringLiteral("SO26EVP000001"));
}

INSTANTIATE_TEST_SUITE_P(Engines, EvidenceRecordTest, ::testing::ValuesIn(allEngines()), engineParamName);

namespace {

// Per worker; the final check expects twice this many distinct numbers for the offense.
constexpr int exhibitsPerWorkstation = 100;

// Starts the worker with the four connection strings, the shared offense and the count. On a
// failed start the failure is recorded but the process is still returned, so the later checks
// report the rest.
std::unique_ptr<QProcess> startExhibitWorker(const EvidenceConnectionStrings& s)
{
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(EK_EXHIBIT_WORKER));
    p->setArguments({s.evidence, s.offense, s.cad, s.cfg, offense, QString::number(exhibitsPerWorkstation)});
    p->start();
    if (!p->waitForStarted(10000))
        ADD_FAILURE() << "worker did not start";
    return p;
}

QByteArray readLine(QProcess& p)
{
    // Waits in 10-second steps for a whole line. If the process exits first, whatever is buffered
    // is returned, possibly an empty line, which then fails the comparison.
    while (!p.canReadLine() && p.state() == QProcess::Running)
        p.waitForReadyRead(10000);
    return p.readLine().trimmed();
}

} // namespace

// Two workstations adding exhibits to one offense at once never give two items one number.
TEST_P(EvidenceRecordTest, TwoWorkstationsAddingExhibitsToOneOffenseGetDistinctNumbers)
{
    auto first = startExhibitWorker(data->connectionStrings());
    auto second = startExhibitWorker(data->connectionStrings());
    // Both workers must report READY before either gets "go", so their additions overlap instead
    // of running one after the other.
    EXPECT_EQ(readLine(*first), "READY") << first->readAllStandardError().toStdString();
    EXPECT_EQ(readLine(*second), "READY") << second->readAllStandardError().toStdString();
    for (QProcess* p : {first.get(), second.get()}) {
        p->write("go\n");
        // Closing the write channel gives each worker end-of-input after "go".
        p->closeWriteChannel();
    }
    for (QProcess* p : {first.get(), second.get()}) {
        // 240000 ms is the four minutes named in the message. On timeout the worker is killed and
        // waited for, so no process outlives the test.
        if (!p->waitForFinished(240000)) {
            p->kill();
            p->waitForFinished();
            ADD_FAILURE() << "worker did not finish within four minutes";
        }
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_EQ(readLine(*p), "DONE");
    }
    QSqlQuery q = data->evidence().exec("SELECT EXHIBITNO FROM EVP_PRP WHERE OFFENSENO = :O", {{"O", offense}});
    QSet<QString> numbers;
    int items = 0;
    while (q.next()) {
        ++items;
        // Trimmed so that padded and unpadded forms of one number count once in the set.
        numbers.insert(q.value(0).toString().trimmed());
    }
    EXPECT_EQ(items, 2 * exhibitsPerWorkstation);
    // The same count of rows and of distinct numbers means no two items share a number.
    EXPECT_EQ(numbers.size(), 2 * exhibitsPerWorkstation);
    EXPECT_FALSE(numbers.contains(QString()));
}
