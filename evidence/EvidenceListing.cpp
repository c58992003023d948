/*
 * Builds the evidence listing's WHERE condition from the chosen options and the user's agency,
 * binds its values to the listing query, and prints the options as the report's criteria lines.
 * conditionOf collects the pieces into a Condition. prepare puts the condition's text in place of
 * the statement's WHERE line and then binds each value by name, so the statement is set before any
 * value. ListingRows passes every column through except the derived last-event column.
 */
#include "evidence/EvidenceListing.h"

#include "db/DataSet.h"
#include "db/Error.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceStatements.h"
#include "evidence/MainList.h"
#include "search/ConditionLineList.h"
#include "search/FilterDates.h"

#include <QLocale>
#include <vector>

namespace ek {

namespace {

struct Bound
{
    QString name;
    QVariant value;
};

// The condition and its values, piece by piece in the order the pieces are added.
class Condition
{
public:
    // The first piece stands without a leading AND, so each later piece is simply appended after
    // one.
    explicit Condition(QString first) : m_text(std::move(first)) {}

    void add(const QString& piece) { m_text += QStringLiteral(" AND ") + piece; }
    void add(const QString& piece, const QString& name, const QVariant& value)
    {
        add(piece);
        m_values.push_back({name, value});
    }

    const QString& text() const { return m_text; }
    const std::vector<Bound>& values() const { return m_values; }

private:
    QString m_text;
    std::vector<Bound> m_values;
};

Condition conditionOf(const ListingOptions& o, const ListingAgency& agency)
{
    // The always-true first piece lets every option add its piece the same way. With location 12
    // and archived items left out, the text reads F.EvpNo <> '' AND F.LocNo = :LocNo AND F.Archive
    // = 0, with one value: LocNo bound as the text 12.
    Condition c(QStringLiteral("F.EvpNo <> ''"));
    if (o.locNo)
        c.add(QStringLiteral("F.LocNo = :LocNo"), QStringLiteral("LocNo"), QString::number(*o.locNo));
    if (!o.article.isEmpty())
        c.add(QStringLiteral("T.Description = :Article"), QStringLiteral("Article"), o.article);
    if (!o.offenseNo.isEmpty())
        c.add(QStringLiteral("F.OFFENSENO = :OffenseNo"), QStringLiteral("OffenseNo"), o.offenseNo);
    if (!o.offenseDescription.isEmpty())
        c.add(QStringLiteral("F.OFFENSE = :Offense"), QStringLiteral("Offense"), o.offenseDescription);
    // Call numbers are stored with blanks around them; the trimmed form has an index of its own.
    if (!o.officerCallNo.trimmed().isEmpty())
        c.add(QStringLiteral("LTRIM(RTRIM(F.OFFREPNO)) = :OffRepNo"), QStringLiteral("OffRepNo"), o.officerCallNo.trimmed());
    if (!o.includeArchived)
        c.add(QStringLiteral("F.Archive = 0"));
    if (o.propertyType == ListingPropertyType::Evidence)
        c.add(QStringLiteral("F.EVIDENCE = 1"));
    else if (o.propertyType == ListingPropertyType::FoundProperty)
        c.add(QStringLiteral("F.EVIDENCE = 0"));
    // Entry dates carry the time of entry: the To day ends where the next day begins.
    if (o.enteredFrom.isValid())
        c.add(QStringLiteral("F.ENTERD >= :EnteredFrom"), QStringLiteral("EnteredFrom"), QDateTime(o.enteredFrom, QTime(0, 0)));
    // A To of the 5th binds midnight of the 6th, so entries made at any time on the 5th are
    // listed.
    if (o.enteredTo.isValid())
        c.add(QStringLiteral("F.ENTERD < :EnteredBefore"), QStringLiteral("EnteredBefore"),
              QDateTime(o.enteredTo.addDays(1), QTime(0, 0)));
    // The abbreviation is trimmed and upper-cased before binding, so " ab " binds AB.
    if (!agency.everyAgency)
        c.add(MainList::agencyCondition(), QStringLiteral("Agency"), agency.abbrev.trimmed().toUpper());
    return c;
}

} // namespace

namespace listing {

QString allLocationsText()
{
    return QStringLiteral("All Locations");
}

QString includingArchivedText()
{
    return QStringLiteral("All Property (Including Archived)");
}

QString allSearchResultsText()
{
    return QStringLiteral("For All Search Results");
}

QString propertyTypeText(ListingPropertyType type)
{
    switch (type) {
    case ListingPropertyType::Evidence: return QStringLiteral("Evidence");
    case ListingPropertyType::FoundProperty: return QStringLiteral("Found Property");
    // All, and any value outside the enumeration, falls through to the caption after the switch.
    case ListingPropertyType::All: break;
    }
    return QStringLiteral("All Property Types");
}

void prepare(WdMSQuery& listing, Engine engine, const ListingOptions& options, const ListingAgency& agency)
{
    const Condition condition = conditionOf(options, agency);
    QStringList lines = evidencesql::listingReport(engine);
    // The statement's WHERE line is replaced, not added to; a statement without one raises Error
    // before the query is touched.
    if (!ConditionLineList::replaceConditionLine(lines, condition.text()))
        throw Error(QStringLiteral("%1 has no line reading WHERE.").arg(listing.displayName()));
    // The query is closed before its text changes, and the values are bound only after setSql,
    // against the new text's parameters.
    listing.close();
    listing.setSql(lines);
    for (const Bound& b : condition.values())
        listing.paramByName(b.name).value = b.value;
}

void prepare(EvidenceModule& module, const ListingOptions& options)
{
    prepare(module.qryEvidenceListingRpt(), module.dbEvidence().engine(), options,
            {module.seesEveryAgency(), module.agencyAbbrev()});
}

QStringList criteriaLines(const ListingOptions& o)
{
    QStringList lines;
    // The location and property type lines always print, first and second.
    lines << (o.locNo ? QStringLiteral("Location: ") + QString::number(*o.locNo) : allLocationsText());
    lines << propertyTypeText(o.propertyType);
    if (!o.article.isEmpty())
        lines << o.article;
    if (!o.offenseDescription.isEmpty())
        lines << o.offenseDescription;
    if (!o.officerCallNo.trimmed().isEmpty())
        lines << o.officerName.trimmed();
    if (o.includeArchived)
        lines << includingArchivedText();
    // Dates print in one of three forms: both bounds, From alone, or To alone.
    if (o.enteredFrom.isValid() && o.enteredTo.isValid())
        lines << QStringLiteral("Entered %1 through %2").arg(filterdates::toText(o.enteredFrom), filterdates::toText(o.enteredTo));
    else if (o.enteredFrom.isValid())
        lines << QStringLiteral("Entered on or after %1").arg(filterdates::toText(o.enteredFrom));
    else if (o.enteredTo.isValid())
        lines << QStringLiteral("Entered on or before %1").arg(filterdates::toText(o.enteredTo));
    return lines;
}

QStringList allSearchResultsCriteriaLines()
{
    return {allSearchResultsText()};
}

QString lastEventText(const QVariant& event)
{
    // An invalid or null value means the item has no custody entry; text that trims to nothing
    // becomes UNKNOWN EVENT.
    if (!event.isValid() || event.isNull())
        return {};
    const QString text = event.toString().trimmed();
    return text.isEmpty() ? QStringLiteral("UNKNOWN EVENT") : text;
}

} // namespace listing

QVariant ListingRows::value(const QString& column) const
{
    // LastEvent is not a query column but is derived from the Event column; every other column is
    // read as the query has it.
    if (column == lastEventColumn())
        return listing::lastEventText(DataSetRows::value(QStringLiteral("Event")));
    return DataSetRows::value(column);
}

} // namespace ek
