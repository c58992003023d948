// One table of values stored in one letter case and looked up in another, through the program's own
// look-ups, on both engines: names, abbreviations, settings and searched text are found whatever
// their case, keys only as written, and what must be unique is unique whatever its case.
#include "access/AccessModule.h"
#include "config/MastCfgModule.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/ServerRoutines.h"
#include "db/UniqueKey.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "search/ConditionLineList.h"
#include "search/FilterList.h"
#include "search/StringFilter.h"
#include "tests/access/AccessSuite.h"
#include "tests/access/ScriptedAccessDialogs.h"
#include "tests/support/ScriptedPrompter.h"

#include <QSqlQuery>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace ek;
using namespace ek::test;

namespace {

// The personnel number every login in the suite is stored with. A lookup that finds the login
// returns it.
const QString storedUserPerNo = QStringLiteral("1009");
const QString mixedAgencyName = QStringLiteral("MIXED AGENCY");
// Every added agency gets this name and this server key, so two agencies differ only in
// abbreviation and unique key.
const QString mixedAgencyKey = QStringLiteral("KeyOfMixedAgency000001");
const QString itemKey = QStringLiteral("Key0000000000000000001");

// The databases a case needs, made when it first needs them.
class Suite
{
  public:
    // Only keeps the engine. No database is created until a case asks for one.
    explicit Suite(Engine engine) : m_engine(engine) {}

    AccessSuite& access()
    {
        // Created on first use and shared by every later call for the same case.
        if (!m_access)
            m_access = std::make_unique<AccessSuite>(m_engine);
        return *m_access;
    }

    WdSqlDatabase& evidence()
    {
        // The evidence database is made on first use, with its tables. The TestDatabases owner is
        // kept next to the connection it gave out.
        if (!m_evidence) {
            m_evidenceDbs = std::make_unique<TestDatabases>(m_engine, QStringList{QStringLiteral("Evidence")});
            m_evidence = m_evidenceDbs->connect(QStringLiteral("Evidence"));
            schema::createTables(*m_evidence);
        }
        return *m_evidence;
    }

    // The shared configuration module of the suite, answering for a user whose primary agency is
    // `userAgency`.
    MastCfgModule& mastCfg(const QString& userAgency = {})
    {
        // Each call builds a new configuration over the access suite's ini file and replaces the
        // module held before. The provider below then answers with this call's agency.
        auto config = std::make_unique<WdConfigInfo>(nullptr, false);
        config->setOverrideIniFileName(true);
        config->setWardlineIni(access().iniPath());
        config->loaded();
        m_mastCfg = std::make_unique<MastCfgModule>(std::move(config));
        m_mastCfg->setUserPrimaryAgencyProvider([userAgency] { return userAgency; });
        return *m_mastCfg;
    }

    void addLogin(const QString& userName)
    {
        access().addUser(userName, storedUserPerNo);
    }

    // A login with its employee (agency HCSO) and the right to run the evidence module.
    void addLoginWithEmployee(const QString& userName)
    {
        addLogin(userName);
        access().addEmployee(storedUserPerNo, QStringLiteral("NINA"), QString(), QStringLiteral("NORTH"), QStringLiteral("HCSO"));
        access().grant(storedUserPerNo, QStringLiteral("EVIDENCE"), QStringLiteral("RUN"), QStringLiteral("FA"));
    }

    void addAgency(const QString& abbrev)
    {
        // Each agency row is non-primary, in state VT, and has a new unique key, so only the
        // abbreviation is left to clash in the uniqueness cases.
        access().db().exec(QStringLiteral("INSERT INTO Cfg..CFGAGNCY (UNIQUEKEY, [PRIMARY], ORG_ABBREV, ORG, ORG_STATEA, ServerKey) "
                                          "VALUES (:Key, 0, :Abbrev, :Name, 'VT', :ServerKey)"),
                           {{QStringLiteral("Key"), newUniqueKey()},
                            {QStringLiteral("Abbrev"), abbrev},
                            {QStringLiteral("Name"), mixedAgencyName},
                            {QStringLiteral("ServerKey"), mixedAgencyKey}});
    }

    void addSetting(const QString& groupAndId, const QString& value)
    {
        // The group is the text before the first slash and the id is everything after it, so
        // "Grp/Id" gives group Grp and id Id.
        access().db().exec(QStringLiteral("INSERT INTO Cfg..SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) "
                                          "VALUES (:Group, :Id, :Value, :Key)"),
                           {{QStringLiteral("Group"), groupAndId.section(u'/', 0, 0)},
                            {QStringLiteral("Id"), groupAndId.section(u'/', 1)},
                            {QStringLiteral("Value"), value},
                            {QStringLiteral("Key"), newUniqueKey()}});
    }

