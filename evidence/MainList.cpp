#include "evidence/MainList.h"

#include "db/WdMSQuery.h"
#include "evidence/EvidenceStatements.h"

namespace ek {

namespace {

const QString archivedMacro = QStringLiteral("Archived");
const QString hideArchived = QStringLiteral("AND ARCHIVE = 0");

} // namespace

MainList::MainList(WdMSQuery& query, Engine engine) : ConditionLineList(query)
{
    query.setSql(evidencesql::mainList(engine));
    query.setMacro(QStringLiteral("ExhibitNoPadded"), evidencesql::exhibitNoPadded());
    query.setMacro(archivedMacro, QString());
    setAgency(false, QString());
}

void MainList::setArchivedShown(bool shown)
{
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
    // An empty abbreviation gives an empty range ("" to ""). ":" is the character after "9".
    query.paramByName(QStringLiteral("EveryAgency")).value = everyAgency ? 1 : 0;
    query.paramByName(QStringLiteral("AgencyFrom")).value = abbrev.isEmpty() ? QString() : abbrev + QLatin1Char('0');
    query.paramByName(QStringLiteral("AgencyTo")).value = abbrev.isEmpty() ? QString() : abbrev + QLatin1Char(':');
}

} // namespace ek
