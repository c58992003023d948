// The audit trail on both engines: one row per insert, update and delete of each audited kind of row,
// with who, where, which row and item, and the changed fields only; nothing left by a rolled-back
// transaction; the trail refuses to be changed; secrets and picture bytes never written; a suite
// upgraded to the trail audits from then on.
#include "db/AuditIdentity.h"
#include "db/AuditTrail.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/SchemaUpgrade.h"
#include "db/SuiteDatabases.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/Version1Suite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Every test creates these three databases. USERS in EmpMast and ACCESSv4 in UserAccess are
// reached from the Evidence connection with Db..Table names, and each of them has its own
// AuditTrail.
const QStringList auditedSuite{"Evidence", "EmpMast", "UserAccess"};

// One trail row as read back. Changes text that is not a JSON object parses to an empty object.
struct AuditedRow
{
    QString action;
    QString table;
    QString rowKey;
    QString itemNo;
    QString login;
    QString personnelNo;
    QString workstation;
    // Field names are in upper case. Each field maps to [old, new], or to the text "changed" for
    // masked fields.
    QJsonObject changes;
};

// One kind of audited row: statements that insert, update and delete one row, with the values
// bound as :K (the key) and :V; the changes the update makes; where its trail is.
struct AuditCase
{
    const char* name;
    QString trail; // the AuditTrail the rows land in, as suite SQL names it
    QString table;
    QString insert;
    QString update;
    QString remove;
    QString key;
    QString itemNo; // empty: the row belongs to no item
    QVariantMap insertValues;
    QVariantMap updateValues;
    // Example for the Item case: {"DESCRIPT": ["Knife", "Red knife"], "CUSTODY": [0, 1]}.
    QJsonObject updateChanges;
};

// Later pairs with the same name replace earlier ones, because QJsonObject::insert overwrites.
QJsonObject changed(std::initializer_list<std::pair<const char*, QJsonValue>> fields)
{
    QJsonObject out;
    for (const auto& [name, value] : fields)
        out.insert(QLatin1String(name), value);
    return out;
}

// An insert is expected with a null old value, and a delete with a null new value.
QJsonValue oldNew(const QJsonValue& oldValue, const QJsonValue& newValue)
{
    return QJsonArray{oldValue, newValue};
}

// The Evidence database's own trail, named without a database prefix.
const QString evidenceTrail = QStringLiteral("AuditTrail");
// The length is passed explicitly, so the whole literal is kept, control bytes included, without
// depending on a terminator.
const QByteArray pictureBytes("\x01\x02picture-bytes\x03", 16);
const QByteArray otherPictureBytes("\x04\x05other-bytes\x06", 14);
// Hash texts for the password column. The secrets test checks that their scheme prefix never shows
// in any trail.
const QString passwordHash = QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$c2VjcmV0$aGFzaA");
const QString otherPasswordHash = QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$b3RoZXI$b3RoZXI");

