#pragma once

#include "db/SqlDialect.h"
#include "reports/DataSetRows.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace ek {

class DataSet;
class EvidenceModule;
class WdMSQuery;

enum class ListingPropertyType { All, Evidence, FoundProperty };

// What the evidence listing is narrowed to. Empty texts and invalid dates narrow nothing.
struct ListingOptions
{
    std::optional<qint64> locNo; // none: every location
    bool includeArchived = false;
    ListingPropertyType propertyType = ListingPropertyType::All;
    QDate enteredFrom;
    QDate enteredTo; // the whole day counts
    QString article; // the property type's description
    QString offenseNo;
    QString offenseDescription; // as items store it: the offense code, a blank and its description
    QString officerCallNo;
    QString officerName; // for the title only
};

// Whose items a listing may show: every agency's, or those whose property number begins with the
// abbreviation and then a digit (as the main list shows them).
struct ListingAgency
{
    bool everyAgency = false;
    QString abbrev;
};

namespace listing {

// The captions of the options, as the dialog offers them and the title prints them.
QString allLocationsText();
QString includingArchivedText();
QString allSearchResultsText();
QString propertyTypeText(ListingPropertyType type);

// Gives the listing statement the options' condition. Every value is bound, never written into the
// statement's text. The query is closed.
void prepare(WdMSQuery& listing, Engine engine, const ListingOptions& options, const ListingAgency& agency);
// The same for the module's listing query and the logged-in user's agency.
void prepare(EvidenceModule& module, const ListingOptions& options);

// The lines under the report's title, in print order; options that narrow nothing print no line.
QStringList criteriaLines(const ListingOptions& options);
// The line of a listing of the main list's search.
QStringList allSearchResultsCriteriaLines();

// The text of the item's last custody event column: nothing without a custody entry, "UNKNOWN EVENT"
// for an entry whose event is empty.
QString lastEventText(const QVariant& event);

} // namespace listing

// The listing query's rows for the report, with the last event as it prints (column LastEvent).
class ListingRows : public reports::DataSetRows
{
public:
    static QString lastEventColumn() { return QStringLiteral("LastEvent"); }

    explicit ListingRows(const DataSet& listing) : DataSetRows(listing) {}
    QVariant value(const QString& column) const override;
};

} // namespace ek
