// Numbering, server keys and employee divisions: services of the suite's shared configuration.
#include "config/MastCfgModule.h"

#include "db/Error.h"
#include "db/Prompter.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "db/WdMSStoredProc.h"
#include "db/WdSqlDatabase.h"

#include <QGuiApplication>
#include <QSqlQuery>

namespace ek {

// Resolves the agency, runs wdsp_GetNextNumber and returns the trimmed number only when the return
// code is 0. A nonzero code is reported and falls through to nextNumberFailure, and any exception
// from the server key read or the call is swallowed into the same marker.
QString MastCfgModule::getNextNumber(const QString& whatType, const QString& agency)
{
    try {
        // An empty agency means the workstation's agency, re-read through getAgencyInfo on each
        // call.
        const QString numberAgency = agency.isEmpty() ? getAgencyInfo(QStringLiteral("ABBREV")) : agency;
        // An agency that could not be read must not draw numbers under its placeholder as a prefix.
        if (agency.isEmpty() && numberAgency == unknownAgencyValue)
            return nextNumberFailure;
        const QString serverKey = m_configInfo->serverKey();
        WdMSStoredProc& call = *m_wdspGetNextNum;
        Params& p = call.params();
        p.setValue(QStringLiteral("NumberType"), whatType);
        p.setValue(QStringLiteral("Agency"), numberAgency);
        p.setValue(QStringLiteral("ServerKey"), serverKey);
        // The parameter set is reused between calls and NextNumber is input/output, so it is
        // cleared to keep the previous number from being sent.
        p.setValue(QStringLiteral("NextNumber"), QStringLiteral(""));
        call.execProc();
        const int code = p.byName(QStringLiteral("RETURN_VALUE")).asInt();
        const QString nextNumber = p.byName(QStringLiteral("NextNumber")).asString();
        // For example, code 0 with " 000123 " in NextNumber returns "000123".
        if (code == 0)
            return nextNumber.trimmed();
        // On a refusal, the NextNumber output is passed on as the server's description of it.
        reportNextNumberRefusal(code, nextNumber, whatType, numberAgency, serverKey);
    } catch (...) {
        // Callers take the marker value as the failure; nothing more is said.
    }
    return nextNumberFailure;
}

void MastCfgModule::reportNextNumberRefusal(int code, const QString& description, const QString& whatType,
                                            const QString& agency, const QString& serverKey) const
{
    const QString lineBreak = QStringLiteral("\r\n");
    prompter().error(QStringLiteral("Could not obtain next number for ") + QGuiApplication::applicationDisplayName() +
                     QStringLiteral(".  ") + lineBreak +
                     QStringLiteral("Please contact your administrator with the following information:  ") + lineBreak +
                     QStringLiteral("Error returned by wdsp_GetNextNumber.  ") + lineBreak +
                     QStringLiteral("Code: ") + QString::number(code) + lineBreak +
                     QStringLiteral("Description: ") + description + lineBreak +
                     QStringLiteral("Number Type: ") + whatType + lineBreak +
                     QStringLiteral("Agency: ") + agency + lineBreak +
                     QStringLiteral("Server Key: ") + serverKey);
}

QString MastCfgModule::getServerKey(const QString& agencyAbbrev)
{
    if (agencyAbbrev.isEmpty()) {
        // The primary-agency path gives an empty string when no agency is flagged, unlike the
        // named path, which raises; TOP 1 takes one row if several are flagged.
        QSqlQuery q = m_dbCFG->exec(QStringLiteral("SELECT TOP 1 ServerKey FROM CfgAgncy WHERE [Primary] = 1"));
        return q.next() ? q.value(0).toString() : QString();
    }
    QSqlQuery q = m_dbCFG->exec(QStringLiteral("SELECT TOP 1 ServerKey FROM CfgAgncy WHERE Org_Abbrev = :AgencyAbbrev"),
                                {{QStringLiteral("AgencyAbbrev"), agencyAbbrev}});
    if (!q.next())
        throw Error(QStringLiteral("Agency '%1' does not exist in table CfgAgncy.").arg(agencyAbbrev));
    return q.value(0).toString();
}

QString MastCfgModule::getEmployeeDivision(const QString& perNo)
{
    // A two-step lookup on one query object: the employee's division key from EMPMAST, then that
    // division's name from CFGDivisions on the configuration connection.
    WdMSQuery query(m_dbEmpMast.get(),
                    {QStringLiteral("SELECT DIVISION FROM EMPMAST (READUNCOMMITTED) WHERE PERNO = :PERNO")});
    query.paramByName(QStringLiteral("PERNO")).value = perNo;
    query.open();
    // No employee row and an empty division key both end here with an empty string.
    const QString divisionKey = query.isEmpty() ? QString() : query.text(QStringLiteral("DIVISION"));
    if (divisionKey.isEmpty())
        return {};
    // Closed before the connection and SQL are swapped for the second lookup.
    query.close();
    query.setConnection(m_dbCFG.get());
    query.setSql({QStringLiteral("SELECT DIVISION FROM CFGDivisions (READUNCOMMITTED) WHERE UNIQUEKEY = :DIVISIONFOREIGNKEY")});
    query.paramByName(QStringLiteral("DIVISIONFOREIGNKEY")).value = divisionKey;
    query.open();
    return query.isEmpty() ? QString() : query.text(QStringLiteral("DIVISION"));
}

} // namespace ek