// Ten cases over three trails. Where an update has no second text to set, :V still appears in a
// condition that holds (Description <> '-', Module = 'EVIDENCE'), so both bound names are used.
std::vector<AuditCase> auditCases()
{
    // The Item case stores its EVPNO in lower case yet expects this upper-case number as ItemNo on
    // all three rows.
    const QString item = QStringLiteral("SO26EVP000001");
    return {
        {"Item", evidenceTrail, "EVP_PRP",
         "INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, DESCRIPT, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive) VALUES (:K, :V, 'Knife', 1, 0, 0, 0)",
         "UPDATE EVP_PRP SET DESCRIPT = :V, CUSTODY = 1 WHERE UNIQUEKEY = :K", "DELETE FROM EVP_PRP WHERE UNIQUEKEY = :K", "ITEM1", item,
         {{"V", "so26evp000001"}}, {{"V", "Red knife"}},
         changed({{"DESCRIPT", oldNew("Knife", "Red knife")}, {"CUSTODY", oldNew(0, 1)}})},
        {"Person", evidenceTrail, "EVP_PER", "INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, NAME) VALUES (:K, :V, 'DOE, JOHN')",
         "UPDATE EVP_PER SET NAME = :V WHERE UNIQUEKEY = :K", "DELETE FROM EVP_PER WHERE UNIQUEKEY = :K", "PER1", item,
         {{"V", item}}, {{"V", "DOE, JANE"}}, changed({{"NAME", oldNew("DOE, JOHN", "DOE, JANE")}})},
        {"Custody", evidenceTrail, "EVP_COC",
         "INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, PERSON, EVENT, SEALED, SEALBROKE, RESEALED) VALUES (:K, :V, 'SMITH', 'RECEIVED', 0, 0, 0)",
         "UPDATE EVP_COC SET EVENT = :V WHERE UNIQUEKEY = :K", "DELETE FROM EVP_COC WHERE UNIQUEKEY = :K", "COC1", item,
         {{"V", item}}, {{"V", "RELEASED"}}, changed({{"EVENT", oldNew("RECEIVED", "RELEASED")}})},
        {"Analysis", evidenceTrail, "EvidenceAnalysis",
         "INSERT INTO EvidenceAnalysis (UniqueKey, EvpNo, Description) VALUES (:K, :V, 'Prints')",
         "UPDATE EvidenceAnalysis SET Description = :V WHERE UniqueKey = :K", "DELETE FROM EvidenceAnalysis WHERE UniqueKey = :K",
         "ANA1", item, {{"V", item}}, {{"V", "Prints and DNA"}}, changed({{"DESCRIPTION", oldNew("Prints", "Prints and DNA")}})},
        {"Picture", evidenceTrail, "Evp_Img", "INSERT INTO Evp_Img (UNIQUEKEY, EVPNO, IMAGE, DESCRIPT) VALUES (:K, :V, :B, 'Front')",
         "UPDATE Evp_Img SET IMAGE = :B, DESCRIPT = :V WHERE UNIQUEKEY = :K", "DELETE FROM Evp_Img WHERE UNIQUEKEY = :K", "IMG1", item,
         {{"V", item}, {"B", pictureBytes}}, {{"V", "Back"}, {"B", otherPictureBytes}},
         changed({{"DESCRIPT", oldNew("Front", "Back")}, {"IMAGE", "changed"}})},
        {"Location", evidenceTrail, "EVP_LOC",
         "INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM, DropOffPoint) VALUES (:K, :V, 'A', 0)",
         "UPDATE EVP_LOC SET ROOM = :V WHERE UNIQUEKEY = :K", "DELETE FROM EVP_LOC WHERE UNIQUEKEY = :K", "LOC1", {},
         {{"V", "MAIN"}}, {{"V", "B"}}, changed({{"ROOM", oldNew("A", "B")}})},
        {"CustodyEvent", evidenceTrail, "EVP_EVT", "INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE) VALUES (:V, :K, 1, 0)",
         "UPDATE EVP_EVT SET EVENT = :V WHERE UNIQUEKEY = :K", "DELETE FROM EVP_EVT WHERE UNIQUEKEY = :K", "EVT1", {},
         {{"V", "RECEIVED"}}, {{"V", "TAKEN IN"}}, changed({{"EVENT", oldNew("RECEIVED", "TAKEN IN")}})},
        {"AnalysisStatus", evidenceTrail, "CFG_AnalysisStatus",
         "INSERT INTO CFG_AnalysisStatus (UniqueKey, Description, Include, [Default]) VALUES (:K, :V, 1, 0)",
         "UPDATE CFG_AnalysisStatus SET [Default] = 1 WHERE UniqueKey = :K AND Description <> :V",
         "DELETE FROM CFG_AnalysisStatus WHERE UniqueKey = :K", "STA1", {}, {{"V", "Open"}}, {{"V", "-"}},
         changed({{"DEFAULT", oldNew(0, 1)}})},
        {"User", "EmpMast..AuditTrail", "USERS",
         "INSERT INTO EmpMast..USERS (UserName, PerNo, EncryptedPassword, PwdChangeNow, UseWindowsAuthentication, FailedLogins, Active) "
         "VALUES (:K, '77', :V, 0, 0, 0, 1)",
         "UPDATE EmpMast..USERS SET EncryptedPassword = :V, PwdChangeNow = 1 WHERE UserName = :K",
         "DELETE FROM EmpMast..USERS WHERE UserName = :K", "ASMITH", {}, {{"V", passwordHash}}, {{"V", otherPasswordHash}},
         changed({{"ENCRYPTEDPASSWORD", "changed"}, {"PWDCHANGENOW", oldNew(0, 1)}})},
        {"Rights", "UserAccess..AuditTrail", "ACCESSv4",
         "INSERT INTO UserAccess..ACCESSv4 (UNIQUEKEY, PerNo, Suite, Module, Section, Level) VALUES (:K, '77', 'EK', :V, 'ALL', 'RO')",
         "UPDATE UserAccess..ACCESSv4 SET Level = 'FA' WHERE UNIQUEKEY = :K AND Module = :V",
         "DELETE FROM UserAccess..ACCESSv4 WHERE UNIQUEKEY = :K", "ACC1", {}, {{"V", "EVIDENCE"}}, {{"V", "EVIDENCE"}},
         changed({{"LEVEL", oldNew("RO", "FA")}})},
    };
}

