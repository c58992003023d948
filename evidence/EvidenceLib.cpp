/*
 * Runs the suite's server routines for property items as stored-procedure calls on a given
 * connection. Each call is built by callStatement, which registers the server routines once and
 * adds the integer return value and the named text inputs. The caller then adds any output, sets
 * the inputs, runs the call and reads the results back by name. A non-zero return value becomes
 * DbError, and the import holds the item's EVP_PRP record locks for the whole run.
 */
#include "evidence/EvidenceLib.h"

#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/ReportNumbers.h"
#include "db/ServerRoutines.h"
#include "db/SqlText.h"
#include "db/WdMSStoredProc.h"
#include "db/WdSqlDatabase.h"

#include <mutex>

namespace ek::evidencelib {

namespace {

const QString addNewEvidenceRecordProc = QStringLiteral("spwd_AddNewEvidenceRecord");
const QString importOffensePropertyProc = QStringLiteral("spwd_ImportOffenseProperty");
const QString nextExhibitNoFunction = QStringLiteral("fnwd_GetNextExhibitNo");
const QString returnValueParam = QStringLiteral("RETURN_VALUE");

// std::call_once registers the routines at most once per process, even when two threads make their
// first call at the same time.
void ensureRoutines()
{
    static std::once_flag once;
    std::call_once(once, [] { routines::registerSuiteServerRoutines(); });
}

std::unique_ptr<WdMSStoredProc> callStatement(WdSqlDatabase& db, const QString& name, const QStringList& textInputs)
{
    ensureRoutines();
    auto proc = std::make_unique<WdMSStoredProc>(&db, name);
    // The return value is always the first parameter, and callers add their outputs only after the
    // inputs.
    proc->params().add(returnValueParam, QMetaType::Int, ParamDirection::Result);
    for (const QString& input : textInputs)
        proc->params().add(input, QMetaType::QString, ParamDirection::Input);
    return proc;
}

} // namespace

QString execAddNewEvidenceRecord(WdSqlDatabase& db, const QString& userName, const QString& agency,
                                 const QString& serverKey)
{
    auto proc = callStatement(db, addNewEvidenceRecordProc,
                              {QStringLiteral("inUserName"), QStringLiteral("inAgency"), QStringLiteral("inServerKey")});
    proc->params().add(QStringLiteral("outNewEvpNo"), QMetaType::QString, ParamDirection::Output);
    proc->params().setValue(QStringLiteral("inUserName"), userName);
    proc->params().setValue(QStringLiteral("inAgency"), agency);
    proc->params().setValue(QStringLiteral("inServerKey"), serverKey);
    proc->execProc();
    // Both results are read before the check, so a failure's message can carry whatever property
    // number came back.
    const int result = proc->params().byName(returnValueParam).asInt();
    const QString newEvpNo = proc->params().byName(QStringLiteral("outNewEvpNo")).asString();
    if (result != 0)
        throw DbError(QStringLiteral("Error in stored procedure %1. Error code = %2. Returned EvpNo = '%3'.")
                          .arg(addNewEvidenceRecordProc)
                          .arg(result)
                          .arg(newEvpNo));
    return newEvpNo;
}

void execImportOffenseProperty(WdSqlDatabase& db, const QString& evpNo, const QString& offPrpUniqueKey)
{
    auto proc = callStatement(db, importOffensePropertyProc, {QStringLiteral("inEvpNo"), QStringLiteral("inOffPrpUniqueKey")});
    proc->params().setValue(QStringLiteral("inEvpNo"), evpNo);
    proc->params().setValue(QStringLiteral("inOffPrpUniqueKey"), offPrpUniqueKey);
    const QString condition = QStringLiteral("EvpNo = ") + sqltext::quoted(evpNo);
    const QString table = QStringLiteral("EVP_PRP");
    // Locks every EVP_PRP record of this item, found by the same quoted condition that later
    // unlocks them.
    recordlocks::lockRecordsWhere(db, table, condition);
    int result = 0;
    try {
        proc->execProc();
        result = proc->params().byName(returnValueParam).asInt();
    } catch (...) {
        // Any failure while running the procedure or reading its result releases the locks before
        // it propagates.
        recordlocks::unlockRecordsWhere(db, table, condition);
        throw;
    }
    // The locks are released before the return value is checked, so a DbError leaves nothing
    // locked.
    recordlocks::unlockRecordsWhere(db, table, condition);
    if (result != 0)
        throw DbError(QStringLiteral("Error in stored procedure %1. Error code = %2.").arg(importOffensePropertyProc).arg(result));
}

int selectNextExhibitNo(WdSqlDatabase& db, const QString& offenseNo)
{
    // "SELECT :NextExhibitNo = dbo.fnwd_GetNextExhibitNo(:OffenseNo)": the function runs as ours.
    auto call = callStatement(db, nextExhibitNoFunction, {QStringLiteral("OffenseNo")});
    call->params().add(QStringLiteral("NextExhibitNo"), QMetaType::Int, ParamDirection::Output);
    call->params().setValue(QStringLiteral("OffenseNo"), offenseNo);
    call->execProc();
    return call->params().byName(QStringLiteral("NextExhibitNo")).asInt();
}

bool isValidAgencyPrefix(const QString& abbrev)
{
    // Only ASCII letters count: "ABCD" passes, while "ABCDE" (too long), "AB1", an empty text and
    // accented letters all fail.
    if (abbrev.isEmpty() || abbrev.size() > 4)
        return false;
    for (const QChar c : abbrev) {
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    }
    return true;
}

} // namespace ek::evidencelib
