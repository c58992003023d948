/*
 * Builds the main list statement from macros. Archived is empty or "AND ARCHIVE = 0", and Agency
 * is empty or "AND" plus the agency condition. That condition reads the upper-cased abbreviation
 * from the parameter Agency. setAgency closes the query because the rows it holds no longer match
 * the new condition.
 */
#include "evidence/MainList.h"

#include "db/Schema.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceStatements.h"

namespace ek {

namespace {

const QString archivedMacro = QStringLiteral("Archived");
const QString hideArchived = QStringLiteral("AND ARCHIVE = 0");
const QString agencyMacro = QStringLiteral("Agency");

} // namespace

QString MainList::agencyCondition()
{
    return schema::itemAgencyCondition();
}

MainList::MainList(WdMSQuery& query, Engine engine) : ConditionLineList(query)
{
    query.setSql(evidencesql::mainList(engine));
    query.setMacro(QStringLiteral("ExhibitNoPadded"), evidencesql::exhibitNoPadded());
    query.setMacro(archivedMacro, QString());
    // One agency with an empty abbreviation is what makes a new list show no items until an agency
    // is set.
    setAgency(false, QString());
}

void MainList::setArchivedShown(bool shown)
{
    // An unchanged choice leaves the macro alone, so the statement is not touched.
    if (shown == m_archivedShown)
        return;
    dataSet().setMacro(archivedMacro, shown ? QString() : hideArchived);
    m_archivedShown = shown;
}

void MainList::setAgency(bool everyAgency, const QString& abbrev)
{
    WdMSQuery& query = dataSet();
    // The rows shown belong to the agency before.
    query.close();
    // For every agency the macro is emptied and the Agency parameter keeps whatever value it had.
    query.setMacro(agencyMacro, everyAgency ? QString() : QStringLiteral("AND ") + agencyCondition());
    // An empty abbreviation matches no item.
    if (!everyAgency)
        query.paramByName(QStringLiteral("Agency")).value = abbrev.toUpper();
}

} // namespace ek