// Each test gets fresh audited databases. The identity JDOE/1234/WS-7 is set before the Evidence
// connection is made.
class AuditTrailTest : public ::testing::TestWithParam<Engine>
{
  protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        dbs = std::make_unique<TestDatabases>(GetParam(), auditedSuite);
        for (const QString& name : auditedSuite)
            schema::createTables(*dbs->connect(name));
        setAuditIdentity({"JDOE", "1234", "WS-7"});
        evidence = dbs->connect("Evidence");
    }
    // Clears the identity set in SetUp, so the next test does not start with it.
    void TearDown() override { clearAuditIdentity(); }

    // Reads through the Evidence connection; other trails are named with a prefix such as
    // "EmpMast..AuditTrail". Rows come in AuditId order, which is the order they were written. The
    // table name is concatenated, so callers pass only these fixed names.
    QVector<AuditedRow> trail(const QString& trailTable = evidenceTrail)
    {
        QSqlQuery q = evidence->exec("SELECT Action, TableName, RowKey, ItemNo, LoginName, PersonnelNo, Workstation, Changes FROM "
                                     + trailTable + " ORDER BY AuditId");
        QVector<AuditedRow> rows;
        while (q.next())
            rows << AuditedRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                               q.value(4).toString(), q.value(5).toString(), q.value(6).toString(),
                               QJsonDocument::fromJson(q.value(7).toString().toUtf8()).object()};
        return rows;
    }

    // Joins the raw Changes texts, so a substring search can catch a value in any form it was
    // stored in.
    QString allTrailText(const QString& trailTable)
    {
        QSqlQuery q = evidence->exec("SELECT Changes FROM " + trailTable);
        QString text;
        while (q.next())
            text += q.value(0).toString();
        return text;
    }

    std::unique_ptr<TestDatabases> dbs;
    std::unique_ptr<WdSqlDatabase> evidence;
};

} // namespace

