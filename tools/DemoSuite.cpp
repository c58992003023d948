/*
 * Fills a freshly created suite with a demo property room. It writes agencies, configuration
 * lists, employees, logins with their rights, storage locations, custody events and a name index,
 * then seeds items through seedItems, then adds two inventories over those items. DemoBuilder runs
 * the steps in a fixed order because later steps read what earlier ones left in its members:
 * employees take division keys from the lists, logins point at employees by index, and the
 * inventories query the seeded items. Every table is written through BulkInserter, with keys from
 * one KeySequence and random choices from one SampleRandom seeded from the options' seed.
 */
#include "tools/DemoSuite.h"

#include "db/Error.h"
#include "inventory/InventoryModule.h"
#include "db/ServerRoutines.h"
#include "db/WdSqlDatabase.h"
#include "tools/BulkInserter.h"
#include "tools/NameIndexSeeder.h"
#include "tools/SampleRandom.h"
#include "tools/SampleWords.h"
#include "tools/UserAdmin.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>

namespace ek::tools {

namespace {

// Text timestamps in the form yyyy-MM-ddTHH:mm:ss.zzz; without a time the stamp is midnight,
// "T00:00:00.000".
QString dateStamp(const QDate& date, const QTime& time = QTime(0, 0))
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + time.toString(QStringLiteral("HH:mm:ss.zzz"));
}

// One demo agency: officers is how many employees addEmployees makes for it, and callLetter begins
// their call numbers.
struct AgencyDraft
{
    QString abbrev;
    QString name;
    QString city;
    QString head;
    QString headTitle;
    int officers;
    QChar callLetter;
};

// The order matters: the first agency is the primary one, whose server key build() returns, and
// employees are numbered agency by agency, so the first agency's 24 officers are employees 0 to 23
// and the second agency's start at 24.
const QVector<AgencyDraft>& demoAgencies()
{
    static const QVector<AgencyDraft> agencies{
        {"HCSO", "HARLOW COUNTY SHERIFF'S OFFICE", "HARLOW", "MARGARET OSBORNE", "SHERIFF", 24, 'S'},
        {"HPD", "HARLOW POLICE DEPARTMENT", "HARLOW", "VICTOR KEATING", "CHIEF OF POLICE", 14, 'H'},
        {"EPD", "EASTBROOK POLICE DEPARTMENT", "EASTBROOK", "DIANA WHITAKER", "CHIEF OF POLICE", 10, 'E'},
        {"MPD", "MILLBANK POLICE DEPARTMENT", "MILLBANK", "SAMUEL PRESCOTT", "CHIEF OF POLICE", 8, 'M'}};
    return agencies;
}

// An employee as drawn, kept in m_employees so that logins and inventories can refer to it by
// index.
struct Employee
{
    QString perNo;
    QString first;
    QString middle;
    QString last;
    QString agency;
    QString unit;
    QString rank;
};

// The demo logins and what each may do in the evidence module: one at each level, and one without the
// right to run it at all. `owner` is the index of the employee who holds the login.
struct LoginDraft
{
    QString userName;
    QString role;
    int owner;
    QString runLevel;       // empty: no right stored
    QString inventoryLevel; // empty: no right stored
    // approves adds the inventory approval right and the right to view juvenile records.
    bool approves;
};

// Owner 27 is the fourth employee of the second agency (24 + 3), past its three fixed property and
// laboratory posts.
const QVector<LoginDraft>& demoLogins()
{
    // HCSO's property room staff and criminalist are employees 0 to 2; 27 patrols for HPD.
    static const QVector<LoginDraft> logins{
        {"ADMIN", "property room supervisor: full rights, approves inventories", 0, "FA", "FA", true},
        {"CLERK", "property clerk: full rights, works inventories", 1, "FA", "FA", false},
        {"EVIDTECH", "criminalist: full rights on items, no inventories", 2, "FA", "", false},
        {"OFFICER", "patrol officer of another agency: may look, not change", 27, "LA", "LA", false},
        {"VISITOR", "records clerk without the right to run the evidence module: refused", 5, "", "", false}};
    return logins;
}

class DemoBuilder
{
public:
    // The name index of a small demo: enough persons for the searches to show a page of them.
    static constexpr int basePersons = 400;

