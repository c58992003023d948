/*
 * Lets WdMSStoredProc run the suite's server routines as the C++ functions of db/ServerRoutines.h.
 * Each registered lambda reads the call's inputs from its Params, calls the function on the
 * connection it is given, and writes the results back as named output parameters and RETURN_VALUE.
 * Procedures read their inputs by name; functions go through argument(), which takes a parameter's
 * usual name when the call declares it and its position otherwise. The routine settings live in
 * one process-wide store behind a mutex: routineSettings() copies them out whole and
 * setRoutineSettings() replaces them whole.
 */
#include "db/ServerRoutines.h"

#include "db/Params.h"
#include "db/WdMSStoredProc.h"

#include <QMutex>

namespace ek::routines {

namespace {

// Both the reader and the writer hold this lock, so a reader never sees a store that is only
// partly assigned.
QMutex settingsMutex;

RoutineSettings& settingsStore()
{
    // A function-local static, built on first use under the language's guarantee of one-time
    // initialisation.
    static RoutineSettings settings;
    return settings;
}

// Name of the result parameter: setOutput() gives it the Result direction, and argument() never
// counts it as an input.
const QString returnValue = QStringLiteral("RETURN_VALUE");

QVariant input(const Params& params, const QString& name)
{
    return params.byName(name).value;
}

void setOutput(Params& params, const QString& name, const QVariant& value)
{
    // A parameter the caller declared is overwritten in place and keeps its declared type and
    // direction.
    if (Param* p = params.find(name)) {
        p->value = value;
        return;
    }
    // With no such parameter declared, one is appended with the value's type. So a caller that
    // declared no outputs can still read them by name afterwards. For example, setOutput(p,
    // "RETURN_VALUE", 1) adds an int parameter with the Result direction.
    const ParamDirection direction = name == returnValue ? ParamDirection::Result : ParamDirection::Output;
    params.add(name, QMetaType::Type(value.typeId()), direction).value = value;
}

// A function's argument: the parameter of its usual name when the call declares one, else the
// index-th input parameter in the order of the call.
QVariant argument(const Params& params, int index, const QString& name = {})
{
    // A declared usual name wins over position, so a caller that names its arguments may pass them
    // in any order.
    if (!name.isEmpty())
        if (const Param* p = params.find(name))
            return p->value;
    // Outputs and RETURN_VALUE are skipped while counting. With [RETURN_VALUE, @a, @b], index 1
    // counts @a as 0 and returns @b's value.
    int seen = 0;
    for (const Param& p : params) {
        if (p.direction == ParamDirection::Result || p.direction == ParamDirection::Output ||
            p.name == returnValue)
            continue;
        if (seen++ == index)
            return p.value;
    }
    // An index past the last input gives a null QVariant, which the callers' toString() turns into
    // an empty string.
    return {};
}

void registerLoginRoutines()
{
    registerServerRoutine(QStringLiteral("wdsp_Login"), [](WdSqlDatabase& db, Params& p) {
        const LoginResult r = login(db, input(p, QStringLiteral("UserName")).toString(),
                                    input(p, QStringLiteral("Password")).toString(),
                                    p.byName(QStringLiteral("PrimaryLogin")).asBool(),
                                    input(p, QStringLiteral("ModuleName")).toString(),
                                    input(p, QStringLiteral("ModuleVersion")).toString());
        // RETURN_VALUE is 1 for an accepted login and 0 for a refused one; the reason for a
        // refusal goes to ErrorMessage.
        setOutput(p, returnValue, r.accepted ? 1 : 0);
        setOutput(p, QStringLiteral("PasswordExpired"), r.passwordExpired);
        setOutput(p, QStringLiteral("ErrorMessage"), r.errorMessage);
        setOutput(p, QStringLiteral("LoginSessionKey"), r.loginSessionKey);
    });
    registerServerRoutine(QStringLiteral("wdsp_Logout"), [](WdSqlDatabase& db, Params& p) {
        logout(db, input(p, QStringLiteral("LoginSessionKey")).toString());
        setOutput(p, returnValue, 0);
    });
    registerServerRoutine(QStringLiteral("wdsp_WriteLoginHistory"), [](WdSqlDatabase& db, Params& p) {
        const QString key = writeLoginHistory(db, input(p, QStringLiteral("UserName")).toString(),
                                              p.byName(QStringLiteral("Success")).asBool(),
                                              p.byName(QStringLiteral("PrimaryLogin")).asBool(),
                                              input(p, QStringLiteral("ModuleName")).toString(),
                                              input(p, QStringLiteral("ModuleVersion")).toString());
        setOutput(p, QStringLiteral("LoginSessionKey"), key);
        setOutput(p, returnValue, 0);
    });
    // Needs no connection: the rules come from the routine settings alone.
    registerServerRoutine(QStringLiteral("wdsp_CheckPasswordStrength"), [](WdSqlDatabase&, Params& p) {
        QString message;
        const bool strong = checkPasswordStrength(input(p, QStringLiteral("UserName")).toString(),
                                                  input(p, QStringLiteral("Password")).toString(), &message);
        setOutput(p, QStringLiteral("ErrorMessage"), message);
        setOutput(p, returnValue, strong);
    });
    registerServerRoutine(QStringLiteral("fnwd_CheckPassword"), [](WdSqlDatabase& db, Params& p) {
        setOutput(p, returnValue,
                  checkPassword(db, argument(p, 0, QStringLiteral("UserName")).toString(),
                                argument(p, 1, QStringLiteral("Password")).toString()));
    });
    registerServerRoutine(QStringLiteral("fnwd_EncryptPassword"), [](WdSqlDatabase&, Params& p) {
        setOutput(p, returnValue, encryptPassword(argument(p, 0, QStringLiteral("Password")).toString()));
    });
}

void registerNumberRoutines()
{
    registerServerRoutine(QStringLiteral("wdsp_GetNextNumber"), [](WdSqlDatabase& db, Params& p) {
        const NextNumberResult r = getNextNumber(db, input(p, QStringLiteral("NumberType")).toString(),
                                                 input(p, QStringLiteral("Agency")).toString(),
                                                 input(p, QStringLiteral("ServerKey")).toString());
        setOutput(p, QStringLiteral("NextNumber"), r.nextNumber);
        setOutput(p, returnValue, r.returnValue);
    });
    registerServerRoutine(QStringLiteral("spwd_AddNewEvidenceRecord"), [](WdSqlDatabase& db, Params& p) {
        const NewEvidenceRecordResult r =
            addNewEvidenceRecord(db, input(p, QStringLiteral("inUserName")).toString(),
                                 input(p, QStringLiteral("inAgency")).toString(),
                                 input(p, QStringLiteral("inServerKey")).toString());
        setOutput(p, QStringLiteral("outNewEvpNo"), r.newEvpNo);
        setOutput(p, returnValue, r.returnValue);
    });
    registerServerRoutine(QStringLiteral("fnwd_GetNextExhibitNo"), [](WdSqlDatabase& db, Params& p) {
        const int next = getNextExhibitNo(db, argument(p, 0, QStringLiteral("OffenseNo")).toString());
        // NextExhibitNo is written only when the caller declared it. A plain function call
        // therefore gets RETURN_VALUE alone and no extra parameter appended.
        if (p.find(QStringLiteral("NextExhibitNo")))
            setOutput(p, QStringLiteral("NextExhibitNo"), next);
        setOutput(p, returnValue, next);
    });
    registerServerRoutine(QStringLiteral("fnwd_GetUniqueID"), [](WdSqlDatabase&, Params& p) {
        // Has no usual name, so the GUID is always the first input by position.
        setOutput(p, returnValue, getUniqueId(argument(p, 0).toString()));
    });
}

void registerOffenseAndPersonRoutines()
{
    registerServerRoutine(QStringLiteral("spwd_ImportOffenseProperty"), [](WdSqlDatabase& db, Params& p) {
        setOutput(p, returnValue,
                  importOffenseProperty(db, input(p, QStringLiteral("inEvpNo")).toString(),
                                        input(p, QStringLiteral("inOffPrpUniqueKey")).toString()));
    });
    registerServerRoutine(QStringLiteral("fnwd_PersonHasOffenseAccess"), [](WdSqlDatabase& db, Params& p) {
        setOutput(p, returnValue,
                  personHasOffenseAccess(db, argument(p, 0, QStringLiteral("OffenseNo")).toString(),
                                         argument(p, 1, QStringLiteral("PerNo")).toString()));
    });
    registerServerRoutine(QStringLiteral("fnwd_MakeFullName"), [](WdSqlDatabase&, Params& p) {
        // Positions 0 to 3 are first, middle, last and title, in the order makeFullName() takes
        // them.
        setOutput(p, returnValue,
                  makeFullName(argument(p, 0).toString(), argument(p, 1).toString(),
                               argument(p, 2).toString(), argument(p, 3).toString()));
    });
    registerServerRoutine(QStringLiteral("fnwd_IsJuvenile2"), [](WdSqlDatabase& db, Params& p) {
        // The dates stay QVariants so that a null date reaches isJuvenile2() as null, not as an
        // invalid QDate.
        setOutput(p, returnValue,
                  isJuvenile2(db, argument(p, 0), argument(p, 1), argument(p, 2), argument(p, 3).toString()));
    });
}

} // namespace

RoutineSettings routineSettings()
{
    QMutexLocker lock(&settingsMutex);
    // Returns a copy, so the caller keeps a consistent set of settings even if they are replaced
    // later.
    return settingsStore();
}

void setRoutineSettings(const RoutineSettings& settings)
{
    QMutexLocker lock(&settingsMutex);
    settingsStore() = settings;
}

void registerSuiteServerRoutines()
{
    registerLoginRoutines();
    registerNumberRoutines();
    registerOffenseAndPersonRoutines();
}

} // namespace ek::routines