TEST_P(AuditTrailTest, EachKindOfChangeWritesOneRowWithOnlyTheChangedFields)
{
    for (const AuditCase& c : auditCases()) {
        SCOPED_TRACE(c.name);
        // Earlier cases may already have written to the same trail, so only rows added after this
        // count are examined.
        const int before = trail(c.trail).size();
        QVariantMap values = c.insertValues;
        values.insert("K", c.key);
        evidence->exec(c.insert, values);
        values = c.updateValues;
        values.insert("K", c.key);
        evidence->exec(c.update, values);
        evidence->exec(c.remove, {{"K", c.key}});

        const QVector<AuditedRow> rows = trail(c.trail).mid(before);
        // Exactly three rows: insert, update, delete.
        ASSERT_EQ(rows.size(), 3);
        const QStringList actions{"I", "U", "D"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[i].action, actions[i]);
            EXPECT_EQ(rows[i].table, c.table);
            EXPECT_EQ(rows[i].rowKey, c.key);
            EXPECT_EQ(rows[i].itemNo, c.itemNo);
            EXPECT_EQ(rows[i].login, "JDOE");
            EXPECT_EQ(rows[i].personnelNo, "1234");
            EXPECT_EQ(rows[i].workstation, "WS-7");
        }
        // The update row's Changes must equal the expected object exactly. Any field that did not
        // change must be absent.
        EXPECT_EQ(rows[1].changes, c.updateChanges);
        // An insert writes the new values and a delete the old ones, of the fields that hold one.
        for (auto it = c.updateChanges.begin(); it != c.updateChanges.end(); ++it) {
            // A string value marks a masked field. Its insert and delete rows also carry "changed"
            // rather than the value.
            if (it.value().isString()) {
                EXPECT_EQ(rows[0].changes.value(it.key()), QJsonValue("changed")) << it.key().toStdString();
                EXPECT_EQ(rows[2].changes.value(it.key()), QJsonValue("changed")) << it.key().toStdString();
                continue;
            }
            const QJsonArray pair = it.value().toArray();
            // Example for the Item case: the insert has DESCRIPT [null, "Knife"], and the delete
            // has ["Red knife", null], the value left by the update.
            EXPECT_EQ(rows[0].changes.value(it.key()), oldNew(QJsonValue::Null, pair[0])) << it.key().toStdString();
            EXPECT_EQ(rows[2].changes.value(it.key()), oldNew(pair[1], QJsonValue::Null)) << it.key().toStdString();
        }
        // A field that is null on both sides, as with columns an insert leaves unset, must not
        // appear in any row.
        for (const AuditedRow& row : rows)
            for (auto it = row.changes.begin(); it != row.changes.end(); ++it)
                EXPECT_FALSE(it.value().isArray() && it.value().toArray().contains(QJsonValue::Null)
                             && it.value().toArray().at(0) == it.value().toArray().at(1))
                    << "unchanged field " << it.key().toStdString();
    }
}

TEST_P(AuditTrailTest, SecretsAndPictureBytesNeverReachTheTrail)
{
    evidence->exec("INSERT INTO EmpMast..USERS (UserName, PerNo, EncryptedPassword, PwdChangeNow, UseWindowsAuthentication, "
                   "FailedLogins, Active) VALUES ('ASMITH', '77', :H, 0, 0, 0, 1)",
                   {{"H", passwordHash}});
    evidence->exec("UPDATE EmpMast..USERS SET EncryptedPassword = :H WHERE UserName = 'ASMITH'", {{"H", otherPasswordHash}});
    evidence->exec("DELETE FROM EmpMast..USERS WHERE UserName = 'ASMITH'");
    // Only an insert of the picture. Its bytes include a readable word, so a plain copy would be
    // found as well.
    evidence->exec("INSERT INTO Evp_Img (UNIQUEKEY, EVPNO, IMAGE) VALUES ('IMG1', 'SO26EVP000001', :B)", {{"B", pictureBytes}});
    const QString users = allTrailText("EmpMast..AuditTrail");
    // All three user changes are still recorded, only without the hash text.
    EXPECT_EQ(trail("EmpMast..AuditTrail").size(), 3);
    EXPECT_FALSE(users.contains("argon2")) << users.toStdString();
    const QString pictures = allTrailText(evidenceTrail);
    EXPECT_FALSE(pictures.contains("picture")) << pictures.toStdString();
    EXPECT_FALSE(pictures.contains("AQI")) << pictures.toStdString(); // the bytes' start in base 64
    EXPECT_FALSE(pictures.contains("0102")) << pictures.toStdString(); // and in hex
}