    // The generator is seeded from the options' seed mixed with a constant, so the same seed draws
    // the same names and figures.
    DemoBuilder(WdSqlDatabase& db, const DemoOptions& options) : m_db(db), m_options(options), m_random(options.seed ^ 0xD3E0ULL) {}

    DemoResult build()
    {
        DemoResult result;
        {
            // Reference data is committed before seedItems runs, because seedItems reads it back
            // through SuiteReferenceData::load.
            Transaction transaction(m_db);
            result.serverKey = addAgencies();
            addConfigurationLists();
            addEmployees();
            result.logins = addUsersAndRights();
            addLocationsAndEvents();
            addNamedPersons();
            transaction.commit();
        }
        SeedOptions seed;
        seed.items = m_options.items;
        seed.seed = m_options.seed;
        seed.today = m_options.today;
        seed.withOffenseReports = true;
        seed.withPersons = true;
        seed.withAnalysis = true;
        // A large demo room gets a name index in proportion, as ekadmin seed grows it: a person for
        // every two items.
        seed.namedPersons = std::max<qint64>(0, m_options.items / 2 - basePersons);
        seed.progress = m_options.progress;
        // seedItems writes the items, and its count is returned to the caller.
        result.items = seedItems(m_db, SuiteReferenceData::load(m_db), seed);
        {
            // The inventories need the seeded items, so they come last in a transaction of their
            // own.
            Transaction transaction(m_db);
            addInventories();
            transaction.commit();
        }
        return result;
    }

private:
    // Each agency takes two keys, one for its row and one as its ServerKey; the first agency's
    // ServerKey is returned.
    QString addAgencies()
    {
        BulkInserter rows(m_db, QStringLiteral("Cfg..CFGAGNCY"),
                          {"UNIQUEKEY", "[PRIMARY]", "ORG_ABBREV", "ORG", "ORG_COUNTY", "ORG_STATE", "ORG_STATEA", "ORG_HEAD", "ORG_TITLE",
                           "ORG_ADD", "ORG_CITY", "ORG_ZIP", "ORG_MADD", "ORG_MCITY", "ORG_MSTATE", "ORG_MZIP", "ORG_PHONE", "ORI",
                           "Pop_Served", "ServerKey"});
        QString primaryServerKey;
        int number = 0;
        for (const AgencyDraft& a : demoAgencies()) {
            const bool primary = number == 0;
            const QString serverKey = m_keys.next();
            if (primary)
                primaryServerKey = serverKey;
            // Addresses and figures follow from the agency's position: the third agency (number 2)
            // gets street number 150, zip "89114", ORI "NV0150200" and a population of 90000.
            const QString street = QStringLiteral("%1 %2 ST").arg(100 + 25 * number).arg(m_random.pick(words::streets()));
            const QString zip = QStringLiteral("8%1").arg(9100 + number * 7);
            // [PRIMARY] is 1 only for the first agency.
            rows.add({m_keys.next(), primary ? 1 : 0, a.abbrev, a.name, QStringLiteral("HARLOW"), QStringLiteral("NORTH VALE"),
                      QStringLiteral("NV"), a.head, a.headTitle, street, a.city, zip, QStringLiteral("PO BOX %1").arg(m_random.digits(4)),
                      a.city, QStringLiteral("NV"), zip, QStringLiteral("(555) 01%1-%2").arg(number).arg(m_random.digits(4)),
                      QStringLiteral("NV0%1").arg(150000 + number * 100), 20000 + 35000 * (4 - number), serverKey});
            ++number;
        }
        rows.flush();
        return primaryServerKey;
    }