    void addItem(const QString& key, const QString& evpNo, const QString& offenseNo)
    {
        evidence().exec(QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFENSENO) VALUES (:Key, :EvpNo, :OffenseNo)"),
                        {{QStringLiteral("Key"), key}, {QStringLiteral("EvpNo"), evpNo}, {QStringLiteral("OffenseNo"), offenseNo}});
    }

    // How many items one condition of the search finds, applied as the search frame applies it.
    QString itemsFound(const std::function<void(StringFilter&)>& setUp, const QString& field, const QString& typed)
    {
        // The query ends in WHERE 1=1, so the condition list can add its conditions after it.
        WdMSQuery items(&evidence(), {QStringLiteral("SELECT F.EVPNO"), QStringLiteral("FROM EVP_PRP F"), QStringLiteral("WHERE"),
                                      QStringLiteral("1=1")});
        ConditionLineList target(items);
        FilterList filters;
        filters.target = &target;
        auto* filter = filters.add(std::make_unique<StringFilter>(field, QString()));
        // setUp picks the match mode before the typed text is set and the filter is enabled.
        // applyFilter then changes the query.
        setUp(*filter);
        filter->setFieldString(typed);
        filter->setEnabled(true);
        filters.applyFilter();
        // The count is returned as text so it compares with the case table's expected value, for
        // example "1" or "0".
        return QString::number(items.recordCount());
    }

  private:
    Engine m_engine;
    std::unique_ptr<AccessSuite> m_access;
    std::unique_ptr<TestDatabases> m_evidenceDbs;
    std::unique_ptr<WdSqlDatabase> m_evidence;
    std::unique_ptr<MastCfgModule> m_mastCfg;
};

// Returns "added" when the write succeeds and "refused" when it throws a DbError. Any other
// exception goes through to the test.
QString outcome(const std::function<void()>& write)
{
    try {
        write();
        return QStringLiteral("added");
    } catch (const DbError&) {
        return QStringLiteral("refused");
    }
}

// The operating-system account written the way a case names it.
QString accountWritten(const QString& how)
{
    // "UPPER" writes the account all in capitals and "Title" capitalises only its first letter.
    // Any other value gives a name that matches no account.
    const QString account = AccessModule::getWindowsUserName();
    if (how == QLatin1String("UPPER"))
        return account.toUpper();
    if (how == QLatin1String("Title"))
        return account.left(1).toUpper() + account.mid(1).toLower();
    return QStringLiteral("someone-else");
}

// A row of the case table: kind is a key into kinds(), and expected is the text the lookup must
// return.
struct LookupCase
{
    const char* kind;
    const char* stored;
    const char* lookedUp;
    const char* expected;
};

// Lets googletest print a case as kind, stored value and looked-up value instead of raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.kind << " " << c.stored << " / " << c.lookedUp;
}

using Kind = std::function<QString(Suite&, const QString& stored, const QString& lookedUp, const QString& expected)>;