TEST_P(AuditTrailTest, UpdateThatChangesNothingWritesNoRow)
{
    // Setting ROOM to the value it already holds must leave only the insert row.
    evidence->exec("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM, DropOffPoint) VALUES ('L1', 'MAIN', 'A', 0)");
    evidence->exec("UPDATE EVP_LOC SET ROOM = 'A' WHERE UNIQUEKEY = 'L1'");
    ASSERT_EQ(trail().size(), 1);
    EXPECT_EQ(trail()[0].action, "I");
}

TEST_P(AuditTrailTest, RolledBackChangesLeaveNoRow)
{
    {
        // Leaving the block without a commit undoes both inserts and their trail rows, in
        // Evidence's trail and in EmpMast's, which the same connection wrote.
        Transaction transaction(*evidence);
        evidence->exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive) "
                       "VALUES ('K1', 'SO26EVP000001', 1, 0, 0, 0)");
        evidence->exec("INSERT INTO EmpMast..USERS (UserName, PerNo, PwdChangeNow, UseWindowsAuthentication, FailedLogins, Active) "
                       "VALUES ('ASMITH', '77', 0, 0, 0, 1)");
        // Inside the open transaction, this connection sees its own trail rows.
        EXPECT_EQ(trail().size(), 1);
        EXPECT_EQ(trail("EmpMast..AuditTrail").size(), 1);
    }
    EXPECT_EQ(trail().size(), 0);
    EXPECT_EQ(trail("EmpMast..AuditTrail").size(), 0);
}

// Quiet triggers are the bulk writes' own: they quieten one connection, only while the guard lives
// (an error included), and never the server's triggers, which record whole statements anyway.
TEST_P(AuditTrailTest, QuietTriggersKeepToTheirConnectionAndTheirScope)
{
    // Only SQLite is quietened. On PostgreSQL every key is still recorded, and
    // writeTrailOfInserted is refused.
    const bool quietens = GetParam() == Engine::SQLite;
    const auto addLocation = [](WdSqlDatabase& db, const char* key) {
        db.exec(QStringLiteral("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM, DropOffPoint) VALUES (:K, 'MAIN', 'A', 0)"),
                {{"K", QString::fromLatin1(key)}});
    };
    // A second connection to Evidence. The guard does not cover it, so O1 is recorded even on
    // SQLite.
    const std::unique_ptr<WdSqlDatabase> other = dbs->connect("Evidence");
    {
        const schema::QuietAuditTriggers quiet(*evidence);
        addLocation(*evidence, "Q1");
        addLocation(*other, "O1");
        try {
            // The nested guard is destroyed by the throw, while the outer guard stays in effect,
            // so Q2 is still quiet on SQLite.
            const schema::QuietAuditTriggers nested(*evidence);
            throw DbError(QStringLiteral("failed halfway"));
        } catch (const DbError&) {
        }
        addLocation(*evidence, "Q2");
    }
    addLocation(*evidence, "A1");
    QStringList recorded;
    for (const AuditedRow& row : trail())
        recorded << row.rowKey;
    EXPECT_EQ(recorded, quietens ? (QStringList{"O1", "A1"}) : (QStringList{"Q1", "O1", "Q2", "A1"}));
    if (quietens) {
        // What the caller then records for them.
        schema::writeTrailOfInserted(*evidence, "Evidence", "EVP_LOC", {"Q1", "Q2"});
        const QVector<AuditedRow> rows = trail().mid(2);
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].changes.value("ROOM"), oldNew(QJsonValue::Null, "A"));
        EXPECT_EQ(rows[1].login, "JDOE");
    } else {
        // On PostgreSQL, writing the trail by hand raises an Error.
        EXPECT_THROW(schema::writeTrailOfInserted(*evidence, "Evidence", "EVP_LOC", {"Q1"}), Error);
    }
}