    // The lists that items and the evidence module choose from; several lists also carry one entry
    // that is switched off (PAGER, the OT person type, QUAALUDES).
    void addConfigurationLists()
    {
        BulkInserter types(m_db, QStringLiteral("Cfg..CfgPropertyType"),
                           {"UniqueKey", "Description", "Include", "Vehicle", "IncludePawnPurge", "Firearm", "LastModified", "ModifiedBy"});
        for (const words::PropertyKind& kind : words::propertyKinds())
            types.add({m_keys.next(), kind.description, 1, kind.vehicle ? 1 : 0, kind.firearm || kind.brands.size() > 0 ? 1 : 0,
                       kind.firearm ? 1 : 0, dateStamp(m_options.today.addYears(-2)), QStringLiteral("1001")});
        types.add({m_keys.next(), QStringLiteral("PAGER"), 0, 0, 0, 0, dateStamp(m_options.today.addYears(-5)), QStringLiteral("1001")});
        types.flush();

        BulkInserter personTypes(m_db, QStringLiteral("Cfg..CfgOffenseReportPersonType"), {"UniqueKey", "Code", "Description", "Enabled"});
        for (const words::CodeText& t : words::personTypes())
            personTypes.add({m_keys.next(), t.code, t.text, t.code == QLatin1String("OT") ? 0 : 1});
        personTypes.flush();

        BulkInserter choices(m_db, QStringLiteral("Cfg..CfgChoices"), {"UniqueKey", "ChoiceID", "GroupID", "LongDescr", "Include", "Priority"});
        // Choice IDs run on across both groups (drug types first, then measurements, then the
        // excluded entry), while Priority restarts at 1 in each group.
        int choiceId = 1;
        for (const auto& [group, list] : {std::pair{34, &words::drugTypes()}, std::pair{35, &words::drugMeasurements()}}) {
            for (int i = 0; i < list->size(); ++i)
                choices.add({m_keys.next(), choiceId++, group, list->at(i), 1, i + 1});
        }
        choices.add({m_keys.next(), choiceId++, 34, QStringLiteral("QUAALUDES"), 0, 99});
        choices.flush();

        BulkInserter courts(m_db, QStringLiteral("Cfg..CfgCourtTypes"), {"UniqueKey", "CourtDesc", "CourtCode", "Include"});
        courts.add({m_keys.next(), QStringLiteral("DISTRICT COURT"), QStringLiteral("DC"), 1});
        courts.add({m_keys.next(), QStringLiteral("MUNICIPAL COURT"), QStringLiteral("MC"), 1});
        courts.add({m_keys.next(), QStringLiteral("JUVENILE COURT"), QStringLiteral("JC"), 1});
        courts.flush();

        BulkInserter divisions(m_db, QStringLiteral("Cfg..CFGDivisions"), {"UNIQUEKEY", "DIVISION"});
        for (const QString& d : words::divisions()) {
            const QString key = m_keys.next();
            // The division keys are kept for addEmployees, which draws each employee's division
            // from them.
            m_divisionKeys << key;
            divisions.add({key, d});
        }
        divisions.flush();

        BulkInserter settings(m_db, QStringLiteral("Cfg..SHAREDINI"), {"VariableGroup", "VariableId", "VariableValue", "UniqueKey"});
        // The juvenile age of 18 is stored under each of the three rules.
        for (const char* rule : {"S", "V", "General"})
            settings.add({QStringLiteral("JuvenileAges"), QString::fromLatin1(rule), QStringLiteral("18"), m_keys.next()});
        settings.flush();

        BulkInserter codes(m_db, QStringLiteral("CAD..DISPCOD1"), {"UNIQUEKEY", "CODE", "DESCRIPT"});
        for (const words::CodeText& c : words::offenseCodes())
            codes.add({m_keys.next(), c.code, c.text});
        codes.flush();

        BulkInserter statuses(m_db, QStringLiteral("CFG_AnalysisStatus"), {"UniqueKey", "Description", "Include", "[Default]"});
        for (int i = 0; i < words::analysisStatuses().size(); ++i)
            statuses.add({m_keys.next(), words::analysisStatuses()[i], 1, i == 0 ? 1 : 0});
        statuses.flush();
        BulkInserter analysisTypes(m_db, QStringLiteral("CFG_AnalysisType"), {"UniqueKey", "Description", "Include"});
        for (const QString& t : words::analysisTypes())
            analysisTypes.add({m_keys.next(), t, 1});
        analysisTypes.flush();
    }