// Built once, on the first call. Each kind stores a value, runs one lookup with the other value
// and returns its finding as text.
const std::map<std::string, Kind>& kinds()
{
    static const std::map<std::string, Kind> all{
        {"LoginPersonnelNumber",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addLoginWithEmployee(stored);
             return AccessModule().getLoginPerNo(lookedUp);
         }},
        {"LoginEmployeeName",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addLoginWithEmployee(stored);
             return AccessModule().getLoginOffName(lookedUp);
         }},
        {"LoginPrimaryAgency",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addLoginWithEmployee(stored);
             return AccessModule().getUserPrimaryAgency(lookedUp);
         }},
        {"LoginRights",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addLoginWithEmployee(stored);
             // The grant in addLoginWithEmployee is for EVIDENCE and RUN, so a login that is found
             // answers with that grant's level.
             return AccessModule().getAccessLevel(lookedUp, QStringLiteral("DOSSIER"), QStringLiteral("RUN"), QStringLiteral("EVIDENCE"));
         }},
        {"LoginExists",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addLogin(stored);
             return AccessModule().checkUserExists(lookedUp) ? QStringLiteral("yes") : QStringLiteral("no");
         }},
        {"LoginWithPassword",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addLogin(stored);
             const routines::LoginResult result =
                 routines::login(s.access().db(), lookedUp, suitePassword(), false, QStringLiteral("ExhibitKeeper"), QStringLiteral("1.0"));
             return result.accepted ? QStringLiteral("accepted") : QStringLiteral("refused");
         }},
        // The account is always looked up as the system names it; `stored` says how its row writes it.
        {"OperatingSystemAccount",
         [](Suite& s, const QString& stored, const QString&, const QString& expected) {
             // Windows authentication is switched on, and the row for OSUSER is tied to the
             // current account, written as the case says.
             s.access().setOptions({.useWindowsAuthentication = true});
             s.addLogin(QStringLiteral("OSUSER"));
             s.access().db().exec(QStringLiteral("UPDATE USERS SET WindowsUserName = :Account, UseWindowsAuthentication = 1 "
                                                 "WHERE UserName = 'OSUSER'"),
                                  {{QStringLiteral("Account"), accountWritten(stored)}});
             // Without a row for the account the login dialog opens instead.
             ScriptedAccessDialogs dialogs;
             // An empty expected value means no row matches the account. The scripted dialog then
             // cancels the login, and login returns empty text.
             if (expected.isEmpty())
                 dialogs.expectLoginCancelled();
             return AccessModule().login(QStringLiteral("Evidence"), true);
         }},
        {"AgencyName",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addAgency(stored);
             return AccessModule().getAgencyNameFromAbrev(lookedUp);
         }},
        {"AgencyState",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addAgency(stored);
             return AccessModule().getPrimaryAgencyState(lookedUp);
         }},
        {"AgencyServerKey",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addAgency(stored);
             try {
                 // getServerKey throws for an abbreviation it does not find, and that is reported
                 // as "refused".
                 return s.mastCfg().getServerKey(lookedUp);
             } catch (const Error&) {
                 return QStringLiteral("refused");
             }
         }},
        {"WorkstationAgency",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addAgency(stored);
             // The looked-up abbreviation becomes the user's primary agency, whose NAME the module
             // then reports.
             return s.mastCfg(lookedUp).getAgencyInfo(QStringLiteral("NAME"));
         }},
        {"SharedSettingRead",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addSetting(stored, QStringLiteral("stored value"));
             return s.mastCfg().sharedIniReadString(lookedUp.section(u'/', 0, 0), lookedUp.section(u'/', 1), QStringLiteral("(none)"));
         }},
        // What the table holds after the write: one row rewritten, or a second row beside the first.
        {"SharedSettingWrite",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addSetting(stored, QStringLiteral("stored value"));
             ScriptedPrompter prompter; // a failed write would show its error
             s.mastCfg().sharedIniWriteString(lookedUp.section(u'/', 0, 0), lookedUp.section(u'/', 1), QStringLiteral("new"));
             // The values are sorted and joined with '|'. "new" alone means the write in another
             // case rewrote the stored row; "new|stored value" means it added a second row.
             QSqlQuery q = s.access().db().exec(QStringLiteral("SELECT VariableValue FROM Cfg..SHAREDINI ORDER BY VariableValue"));
             QStringList values;
             while (q.next())
                 values << q.value(0).toString();
             return values.join(QLatin1Char('|'));
         }},
        {"SearchTextExactly",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addItem(itemKey, QStringLiteral("SO26EVP000001"), stored);
             // The exact match names the column with its table alias, while the list case below
             // names it bare.
             return s.itemsFound([](StringFilter& f) { f.setExactMatch(true); }, QStringLiteral("F.OFFENSENO"), lookedUp);
         }},
        {"SearchTextInAList",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addItem(itemKey, QStringLiteral("SO26EVP000001"), stored);
             // With multiple values the typed text is a comma-separated list of quoted values.
             return s.itemsFound([](StringFilter& f) { f.setMultipleValues(true); }, QStringLiteral("OFFENSENO"), lookedUp);
         }},
        {"SearchKeyExactly",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             // The key is stored as written. The case table expects only the exactly cased key to
             // be found.
             s.addItem(stored, QStringLiteral("SO26EVP000001"), QStringLiteral("SO26OFF000001"));
             return s.itemsFound([](StringFilter& f) { f.setExactMatch(true); }, QStringLiteral("F.UNIQUEKEY"), lookedUp);
         }},
        {"UniqueLoginName",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addLogin(stored);
             // The second login differs only by what lookedUp says, so a refusal shows the
             // database treated the two names as the same.
             return outcome([&] { s.addLogin(lookedUp); });
         }},
        {"UniqueAgencyAbbreviation",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addAgency(stored);
             return outcome([&] { s.addAgency(lookedUp); });
         }},
        {"UniquePropertyNumber",
         [](Suite& s, const QString& stored, const QString& lookedUp, const QString&) {
             s.addItem(itemKey, stored, QStringLiteral("SO26OFF000001"));
             // The second item has a new key and another offense number, so only the property
             // number can clash.
             return outcome([&] { s.addItem(newUniqueKey(), lookedUp, QStringLiteral("SO26OFF000002")); });
         }},
    };
    return all;
}