TEST_P(AuditTrailTest, TrailRefusesToBeChangedOrEmptied)
{
    evidence->exec("INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE) VALUES ('RECEIVED', 'E1', 1, 0)");
    evidence->exec("INSERT INTO EmpMast..USERS (UserName, PerNo, PwdChangeNow, UseWindowsAuthentication, FailedLogins, Active) "
                   "VALUES ('ASMITH', '77', 0, 0, 0, 1)");
    // Each statement must raise a DbError. TRUNCATE is tried only on PostgreSQL.
    QStringList statements{"UPDATE AuditTrail SET LoginName = 'SOMEONE'", "DELETE FROM AuditTrail",
                           "UPDATE EmpMast..AuditTrail SET LoginName = 'SOMEONE'"};
    if (GetParam() == Engine::PostgreSQL)
        statements << "TRUNCATE AuditTrail";
    for (const QString& sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_THROW(evidence->exec(sql), DbError);
    }
    // The single Evidence row is still there, with its original login.
    ASSERT_EQ(trail().size(), 1);
    EXPECT_EQ(trail()[0].login, "JDOE");
}

TEST_P(AuditTrailTest, IdentitySetLaterAndAfterAReconnectIsRecorded)
{
    // Replaces the SetUp identity while the connection is already open. The close and open that
    // follow show that it is applied again after a reconnect.
    setAuditIdentity({"MBROWN", "88", "WS-9"});
    evidence->exec("INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE) VALUES ('RECEIVED', 'E1', 1, 0)");
    evidence->close();
    evidence->open();
    evidence->exec("UPDATE EVP_EVT SET CUSTODY = 0 WHERE UNIQUEKEY = 'E1'");
    const QVector<AuditedRow> rows = trail();
    ASSERT_EQ(rows.size(), 2);
    for (const AuditedRow& row : rows) {
        EXPECT_EQ(row.login, "MBROWN");
        EXPECT_EQ(row.personnelNo, "88");
        EXPECT_EQ(row.workstation, "WS-9");
    }
}

// A client that cannot say who it is (the engine's own shell) is refused on SQLite rather than
// recorded without a name; on PostgreSQL it is recorded with the server's user.
TEST_P(AuditTrailTest, ChangeBehindTheProgramsBackIsRefusedOrNamesTheServerUser)
{
    if (GetParam() == Engine::SQLite) {
        // A plain Qt connection under its own name bypasses WdSqlDatabase, so it never sets an
        // identity. The insert fails with an error that names EK_AUDIT_IDENTITY, and the count
        // afterwards shows no row.
        QSqlDatabase bare = QSqlDatabase::addDatabase("QSQLITE", "audit-bare");
        bare.setDatabaseName(dbs->folder() + "/Evidence.db");
        ASSERT_TRUE(bare.open());
        {
            QSqlQuery q(bare);
            EXPECT_FALSE(q.exec("INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE) VALUES ('RECEIVED', 'E1', 1, 0)"));
            EXPECT_TRUE(q.lastError().text().contains("EK_AUDIT_IDENTITY")) << q.lastError().text().toStdString();
        }
        bare.close();
        // The handle is released before removeDatabase, which otherwise reports that the
        // connection is still in use.
        bare = QSqlDatabase();
        QSqlDatabase::removeDatabase("audit-bare");
        QSqlQuery count = evidence->exec("SELECT COUNT(*) FROM EVP_EVT");
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.value(0).toInt(), 0);
        return;
    }
    // Resetting the three ek settings makes this connection behave like a client that never set
    // them. The insert is accepted with empty names, and ServerUser must equal session_user.
    evidence->exec("RESET ek.login");
    evidence->exec("RESET ek.perno");
    evidence->exec("RESET ek.workstation");
    evidence->exec("INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE) VALUES ('RECEIVED', 'E1', 1, 0)");
    QSqlQuery q = evidence->exec("SELECT LoginName, Workstation, ServerUser, session_user FROM AuditTrail");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "");
    EXPECT_EQ(q.value(1).toString(), "");
    EXPECT_FALSE(q.value(2).toString().isEmpty());
    EXPECT_EQ(q.value(2).toString(), q.value(3).toString());
}

