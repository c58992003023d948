// The person chosen in the name-index search joins an evidence item through the record's own
// add-person path.
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceRecord.h"
#include "offense/NameIndexModule.h"
#include "offense/NameIndexSearchDialog.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/ui/UiTestSupport.h"

#include "tests/support/ModalDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace ek;
using namespace ek::test;

namespace {

// The item that SetUp adds and openRecord loads; every query below filters EVP_PER on it.
const QString evpNo = QStringLiteral("SO26EVP000001");

// The action runs against the modal person search, so it has to be registered before the call that
// shows that dialog.
void whenSearchOpens(std::function<void(NameIndexSearchDialog&)> act)
{
    whenModalOpens<NameIndexSearchDialog>("person search", std::move(act));
}

class NameIndexAddPersonTest : public CustodyEngineTest
{
protected:
    void SetUp() override
    {
        CustodyEngineTest::SetUp();
        // When the base skipped for a missing engine, there is no database to fill.
        if (IsSkipped())
            return;
        createModule();
        // Two persons whose numbers a wildcard would confuse.
        data->evidence().exec("INSERT INTO MNI..MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME, TITLE, DOB, RACE, SEX) "
                              "VALUES ('P1', 'A_1', 'UNDERSCORE', 'UNA', 'Q', NULL, :B, 'W', 'F')",
                              {{"B", QDateTime(QDate(1980, 2, 3), QTime(0, 0))}});
        data->evidence().exec("INSERT INTO MNI..MNI (UNIQUEKEY, ECSOID, LNAME, FNAME) VALUES ('P2', 'AB1', 'BRAVO', 'BOB')");
        data->addItem(evpNo);
        names = std::make_unique<NameIndexModule>(data->dbs.connectionString(QStringLiteral("MNI")));
    }
    // The record is reset first, then the name module, and both before the base teardown.
    void TearDown() override
    {
        record.reset();
        names.reset();
        CustodyEngineTest::TearDown();
    }

    // qryViewEvp is closed so its EvpNo parameter can be set, then reopened on the test item;
    // beginEdit puts the record in the edit state from which addPerson writes.
    EvidenceRecord& openRecord()
    {
        WdMSQuery& item = module->qryViewEvp();
        item.close();
        item.paramByName(QStringLiteral("EvpNo")).value = evpNo;
        item.open();
        record = std::make_unique<EvidenceRecord>(*module);
        record->openDetails();
        record->beginEdit();
        return *record;
    }

    std::unique_ptr<NameIndexModule> names;
    std::unique_ptr<EvidenceRecord> record;
    TemporaryGeometryStore geometry;
};

} // namespace

TEST_P(NameIndexAddPersonTest, TheChosenPersonIsAddedToTheItem)
{
    EvidenceRecord& r = openRecord();
    // Types "a_" in the MNI number field, runs the search and presses Return to take the current
    // row; only A_1 matches, since "_" is taken as text.
    whenSearchOpens([](NameIndexSearchDialog& dialog) {
        QTest::keyClicks(dialog.searchEdit(NameIndexSearchDialog::Field::MniNo), QStringLiteral("a_"));
        dialog.runSearch();
        QTest::keyClick(dialog.searchEdit(NameIndexSearchDialog::Field::MniNo), Qt::Key_Return);
    });
    const QString chosen = masterNameIndexLink(*names, {}, QStringLiteral("JDOE"), QStringLiteral("Evidence"));
    ASSERT_EQ(chosen, QStringLiteral("A_1"));
    ASSERT_TRUE(r.addPerson(QStringLiteral("SU"), chosen));

    QSqlQuery added = data->evidence().exec("SELECT MNINO, PERSONTYPE, NAME FROM EVP_PER WHERE EVPNO = :E", {{"E", evpNo}});
    ASSERT_TRUE(added.next());
    EXPECT_EQ(added.value(0).toString().trimmed(), QStringLiteral("A_1"));
    EXPECT_EQ(added.value(1).toString().trimmed(), QStringLiteral("SU"));
    // The stored name is built from the person's row: last, first and middle name, race/sex, then
    // the birth date 1980-02-03 as 02/03/1980; startsWith leaves room for whatever follows.
    EXPECT_TRUE(added.value(2).toString().startsWith(QStringLiteral("UNDERSCORE, UNA Q W/F 02/03/1980")))
        << added.value(2).toString().toStdString();
    // A second row would mean AB1 had joined too, through "_" matching any character.
    EXPECT_FALSE(added.next()) << "one person, not the one a wildcard would also match";
    added.finish();

    // The person as the name index module reads it is the same one.
    ASSERT_TRUE(names->openPerson(chosen));
    // The module's calculated Name keeps a blank before the comma when there is no title, unlike
    // the name stored on the item.
    EXPECT_EQ(names->tblMNI().value(QStringLiteral("Name")).toString(), QStringLiteral("UNDERSCORE , UNA Q"));
}


// A name with every part at its longest does not fit the item's copy of it: the person still joins
// the item, by number, with the name cut as the server cuts it.
TEST_P(NameIndexAddPersonTest, APersonWithALongNameIsAddedWithTheNameCut)
{
    data->evidence().exec("INSERT INTO MNI..MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME, TITLE, DOB, RACE, SEX) "
                          "VALUES ('P3', 'M900', 'WOLFESCHLEGELSTEINH', 'MAXIMILIANUSXYZ', 'BARTHOLOMEWABCD', 'III', :B, 'W', 'M')",
                          {{"B", QDateTime(QDate(1975, 4, 5), QTime(0, 0))}});
    EvidenceRecord& r = openRecord();
    ASSERT_TRUE(r.addPerson(QStringLiteral("OW"), QStringLiteral("M900")));

    QSqlQuery added = data->evidence().exec("SELECT MNINO, NAME FROM EVP_PER WHERE EVPNO = :E", {{"E", evpNo}});
    ASSERT_TRUE(added.next());
    EXPECT_EQ(added.value(0).toString().trimmed(), QStringLiteral("M900"));
    // The kept text is 50 characters: 19 for the last name, 4 for " III", 2 for ", ", 15 for the
    // first name, 1 blank and 9 letters of the middle name; race, sex and birth date are cut off
    // entirely.
    EXPECT_EQ(added.value(1).toString(), QStringLiteral("WOLFESCHLEGELSTEINH III, MAXIMILIANUSXYZ BARTHOLOM"));
}

INSTANTIATE_TEST_SUITE_P(Engines, NameIndexAddPersonTest, ::testing::ValuesIn(allEngines()), engineParamName);