// For example, the first row stores a login in mixed case, looks it up in capitals and expects
// storedUserPerNo, 1009. A prefix of the name, in the fourth row, has to give empty text.
const LookupCase lookupCases[] = {
    {"LoginPersonnelNumber", "Nina7", "NINA7", "1009"},
    {"LoginPersonnelNumber", "Nina7", "nina7", "1009"},
    {"LoginPersonnelNumber", "Nina7", "Nina7", "1009"},
    {"LoginPersonnelNumber", "Nina7", "Nina", ""},
    {"LoginEmployeeName", "Nina7", "nINA7", "NORTH, NINA"},
    {"LoginEmployeeName", "Nina7", "Nina8", ""},
    {"LoginPrimaryAgency", "Nina7", "NINA7", "HCSO"},
    {"LoginRights", "Nina7", "NINA7", "FA"},
    {"LoginRights", "Nina7", "NINA", "XX"},
    {"LoginExists", "Nina7", "nina7", "yes"},
    {"LoginExists", "Nina7", "nina", "no"},
    {"LoginWithPassword", "Nina7", "NINA7", "accepted"},
    {"LoginWithPassword", "Nina7", "nina7x", "refused"},
    {"OperatingSystemAccount", "UPPER", "(the account)", "OSUSER"},
    {"OperatingSystemAccount", "Title", "(the account)", "OSUSER"},
    {"OperatingSystemAccount", "other", "(the account)", ""},
    {"AgencyName", "Mxd", "MXD", "MIXED AGENCY"},
    {"AgencyName", "Mxd", "mxd", "MIXED AGENCY"},
    {"AgencyName", "Mxd", "Mx", ""},
    {"AgencyState", "Mxd", "mXD", "VT"},
    {"AgencyServerKey", "Mxd", "MXD", "KeyOfMixedAgency000001"},
    {"AgencyServerKey", "Mxd", "MXE", "refused"},
    {"WorkstationAgency", "Mxd", "mxd", "MIXED AGENCY"},
    {"WorkstationAgency", "Mxd", "mxe", "XXXX"},
    {"SharedSettingRead", "Grp/Id", "GRP/iD", "stored value"},
    {"SharedSettingRead", "Grp/Id", "Grp/Idx", "(none)"},
    {"SharedSettingWrite", "Grp/Id", "grp/id", "new"},
    {"SharedSettingWrite", "Grp/Id", "grp/other", "new|stored value"},
    {"SearchTextExactly", "so26off000001", "SO26OFF000001", "1"},
    {"SearchTextExactly", "so26off000001", "SO26OFF00000", "0"},
    {"SearchTextInAList", "so26off000001", "'X', 'SO26OFF000001'", "1"},
    {"SearchTextInAList", "so26off000001", "'X', 'SO26OFF000002'", "0"},
    {"SearchKeyExactly", "Key0000000000000000001", "KEY0000000000000000001", "0"},
    {"SearchKeyExactly", "Key0000000000000000001", "Key0000000000000000001", "1"},
    {"UniqueLoginName", "Nina7", "NINA7", "refused"},
    {"UniqueLoginName", "Nina7", "Nina8", "added"},
    {"UniqueAgencyAbbreviation", "Mxd", "MXD", "refused"},
    {"UniqueAgencyAbbreviation", "Mxd", "Mxe", "added"},
    {"UniquePropertyNumber", "so26evp000001", "SO26EVP000001", "refused"},
    {"UniquePropertyNumber", "so26evp000001", "SO26EVP000002", "added"},
};

// Each test runs one case on one engine.
class MixedCaseLookup : public ::testing::TestWithParam<std::tuple<Engine, LookupCase>>
{
};

// Keeps only ASCII letters and digits so the text can go into a test name. "Grp/Id" becomes
// "GrpId" and "(the account)" becomes "theaccount".
std::string lettersAndDigits(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            out += *c;
    return out;
}

std::string lookupCaseName(const ::testing::TestParamInfo<std::tuple<Engine, LookupCase>>& info)
{
    const LookupCase& c = std::get<1>(info.param);
    // The name joins the engine, the kind and the cleaned stored and looked-up values with
    // underscores.
    return engineName(std::get<0>(info.param)) + "_" + c.kind + "_" + lettersAndDigits(c.stored) + "_" + lettersAndDigits(c.lookedUp);
}

} // namespace

TEST_P(MixedCaseLookup, FindsWhatTheSuiteFinds)
{
    const auto& [engine, c] = GetParam();
    // The Suite is built only after the engine check, so a missing engine creates no databases.
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    Suite suite(engine);
    // at() throws if a case names a kind that is not in the map.
    const QString found = kinds().at(c.kind)(suite, QString::fromUtf8(c.stored), QString::fromUtf8(c.lookedUp),
                                             QString::fromUtf8(c.expected));
    EXPECT_EQ(found, QString::fromUtf8(c.expected));
}

// Combine runs every case on every engine.
INSTANTIATE_TEST_SUITE_P(Cases, MixedCaseLookup, ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(lookupCases)),
                         lookupCaseName);