    void addEmployees()
    {
        BulkInserter rows(m_db, QStringLiteral("EmpMast..EMPMAST"),
                          {"UNIQUEKEY", "PERNO", "SSN", "FNAME", "MNAME", "LNAME", "UNIT", "RANK", "NAME", "EMPID", "BADGE_NUMBER",
                           "Office_No", "PrimaryAgency", "CALLNO", "HIDE", "AGENCY", "TITLE", "ISAPPARATUS", "DIVISION"});
        // PERNOs run from 1001 across all agencies in order, and the apparatus entry takes the
        // number after the last officer's.
        int perNo = 1001;
        for (const AgencyDraft& a : demoAgencies()) {
            for (int i = 0; i < a.officers; ++i) {
                // About 35% are female; the middle name is drawn from the same first-name list as
                // the first name.
                const bool female = m_random.chance(0.35);
                Employee e{QString::number(perNo++), m_random.pick(female ? words::femaleFirstNames() : words::maleFirstNames()),
                           m_random.pick(female ? words::femaleFirstNames() : words::maleFirstNames()), m_random.pick(words::lastNames()),
                           a.abbrev, QString(), QString()};
                // The first employees of every agency keep the property room and the laboratory going.
                if (i == 0 || i == 1) {
                    e.unit = QStringLiteral("PROPERTY AND EVIDENCE");
                    e.rank = i == 0 ? QStringLiteral("LIEUTENANT") : QStringLiteral("PROPERTY CLERK");
                } else if (i == 2) {
                    e.unit = QStringLiteral("CRIME LAB");
                    e.rank = QStringLiteral("CRIMINALIST");
                } else {
                    e.unit = m_random.pick(words::units());
                    static const QStringList ranks{"DEPUTY", "OFFICER", "OFFICER", "SERGEANT", "DETECTIVE", "CORPORAL"};
                    e.rank = m_random.pick(ranks);
                }
                const bool hidden = i == a.officers - 1; // retired, kept for the records that name them
                // Call numbers join the agency's letter to 100 + i: the second agency's fourth
                // employee gets "H103".
                addEmployee(rows, e, QStringLiteral("%1%2").arg(a.callLetter).arg(100 + i), hidden, false);
                m_employees << e;
            }
        }
        // Apparatus entries of the employee table are never offered as persons.
        addEmployee(rows, Employee{QString::number(perNo++), QString(), QString(), QStringLiteral("UNIT 7 PATROL CAR"), "HCSO", "PATROL", QString()},
                    QStringLiteral("P7"), false, true);
        rows.flush();
    }

    void addEmployee(BulkInserter& rows, const Employee& e, const QString& callNo, bool hidden, bool apparatus)
    {
        // Persons are written "LAST, FIRST M" with the middle initial; an apparatus keeps its
        // single name.
        const QString name = apparatus ? e.last : QStringLiteral("%1, %2 %3").arg(e.last, e.first, e.middle.left(1));
        // Apparatus rows get a null SSN; TITLE holds the rank cut to 8 characters, so
        // "CRIMINALIST" becomes "CRIMINAL".
        rows.add({m_keys.next(), e.perNo, apparatus ? QVariant() : QVariant(QStringLiteral("900-%1-%2").arg(m_random.digits(2), m_random.digits(4))),
                  e.first, e.middle, e.last, e.unit, e.rank, name, QStringLiteral("E%1").arg(e.perNo), m_random.digits(4),
                  QStringLiteral("(555) 01%1").arg(m_random.digits(5)), e.agency, callNo, hidden ? 1 : 0, e.agency,
                  e.rank.left(8), apparatus ? 1 : 0, m_random.pick(m_divisionKeys)});
    }

