// Access levels per suite, module, section and agency, the offense access test, and the writes to
// the catalogue of grantable sections and to the persons' levels.
#include "access/AccessModule.h"
#include "access/UserAccessHelper.h"
#include "db/ReportNumbers.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "db/WdMSStoredProc.h"
#include "db/WdSqlDatabase.h"

namespace ek {

namespace {

// The level answered for an empty login, and the one level getAccessLevelByAgency passes through
// unchanged for another agency's record, so a user without access is never raised to LA.
const QString noAccess = QStringLiteral("XX");

// Trims and upper-cases, so " dossier " becomes "DOSSIER"; every code sent to the level helper or
// written to the catalogue goes through it, so stored rows and lookups agree.
QString normalized(const QString& value)
{
    return value.trimmed().toUpper();
}

// Opens `query` for one catalogue or rights row; the values are bound.
void openRow(WdMSQuery& query, const QList<std::pair<QString, QString>>& values)
{
    // The query object is reused from call to call, so whatever an earlier call left open is
    // closed before the parameters change, and the open that follows returns only the rows for
    // these values.
    query.close();
    for (const auto& [name, value] : values)
        query.paramByName(name).value = value;
    query.open();
}

} // namespace

QString AccessModule::getAccessLevel(const QString& login, const QString& suite, const QString& section,
                                     const QString& module)
{
    // No login means no lookup at all; otherwise the login is turned into a person number and the
    // level is asked for by that.
    if (login.isEmpty())
        return noAccess;
    return getAccessLevelByPerNo(getLoginPerNo(login), suite, section, module);
}

QString AccessModule::getAccessLevelByPerNo(const QString& perNo, const QString& suite,
                                            const QString& section, const QString& module)
{
    // All four codes are normalized here, so callers may pass " ab " or "ab" and get the same
    // answer as for "AB".
    return m_userAccessHelper->accessLevelByPerNo(normalized(perNo), normalized(suite), normalized(section),
                                                  normalized(module));
}

QString AccessModule::getAccessLevelByAgency(const QString& login, const QString& suite,
                                             const QString& agency, const QString& section,
                                             const QString& module)
{
    // When m_allowAllAgencyAccess is set the agency is ignored; otherwise a blank agency or one
    // equal to the primary agency regardless of case keeps the level, e.g. primary "NPD", agency
    // "npd" with "FA" gives "FA", while agency "SPD" gives "LA".
    const QString primaryAgency = getUserPrimaryAgency(login);
    const QString level = getAccessLevel(login, suite, section, module);
    if (m_allowAllAgencyAccess)
        return level;
    if (agency.trimmed().isEmpty() || agency.toUpper() == primaryAgency.toUpper())
        return level;
    // A record of another agency may be looked at, never changed.
    return level == noAccess ? noAccess : QStringLiteral("LA");
}

QString AccessModule::getAccessLevelByReportNumber(const QString& login, const QString& suite,
                                                   const QString& reportNumber, const QString& section,
                                                   const QString& module)
{
    // A blank report number has no agency to compare, so the plain level is answered; otherwise
    // the agency is the report number's prefix.
    if (reportNumber.trimmed().isEmpty())
        return getAccessLevel(login, suite, section, module);
    return getAccessLevelByAgency(login, suite, reportnumber::prefix(reportNumber), section, module);
}

bool AccessModule::hasOffenseAccess(const QString& offenseNo, const QString& perNo)
{
    // Unlike the level lookups, the offense number and person number are bound as given, not
    // normalized; the routine's RETURN_VALUE is read back as the answer.
    Params& p = m_qryHasOffenseAccess->params();
    p.setValue(QStringLiteral("OffenseNo"), offenseNo);
    p.setValue(QStringLiteral("PerNo"), perNo);
    m_qryHasOffenseAccess->execProc();
    return p.byName(QStringLiteral("RETURN_VALUE")).asBool();
}

// Codes are stored and asked for upper-cased, the form in which the levels are answered.

void AccessModule::addAccessLevel(const QString& suite, const QString& module,
                                  const QString& levelDescription, const QString& sectionDescription,
                                  const QString& moduleDescription, const QString& level,
                                  const QString& section)
{
    // Looks for the catalogue row with exactly this suite, module, section and level; a new row is
    // added only when none exists, so the descriptions of an existing row are never updated here.
    openRow(*m_qryModules, {{QStringLiteral("Suite"), normalized(suite)},
                            {QStringLiteral("Module"), normalized(module)},
                            {QStringLiteral("Section"), normalized(section)},
                            {QStringLiteral("Level"), normalized(level)}});
    if (m_qryModules->isEmpty()) {
        m_qryModules->append();
        m_qryModules->setValue(QStringLiteral("SUITE"), normalized(suite));
        m_qryModules->setValue(QStringLiteral("MODULE"), normalized(module));
        m_qryModules->setValue(QStringLiteral("SECTION"), normalized(section));
        m_qryModules->setValue(QStringLiteral("LEVEL"), normalized(level));
        m_qryModules->setValue(QStringLiteral("MODULEDESC"), moduleDescription);
        m_qryModules->setValue(QStringLiteral("SECTIONDESC"), sectionDescription);
        m_qryModules->setValue(QStringLiteral("LEVELDESC"), levelDescription);
        m_qryModules->setValue(QStringLiteral("AVAILABLE"), 1);
        m_qryModules->setValue(QStringLiteral("UNIQUEKEY"), newUniqueKey());
        m_qryModules->post();
    }
    // Closed in both cases, so the shared query holds no rows until its next use.
    m_qryModules->close();
}

void AccessModule::deleteAccessLevel(const QString& suite, const QString& module, const QString& level,
                                     const QString& section)
{
    // The same four normalized values drive both deletes, so the catalogue row and every person's
    // grant of that level go away together.
    const QVariantMap values{{QStringLiteral("Suite"), normalized(suite)},
                             {QStringLiteral("Module"), normalized(module)},
                             {QStringLiteral("Section"), normalized(section)},
                             {QStringLiteral("Level"), normalized(level)}};
    // Both deletes run in one transaction that is committed only after the second has run.
    Transaction transaction(*m_dbUserAccess);
    m_dbUserAccess->executeNonQuery(
        QStringLiteral("DELETE FROM UAMODULES WHERE SUITE = :Suite AND MODULE = :Module "
                       "AND SECTION = :Section AND LEVEL = :Level"),
        values);
    m_dbUserAccess->executeNonQuery(
        QStringLiteral("DELETE FROM ACCESSv4 WHERE SUITE = :Suite AND MODULE = :Module "
                       "AND SECTION = :Section AND LEVEL = :Level"),
        values);
    transaction.commit();
}

void AccessModule::addUserAccess(const QString& suite, const QString& module, const QString& perNo,
                                 const QString& level, const QString& section)
{
    // The row is found by suite, module, section and person, without the level, so a person holds
    // one level per section and a new grant replaces the old one.
    openRow(*m_qryAccessV4, {{QStringLiteral("Suite"), normalized(suite)},
                             {QStringLiteral("Module"), normalized(module)},
                             {QStringLiteral("Section"), normalized(section)},
                             {QStringLiteral("PerNo"), normalized(perNo)}});
    if (m_qryAccessV4->isEmpty()) {
        // Suite, module, section, person and a new unique key are set only on a new row; an
        // existing row keeps its key.
        m_qryAccessV4->append();
        m_qryAccessV4->setValue(QStringLiteral("SUITE"), normalized(suite));
        m_qryAccessV4->setValue(QStringLiteral("MODULE"), normalized(module));
        m_qryAccessV4->setValue(QStringLiteral("SECTION"), normalized(section));
        m_qryAccessV4->setValue(QStringLiteral("PERNO"), normalized(perNo));
        m_qryAccessV4->setValue(QStringLiteral("UNIQUEKEY"), newUniqueKey());
    } else {
        m_qryAccessV4->edit();
    }
    // Set in both branches: a new row gets its first level, an existing row is edited to the new
    // one.
    m_qryAccessV4->setValue(QStringLiteral("LEVEL"), normalized(level));
    m_qryAccessV4->post();
    m_qryAccessV4->close();
}

} // namespace ek
