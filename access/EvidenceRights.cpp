/*
 * Caches the evidence module's login name, personnel number, officer name and three access levels,
 * all fetched together by ensureFetched(), which every getter calls first. The first question of
 * the run therefore shows the login window, and every later question only reads the stored values.
 * The has* predicates turn the stored level codes into yes or no. admitToEvidenceModule turns the
 * run level into the start-up decision and warns only when a user actually logged in.
 */
#include "access/EvidenceRights.h"

#include "access/AccessModule.h"
#include "db/Prompter.h"
#include "db/UnexpectedError.h"

namespace ek {

namespace {

const QString suite = QStringLiteral("Dossier");
const QString module = QStringLiteral("EVIDENCE");

// Both "LA" and "FA" grant use; any other code, "XX" included, grants nothing.
bool isUseOrFull(const QString& level)
{
    return level == QLatin1String("LA") || level == QLatin1String("FA");
}

bool isFull(const QString& level)
{
    return level == QLatin1String("FA");
}

} // namespace

void EvidenceRights::ensureFetched()
{
    // Every getter passes through here, so the database and the login window are reached at most
    // once per object.
    if (m_fetched)
        return;
    // Marked first: a failure below leaves the rights at "XX" for the run and never asks for a second login.
    m_fetched = true;
    // An access module given to the constructor wins; otherwise the program's instance is looked
    // up now, at the first question, not when the object was built.
    AccessModule* access = m_access ? m_access : AccessModule::programInstance();
    if (!access)
        return;
    const QString name = access->login(QStringLiteral("Exhibit Keeper"), true);
    // A cancelled or failed login returns here, leaving the name empty and every level at its "XX"
    // default.
    if (name.isEmpty())
        return;
    m_loginName = name;
    m_perNo = access->getLoginPerNo(name);
    m_officerName = access->getLoginOffName(name);
    // All three levels use the same suite and module and differ only in the section asked for.
    m_runLevel = access->getAccessLevel(name, suite, QStringLiteral("RUN"), module);
    m_inventoryLevel = access->getAccessLevel(name, suite, QStringLiteral("ACCESS_INV"), module);
    m_approvalLevel = access->getAccessLevel(name, suite, QStringLiteral("APPROVE_INV"), module);
}

QString EvidenceRights::evidenceLoginName()
{
    ensureFetched();
    return m_loginName;
}

QString EvidenceRights::evidencePerNo()
{
    ensureFetched();
    return m_perNo;
}

QString EvidenceRights::evidenceOfficerName()
{
    ensureFetched();
    return m_officerName;
}

QString EvidenceRights::evidenceRunLevel()
{
    ensureFetched();
    return m_runLevel;
}

QString EvidenceRights::inventoryLevel()
{
    ensureFetched();
    return m_inventoryLevel;
}

QString EvidenceRights::approvalLevel()
{
    ensureFetched();
    return m_approvalLevel;
}

bool EvidenceRights::hasEvidenceRunAccess()
{
    return isUseOrFull(evidenceRunLevel());
}

bool EvidenceRights::hasEvidenceFullAccess()
{
    return isFull(evidenceRunLevel());
}

bool EvidenceRights::hasInventoryAccess()
{
    return isUseOrFull(inventoryLevel());
}

bool EvidenceRights::hasInventoryFullAccess()
{
    return isFull(inventoryLevel());
}

bool EvidenceRights::hasApproveInventoryFullAccess()
{
    return isFull(approvalLevel());
}

EvidenceRights& evidenceRights()
{
    static EvidenceRights rights;
    return rights;
}

bool admitToEvidenceModule(EvidenceRights& rights)
{
    // An exception thrown while fetching is reported and then counts as no admission, so the run
    // still ends.
    try {
        if (rights.hasEvidenceRunAccess())
            return true;
        // The name is empty only after a cancelled or failed login, so the warning appears only
        // for a real user who lacks the run right.
        if (!rights.evidenceLoginName().isEmpty())
            prompter().error(QStringLiteral("You do not have sufficient rights to access this module"));
    } catch (const std::exception& e) {
        reportUnexpectedError(e);
    }
    return false;
}

} // namespace ek
