#pragma once

#include "db/Schema.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/CocEntry.h"
#include "evidence/Custody.h"
#include "evidence/EvidenceModule.h"
#include "tests/support/TestDatabases.h"

#include <QDateTime>
#include <memory>
#include <vector>

namespace ek::test {

// The suite databases the evidence module connects to, with every table created, and custody events
// of each kind.
class EvidenceDatabases
{
public:
    explicit EvidenceDatabases(Engine engine)
        : dbs(engine, {QStringLiteral("Evidence"), QStringLiteral("Cfg"), QStringLiteral("Offense"), QStringLiteral("CAD"),
                      QStringLiteral("EmpMast"), QStringLiteral("MNI")})
    {
        for (const char* name : {"Evidence", "Cfg", "Offense", "CAD", "EmpMast", "MNI"}) {
            auto db = dbs.connect(QString::fromLatin1(name));
            schema::createTables(*db);
            connections.push_back(std::move(db));
        }
        addEvent(QStringLiteral("RECEIVED"), true, false);
        addEvent(QStringLiteral("DISPOSED"), false, true);
        addEvent(QStringLiteral("TO LAB"), false, false);
        addEvent(QStringLiteral("BOTH FLAGS"), true, true);
    }

    WdSqlDatabase& evidence() { return *connections[0]; }

    EvidenceConnectionStrings connectionStrings() const
    {
        return {dbs.connectionString(QStringLiteral("Evidence")), dbs.connectionString(QStringLiteral("Offense")),
                dbs.connectionString(QStringLiteral("CAD")), dbs.connectionString(QStringLiteral("Cfg"))};
    }

    void addEvent(const QString& name, bool custody, bool archive)
    {
        evidence().exec(QStringLiteral("INSERT INTO EVP_EVT (EVENT, UNIQUEKEY, CUSTODY, ARCHIVE) VALUES (:E, :K, :C, :A)"),
                        {{"E", name}, {"K", newUniqueKey()}, {"C", custody ? 1 : 0}, {"A", archive ? 1 : 0}});
    }

    void addItem(const QString& evpNo, bool archive = false, bool preventArchive = false, bool custody = false)
    {
        evidence().exec(QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive) "
                                       "VALUES (:K, :N, 1, :C, :A, :P)"),
                        {{"K", newUniqueKey()}, {"N", evpNo}, {"C", custody ? 1 : 0}, {"A", archive ? 1 : 0},
                         {"P", preventArchive ? 1 : 0}});
    }

    struct Flags
    {
        bool custody = false;
        bool archive = false;
        bool operator==(const Flags&) const = default;
    };
    Flags flagsOf(const QString& evpNo)
    {
        QSqlQuery q = evidence().exec(QStringLiteral("SELECT CUSTODY, ARCHIVE FROM EVP_PRP WHERE EVPNO = :N"), {{"N", evpNo}});
        q.next();
        return {q.value(0).toInt() != 0, q.value(1).toInt() != 0};
    }
    int entriesOf(const QString& evpNo)
    {
        return evidence().scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_COC WHERE EVPNO = :N"), {{"N", evpNo}}).toInt();
    }

    // A custody entry as stored, written straight into the table: the item's flags are not touched.
    void addEntry(const QString& evpNo, const QString& event, const QDateTime& when)
    {
        evidence().exec(QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT, LOCATION, SEALED, "
                                       "SEALBROKE, RESEALED) VALUES (:K, :N, :D, :T, 'JDOE', :E, 'SHELF', 0, 0, 0)"),
                        {{"K", newUniqueKey()}, {"N", evpNo}, {"D", cocStoredDate(when.date())}, {"T", cocStoredTime(when.time())},
                         {"E", event}});
    }

    // A failure on the database's side: every `operation` (INSERT, UPDATE or DELETE) on the evidence
    // table raises, for the rows that meet `condition` (in trigger terms: NEW.x or OLD.x).
    void failOn(const QString& name, const QString& operation, const QString& table, const QString& condition = QStringLiteral("1 = 1"))
    {
        if (dbs.engine() == Engine::SQLite) {
            evidence().exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT, '%1'); END")
                                .arg(name, operation, table, condition));
            return;
        }
        evidence().exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION '%1'; END $$ LANGUAGE plpgsql")
                            .arg(name));
        evidence().exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW WHEN (%4) EXECUTE FUNCTION %1()")
                            .arg(name, operation, table, condition));
    }

    TestDatabases dbs;
    std::vector<std::unique_ptr<WdSqlDatabase>> connections;
};

inline void PrintTo(const EvidenceDatabases::Flags& f, std::ostream* os)
{
    *os << "{custody " << f.custody << ", archive " << f.archive << "}";
}

// Adds the entry to one item as the bulk command adds it to each item of a list: under the item's
// record lock and the archive rules, with its flags in the same transaction.
inline BulkCocResult addEntryTo(EvidenceModule& module, const QString& evpNo, const CocEntry& coc)
{
    WdMSQuery item(&module.dbEvidence(), {QStringLiteral("SELECT UNIQUEKEY, EVPNO, ARCHIVE, PreventArchive FROM EVP_PRP WHERE EVPNO = :EvpNo")});
    item.paramByName(QStringLiteral("EvpNo")).value = evpNo;
    item.open();
    return module.custody().bulkAddCoc(item, coc);
}

} // namespace ek::test
