#pragma once

#include "db/SqlDialect.h"
#include "search/ConditionLineList.h"

namespace ek {

// The evidence module's main list (tblEvpPrp) and the one owner of its statement: besides the
// search's condition, order and row limit, whether archived items are shown and whose items the list
// may show. Like the search's setters, these change the statement only; a list whose statement
// changed is closed until it runs again.
class MainList : public ConditionLineList
{
public:
    // Gives the query the main list's statement for the engine, archived items shown. It shows no
    // agency's items, so nothing, until an agency is set.
    MainList(WdMSQuery& query, Engine engine);

    bool archivedShown() const { return m_archivedShown; }
    void setArchivedShown(bool shown);

    // The items of every agency, or those of one agency: the property numbers that begin with its
    // abbreviation (in any letter case) and then a digit; an empty abbreviation there shows nothing.
    void setAgency(bool everyAgency, const QString& abbrev);
    // The condition that keeps one agency's items, over the item table as F, with the upper-cased
    // abbreviation in the parameter Agency; for other statements that must show what the list shows.
    static QString agencyCondition();

private:
    bool m_archivedShown = true;
};

} // namespace ek