TEST_P(AuditTrailTest, TimeIsTheServersInUtc)
{
    // A two-second margin on either side allows for the gap between this clock and the server's.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    evidence->exec("INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE) VALUES ('RECEIVED', 'E1', 1, 0)");
    QSqlQuery q = evidence->exec("SELECT ChangedAt FROM AuditTrail");
    ASSERT_TRUE(q.next());
    const QString text = q.value(0).toString();
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    ASSERT_TRUE(at.isValid()) << text.toStdString();
    EXPECT_EQ(at.timeSpec(), Qt::UTC);
    EXPECT_GE(at, before);
    EXPECT_LE(at, QDateTime::currentDateTimeUtc().addSecs(2));
}

// A column added later to an audited table is audited once its step has made the triggers anew.
TEST_P(AuditTrailTest, TriggersMadeAnewNameAColumnAddedLater)
{
    // The column is added after the triggers were made. Rebuilding the triggers for EVP_EVT puts
    // COLOUR in the trail.
    evidence->exec("ALTER TABLE EVP_EVT ADD COLUMN Colour VARCHAR(10)");
    schema::makeAuditTriggers(*evidence, "Evidence", "EVP_EVT");
    evidence->exec("INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE, Colour) VALUES ('RECEIVED', 'E1', 1, 0, 'red')");
    evidence->exec("UPDATE EVP_EVT SET Colour = 'blue' WHERE UNIQUEKEY = 'E1'");
    ASSERT_EQ(trail().size(), 2);
    EXPECT_EQ(trail()[1].changes, changed({{"COLOUR", oldNew("red", "blue")}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, AuditTrailTest, ::testing::ValuesIn(allEngines()), engineParamName);

// A suite of an earlier version with rows in it gets the trail from the upgrade and audits from then on.
class AuditTrailUpgradeTest : public ::testing::TestWithParam<Engine>
{
};

TEST_P(AuditTrailUpgradeTest, UpgradedSuiteAuditsItsRows)
{
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
    // Uses every suite database, not just the audited three, because the version 1 setup and the
    // upgrade work across the whole suite.
    TestDatabases dbs(GetParam(), suiteDatabaseNames());
    createVersion1Suite(dbs);
    auto evidence = dbs.connect("Evidence");
    evidence->exec("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO) VALUES ('K1', 'SO14EVP000001')");
    schema::upgradeSuite(*evidence);
    // The upgrade's own changes to the rows there are (if any) are in the trail before the user's.
    QSqlQuery last = evidence->exec("SELECT COALESCE(MAX(AuditId), 0) FROM AuditTrail");
    ASSERT_TRUE(last.next());
    const qint64 upgradeRows = last.value(0).toLongLong();
    // The identity is set only around the user's update and cleared right after.
    setAuditIdentity({"JDOE", "1234", "WS-7"});
    evidence->exec("UPDATE EVP_PRP SET DESCRIPT = 'Bag' WHERE UNIQUEKEY = 'K1'");
    clearAuditIdentity();
    QSqlQuery q = evidence->exec("SELECT Action, ItemNo, LoginName, Changes, TableName FROM AuditTrail WHERE AuditId > :Last",
                                 {{"Last", upgradeRows}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(4).toString(), "EVP_PRP");
    EXPECT_EQ(q.value(0).toString(), "U");
    EXPECT_EQ(q.value(1).toString(), "SO14EVP000001");
    EXPECT_EQ(q.value(2).toString(), "JDOE");
    // DESCRIPT was never set by the insert, so the update shows [null, "Bag"].
    EXPECT_EQ(QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object(), changed({{"DESCRIPT", oldNew(QJsonValue::Null, "Bag")}}));
    // Exactly one row follows the upgrade's rows: the user's update.
    EXPECT_FALSE(q.next());
}

INSTANTIATE_TEST_SUITE_P(Engines, AuditTrailUpgradeTest, ::testing::ValuesIn(allEngines()), engineParamName);