    QVector<DemoLogin> addUsersAndRights()
    {
        BulkInserter users(m_db, QStringLiteral("EmpMast..USERS"),
                           {"UserName", "PerNo", "WindowsUserName", "UseWindowsAuthentication", "EncryptedPassword", "PwdLastChanged",
                            "PwdChangeNow", "FailedLogins", "Active"});
        BulkInserter rights(m_db, QStringLiteral("UserAccess..ACCESSv4"), {"PerNo", "Suite", "Module", "Section", "Level", "UNIQUEKEY"});
        const QString now = dateStamp(m_options.today, QTime(8, 0));
        QVector<DemoLogin> logins;
        // The owners are pointers into m_employees, which no longer changes, so they stay valid
        // and can be compared further down.
        QVector<const Employee*> owners;
        for (const LoginDraft& draft : demoLogins())
            owners << &m_employees[draft.owner];
        for (int i = 0; i < demoLogins().size(); ++i) {
            const LoginDraft& draft = demoLogins()[i];
            QString message;
            // With no password given, each login gets its own random one; a given password is used
            // for every login. An empty return means typeablePassword refused it, with the reason
            // in message.
            const QString password = typeablePassword(
                draft.userName, m_options.password.isEmpty() ? randomDemoPassword() : m_options.password, &message);
            if (password.isEmpty())
                throw Error(QStringLiteral("The demo password is refused: %1").arg(message));
            const QString perNo = owners[i]->perNo;
            // Windows authentication is off, and the password is recorded as changed at 08:00 on
            // the demo's today.
            users.add({draft.userName, perNo, QVariant(), 0, routines::encryptPassword(password), now, 0, 0, 1});
            logins << DemoLogin{draft.userName, password, draft.role};
            // A right is stored only for a non-empty level, so VISITOR gets no rights rows at all.
            const auto grant = [&](const QString& module, const QString& section, const QString& level) {
                if (!level.isEmpty())
                    rights.add({perNo, QStringLiteral("DOSSIER"), module, section, level, m_keys.next()});
            };
            grant(QStringLiteral("EVIDENCE"), QStringLiteral("RUN"), draft.runLevel);
            grant(QStringLiteral("EVIDENCE"), QStringLiteral("ACCESS_INV"), draft.inventoryLevel);
            if (draft.approves) {
                grant(QStringLiteral("EVIDENCE"), QStringLiteral("APPROVE_INV"), QStringLiteral("FA"));
                grant(QStringLiteral("ALL_APPS"), QStringLiteral("VIEWJUV"), QStringLiteral("FA"));
            }
        }
        // Users without a password (they sign in elsewhere in the suite) who appear in custody records.
        QSet<QString> taken;
        for (const DemoLogin& l : logins)
            taken.insert(l.userName);
        // Every fourth employee from index 3 (3, 7, 11, ...) who holds no demo login gets a
        // passwordless user; 27 lies on that path and is skipped.
        for (int i = 3; i < m_employees.size(); i += 4) {
            const Employee& e = m_employees[i];
            if (std::find(owners.cbegin(), owners.cend(), &e) != owners.cend())
                continue;
            // The user name is the first initial plus the last name, cut to 13 characters; a taken
            // name gets 2, 3 and so on appended after the cut.
            QString userName = (e.first.left(1) + e.last).left(13);
            for (int n = 2; taken.contains(userName); ++n)
                userName = (e.first.left(1) + e.last).left(13) + QString::number(n);
            taken.insert(userName);
            users.add({userName, e.perNo, QVariant(), 0, QVariant(), QVariant(), 0, 0, 1});
        }
        users.flush();
        rights.flush();
        return logins;
    }

