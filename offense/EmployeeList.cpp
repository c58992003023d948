/*
 * Holds the employee query used by a lookup and controls its optional removal row through the
 * RemoveRecord macro. The constructor sets the macro empty, so there is no removal row;
 * setRemovalRow either fills it with a fixed UNION row whose name and personnel number are bound
 * parameters, or empties it again. current, isRemovalRowCurrent and both locate methods read the
 * query's current row and return empty values or false when it is not active.
 */
#include "offense/EmployeeList.h"

#include "db/WdMSQuery.h"
#include "search/ConditionLineList.h"

namespace ek {

namespace {

const QString removalMacro = QStringLiteral("RemoveRecord");
const QString removalNameParam = QStringLiteral("RemoveName");
const QString removalPerNoParam = QStringLiteral("RemovePerNo");

// The role and the personnel number of the removal row are bound, never written into the text.
const QString removalRow = QStringLiteral("UNION ALL SELECT NULL, :RemoveName, :RemovePerNo, NULL, NULL");

} // namespace

// isRemovalRowCurrent recognises the removal row by this value in its PerNo column.
const QString EmployeeList::removalPerNo = QStringLiteral("<Remove>");

QStringList EmployeeList::statement()
{
    // The rows are gathered in a derived table, so that the grid's order (by the list's own column
    // names) applies to the removal row too on every engine.
    return {QStringLiteral("SELECT CallNo, Name, PerNo, Unit, Agency"),
            QStringLiteral("FROM (SELECT RTRIM(LTRIM(CallNo)) AS CallNo, Name, PerNo, Unit, Agency"),
            QStringLiteral("  FROM EmpMast..EmpMast (READUNCOMMITTED)"),
            QStringLiteral("  WHERE Hide <> 1"),
            QStringLiteral("  AND COALESCE(IsApparatus, 0) <> 1"),
            QString(),
            QStringLiteral("  &RemoveRecord) E"),
            QStringLiteral("ORDER BY Name, Unit, CallNo")};
}

QStringList EmployeeList::altSortDefs()
{
    // Each entry has the form "sort=columns": sorting by Unit orders by Unit then Name, and
    // sorting by Name breaks ties on Unit and then CallNo.
    return {QStringLiteral("Unit=Unit,Name"), QStringLiteral("Name=Name,Unit,CallNo")};
}

QString EmployeeList::column(SearchField field)
{
    switch (field) {
    case SearchField::Name:
        return QStringLiteral("Name");
    case SearchField::CallNo:
        return QStringLiteral("CallNo");
    case SearchField::PerNo:
        return QStringLiteral("PerNo");
    case SearchField::Unit:
        return QStringLiteral("Unit");
    }
    // Reached only for a value outside the enum; the search then looks in Name.
    return QStringLiteral("Name");
}

QString EmployeeList::roleDescription(const QString& role)
{
    const QString trimmed = role.trimmed();
    // "  Witness " gives "Witness"; an empty or blank role gives "Person".
    return trimmed.isEmpty() ? QStringLiteral("Person") : trimmed;
}

EmployeeList::EmployeeList(WdSqlDatabase& connection)
    : m_query(std::make_unique<WdMSQuery>(&connection, statement())),
      m_sortable(std::make_unique<ConditionLineList>(*m_query))
{
    m_query->setObjectName(QStringLiteral("qryEmpMast"));
    m_query->setReadOnly(true);
    m_query->setRecordLocksMake(false);
    // An empty macro leaves the derived table without the removal row until setRemovalRow gives it
    // one.
    m_query->setMacro(removalMacro, QString());
}

EmployeeList::~EmployeeList() = default;

SearchableList& EmployeeList::sortable() const
{
    return *m_sortable;
}

void EmployeeList::setRemovalRow(const QString& description)
{
    // "Witness" gives "<Remove Witness>"; an empty description gives an empty name, which
    // hasRemovalRow reads as no removal row.
    m_removalName = description.isEmpty() ? QString() : QStringLiteral("<Remove ") + description + QStringLiteral(">");
    m_query->setMacro(removalMacro, m_removalName.isEmpty() ? QString() : removalRow);
    // The parameters are set only when the macro text that names them is present.
    if (!m_removalName.isEmpty()) {
        m_query->paramByName(removalNameParam).value = m_removalName;
        m_query->paramByName(removalPerNoParam).value = removalPerNo;
    }
}

void EmployeeList::open()
{
    m_query->open();
}

void EmployeeList::close()
{
    m_query->close();
}

Employee EmployeeList::current() const
{
    // With no open query or no current row, every value is empty, the same shape as a removal.
    if (!m_query->isActive() || m_query->currentRow() < 0)
        return {};
    return {m_query->text(QStringLiteral("PerNo")), m_query->text(QStringLiteral("Name")),
            m_query->text(QStringLiteral("CallNo")), m_query->text(QStringLiteral("Unit")),
            m_query->text(QStringLiteral("Agency"))};
}

bool EmployeeList::isRemovalRowCurrent() const
{
    return hasRemovalRow() && m_query->isActive() && m_query->currentRow() >= 0
           && m_query->text(QStringLiteral("PerNo")) == removalPerNo;
}

bool EmployeeList::locate(SearchField field, const QString& text)
{
    if (!m_query->isActive() || text.isEmpty())
        return false;
    // partialKey makes this a prefix match: "sm" finds the first Name that begins with "Sm",
    // whatever its case.
    return m_query->locate(column(field), text, {.caseInsensitive = true, .partialKey = true});
}

bool EmployeeList::locatePerNo(const QString& perNo)
{
    if (!m_query->isActive() || perNo.trimmed().isEmpty())
        return false;
    // Unlike locate, the whole trimmed number has to match, not just its start.
    return m_query->locate(QStringLiteral("PerNo"), perNo.trimmed(), {.caseInsensitive = true});
}

} // namespace ek