    void addLocationsAndEvents()
    {
        BulkInserter locations(m_db, QStringLiteral("EVP_LOC"), {"UNIQUEKEY", "BUILDING", "ROOM", "SUBLOC1", "SUBLOC2", "SUBLOC3", "DropOffPoint"});
        const auto add = [&](const QString& building, const QString& room, const QString& sub1, const QString& sub2, bool dropOff) {
            // An empty sub2 is stored as NULL; SUBLOC3 is always NULL.
            locations.add({m_keys.next(), building, room, sub1, sub2.isEmpty() ? QVariant() : QVariant(sub2), QVariant(), dropOff ? 1 : 0});
        };
        // Only the six lobby lockers are drop-off points; with 36 shelves, 32 drawers, 4 safes, 3
        // freezer units, 10 bays and 20 yard spaces, that makes 111 locations.
        for (int i = 1; i <= 6; ++i)
            add(QStringLiteral("HEADQUARTERS"), QStringLiteral("LOBBY"), QStringLiteral("DROP LOCKER %1").arg(i), QString(), true);
        // Rows A to F are reached by stepping the QChar code point.
        for (QChar row = 'A'; row <= QChar('F'); row = QChar(row.unicode() + 1))
            for (int shelf = 1; shelf <= 6; ++shelf)
                add(QStringLiteral("HEADQUARTERS"), QStringLiteral("PROPERTY ROOM"), QStringLiteral("ROW %1").arg(row),
                    QStringLiteral("SHELF %1").arg(shelf), false);
        for (int cabinet = 1; cabinet <= 8; ++cabinet)
            for (int drawer = 1; drawer <= 4; ++drawer)
                add(QStringLiteral("HEADQUARTERS"), QStringLiteral("DRUG ROOM"), QStringLiteral("CABINET %1").arg(cabinet),
                    QStringLiteral("DRAWER %1").arg(drawer), false);
        for (int safe = 1; safe <= 4; ++safe)
            add(QStringLiteral("HEADQUARTERS"), QStringLiteral("VAULT"), QStringLiteral("SAFE %1").arg(safe), QString(), false);
        for (int unit = 1; unit <= 3; ++unit)
            add(QStringLiteral("HEADQUARTERS"), QStringLiteral("FREEZER"), QStringLiteral("UNIT %1").arg(unit), QString(), false);
        for (int bay = 1; bay <= 10; ++bay)
            add(QStringLiteral("ANNEX"), QStringLiteral("BULK STORAGE"), QStringLiteral("BAY %1").arg(bay), QString(), false);
        for (int space = 1; space <= 20; ++space)
            add(QStringLiteral("ANNEX"), QStringLiteral("VEHICLE YARD"), QStringLiteral("SPACE %1").arg(space), QString(), false);
        locations.flush();

        BulkInserter events(m_db, QStringLiteral("EVP_EVT"), {"EVENT", "UNIQUEKEY", "CUSTODY", "ARCHIVE"});
        // The custody and archive flags come from each event kind.
        for (const words::CustodyEventKind& e : words::custodyEvents())
            events.add({e.name, m_keys.next(), e.custody ? 1 : 0, e.archive ? 1 : 0});
        events.flush();
    }

    // The base index of 400 persons; build() asks seedItems for more persons on large rooms.
    void addNamedPersons() { addNameIndexPersons(m_db, basePersons, m_random, m_keys, m_options.today); }

    // A finished and approved audit of the whole room, and a spot check of the vault still being scanned.
    void addInventories()
    {
        struct Held
        {
            QString evpNo;
            qint64 locNo;
        };
        QVector<Held> held;
        // The annual audit covers up to 3000 items that are in custody and not archived, taken in
        // item order.
        QSqlQuery q = m_db.exec(QStringLiteral("SELECT TOP 3000 EVPNO, LOCNO FROM EVP_PRP WHERE CUSTODY = 1 AND ARCHIVE = 0 ORDER BY EVPNO"));
        while (q.next())
            held << Held{q.value(0).toString(), q.value(1).toLongLong()};
        // finish() releases the result set before the next query on the same connection.
        q.finish();
        QVector<qint64> vault;
        QSqlQuery v = m_db.exec(QStringLiteral("SELECT LOCNO FROM EVP_LOC WHERE ROOM = 'VAULT' ORDER BY LOCNO"));
        while (v.next())
            vault << v.value(0).toLongLong();
        v.finish();

        // Employees 0 and 1 are the first agency's lieutenant and property clerk.
        const QString approver = m_employees[0].perNo;
        const QString clerk = m_employees[1].perNo;
        BulkInserter inventories(m_db, QStringLiteral("EvidenceInv"),
                                 {"UniqueKey", "Description", "UserID", "DateStart", "DateEnd", "IsPartial", "ApprovedBy", "DateApproved"});
        const QString annual = m_keys.next();
        const QString spot = m_keys.next();
        // The annual audit started 200 days ago, ran for two days and was approved the day after
        // it ended.
        const QDate audited = m_options.today.addDays(-200);
        inventories.add({annual, QStringLiteral("ANNUAL AUDIT %1").arg(audited.year()), QVariant(), dateStamp(audited, QTime(8, 0)),
                         dateStamp(audited.addDays(2), QTime(16, 30)), 0, approver, dateStamp(audited.addDays(3), QTime(10, 0))});
        // The spot check started yesterday and is still open: it has no end, is partial and is not
        // approved.
        inventories.add({spot, QStringLiteral("VAULT SPOT CHECK"), QVariant(), dateStamp(m_options.today.addDays(-1), QTime(9, 0)),
                         QVariant(), 1, QVariant(), QVariant()});
        inventories.flush();

        BulkInserter places(m_db, QStringLiteral("EvidenceInvLocations"), {"UniqueKey", "EvidenceInvKey", "Locno"});
        // The spot check covers only the vault locations.
        for (qint64 locNo : vault)
            places.add({m_keys.next(), spot, locNo});
        places.flush();

        BulkInserter items(m_db, QStringLiteral("EvidenceInvItems"),
                           {"UniqueKey", "EvidenceInvKey", "Evpno", "ScanDate", "ExpectedLocno", "FoundLocno", "Archive", "Custody", "UserID"});
        for (const Held& h : held) {
            const int outcome = m_random.weighted({94, 3, 3}); // found where expected, elsewhere, not found
            // An item that was not found gets no scan date, no found location and no custody flag.
            if (outcome == 2) {
                items.add({m_keys.next(), annual, h.evpNo, QVariant(), h.locNo, QVariant(), 0, QVariant(), QVariant()});
                continue;
            }
            // An item found elsewhere gets a location number 1 to 5 above the expected one.
            const qint64 found = outcome == 1 ? h.locNo + m_random.between(1, 5) : h.locNo;
            // Scan times fall within the three audit days, between 08:00 and 16:59.
            items.add({m_keys.next(), annual, h.evpNo, dateStamp(audited.addDays(m_random.between(0, 2)), QTime(8 + m_random.between(0, 8), m_random.between(0, 59))),
                       h.locNo, found, 0, 1, clerk});
        }
        // Held items stored in the vault are scanned again by the spot check, each one where it
        // was expected.
        for (const Held& h : held)
            if (vault.contains(h.locNo))
                items.add({m_keys.next(), spot, h.evpNo, dateStamp(m_options.today.addDays(-1), QTime(9, 30)), h.locNo, h.locNo, 0, 1, clerk});
        items.flush();
        // The finished audit keeps its figures as they stood when it was finished.
        inventory::InventoryModule(m_db).keepTotals(annual);
    }

    WdSqlDatabase& m_db;
    const DemoOptions& m_options;
    SampleRandom m_random;
    KeySequence m_keys; // keys differ from run to run, whatever the seed
    QStringList m_divisionKeys;
    QVector<Employee> m_employees;
};

} // namespace

DemoResult fillDemoSuite(WdSqlDatabase& evidence, const DemoOptions& options)
{
    DemoBuilder builder(evidence, options);
    return builder.build();
}

// Ten letters, then two digits, drawn from the system generator out of 24 letters and 8 digits.
QString randomDemoPassword()
{
    // Upper case only: the login dialog types nothing else. No letters that read like digits.
    static const QString letters = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
    static const QString digits = QStringLiteral("23456789");
    QRandomGenerator* random = QRandomGenerator::system();
    QString password;
    for (int i = 0; i < 10; ++i)
        password += letters[random->bounded(int(letters.size()))];
    for (int i = 0; i < 2; ++i)
        password += digits[random->bounded(int(digits.size()))];
    return password;
}

} // namespace ek::tools
