/*
 * Builds the single-row data tables that the evidence item label and the storage location label
 * print from. Each builder opens a read-only, non-locking query for one key and raises Error when
 * no row matches. It then formats the values (the kind caption, dates as month, day and year with
 * the workstation's date separator, and the drug text) and pairs them by position with the
 * layout's column names in a VectorRows.
 */
#include "evidence/EvidenceLabels.h"

#include "db/Barcodes.h"
#include "db/Error.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "reports/LabelLayouts.h"
#include "search/FilterDates.h"

namespace ek::labels {

namespace {

// The item as its label shows it; Article is the property type's description in capitals.
const QStringList itemStatement{
    QStringLiteral("SELECT"),
    QStringLiteral("  EvpNo,"),
    QStringLiteral("  OffenseNo,"),
    QStringLiteral("  ExhibitNo,"),
    QStringLiteral("  Recovered,"),
    QStringLiteral("  UPPER(Prp.Description) AS Article,"),
    QStringLiteral("  Brand,"),
    QStringLiteral("  ModelNo,"),
    QStringLiteral("  SerNo,"),
    QStringLiteral("  OAN,"),
    QStringLiteral("  Descript,"),
    QStringLiteral("  Evidence,"),
    QStringLiteral("  OffRepName,"),
    QStringLiteral("  OffRepNo,"),
    QStringLiteral("  EnterD,"),
    QStringLiteral("  DrugType,"),
    QStringLiteral("  DrugQuantity,"),
    QStringLiteral("  DrugMeasurement"),
    QStringLiteral("FROM"),
    QStringLiteral("  Evp_Prp F (readuncommitted)"),
    QStringLiteral("  LEFT JOIN Cfg..CfgPropertyType Prp (READUNCOMMITTED)"),
    QStringLiteral("  ON F.FK_PropertyType = Prp.UniqueKey"),
    QStringLiteral("WHERE"),
    QStringLiteral("  EvpNo = :EvpNo"),
};

// Every column of one storage location, chosen by its number.
const QStringList locationStatement{
    QStringLiteral("SELECT"), QStringLiteral("  *"),
    QStringLiteral("FROM"),   QStringLiteral("  Evp_Loc (readuncommitted)"),
    QStringLiteral("WHERE"),  QStringLiteral("  LocNo = :LocNo"),
};

// A label is printed from what the database holds now, never from a row being edited.
void openReadOnly(WdMSQuery& query, const char* name)
{
    query.setObjectName(QLatin1String(name));
    query.setReadOnly(true);
    // No record locks are taken, so a label can be printed while another user holds the row.
    query.setRecordLocksMake(false);
    query.open();
}

} // namespace

QString kindCaption(bool evidence)
{
    // The Evidence flag of the item picks the caption: set gives EVIDENCE, clear gives FOUND
    // PROPERTY.
    return evidence ? QStringLiteral("EVIDENCE") : QStringLiteral("FOUND PROPERTY");
}

QString dateSeparator(const QLocale& locale)
{
    // The first character of the short date format that is not a letter or a space, and not inside
    // a single-quoted literal, is the separator. Examples: "dd.MM.yyyy" gives ".", "d/M/yy" gives
    // "/". A format with no such character also gives "/".
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace())
            return QString(c);
    }
    return QStringLiteral("/");
}

QString labelDate(const QDateTime& moment, const QLocale& locale)
{
    // A missing or invalid moment prints as an empty field.
    if (!moment.isValid())
        return {};
    const QDate date = moment.date();
    const QString separator = dateSeparator(locale);
    // The order is always month, day, year; only the separator comes from the locale. The year is
    // padded to four digits, so 987 prints as 0987.
    return QString::number(date.month()) + separator + QString::number(date.day()) + separator +
           QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString drugText(const QString& drugType, const QVariant& quantity, const QString& measurement,
                 const QLocale& locale)
{
    // A null quantity counts as zero. A value that is not a number converts to 0, and a NaN fails
    // the > 0 test as well.
    const double amount = quantity.isNull() ? 0 : quantity.toDouble();
    // Also true for a quantity that is not a number: nothing sensible to print beside the type.
    if (!(amount > 0))
        return drugType;
    QLocale numbers = locale;
    // A quantity is one number, never grouped in thousands: "1200 GR" reads as one amount.
    numbers.setNumberOptions(numbers.numberOptions() | QLocale::OmitGroupSeparator);
    // The shortest exact form is printed with the locale's decimal point. Example: "POWDER", 2.50
    // and "GR" in a comma locale give "POWDER / 2,5 GR".
    return drugType + QStringLiteral(" / ") + numbers.toString(amount, 'f', QLocale::FloatingPointShortest) +
           QLatin1Char(' ') + measurement;
}

reports::VectorRows evidenceLabelRows(EvidenceModule& module, const QString& evpNo)
{
    namespace col = reports::evidencelabel;
    // The query is keyed by the property number and opened without locks. An item with no match is
    // reported with the number trimmed of surrounding spaces.
    WdMSQuery item(&module.dbEvidence(), itemStatement);
    item.paramByName(QStringLiteral("EvpNo")).value = evpNo;
    openReadOnly(item, "qryEvpPrp");
    if (item.isEmpty())
        throw Error(QStringLiteral("There is no item with the property number %1.").arg(evpNo.trimmed()));

    // The workstation's locale supplies both the date separator and the decimal point.
    const QLocale workstation = filterdates::locale();
    // Columns and values are paired by position, so this list and the row below must keep the same
    // order. It differs from the order in the SELECT.
    const QStringList columns{col::evpNo,     col::kind,     col::entered,  col::recovered, col::offenseNo,
                              col::exhibitNo, col::article,  col::brand,    col::serNo,     col::modelNo,
                              col::oan,       col::descript, col::drugText, col::offRepNo,  col::offRepName};
    const QVariantList row{
        item.text(QStringLiteral("EvpNo")),
        kindCaption(item.boolean(QStringLiteral("Evidence"))),
        labelDate(item.dateTime(QStringLiteral("EnterD")), workstation),
        labelDate(item.dateTime(QStringLiteral("Recovered")), workstation),
        item.text(QStringLiteral("OffenseNo")),
        item.text(QStringLiteral("ExhibitNo")),
        item.text(QStringLiteral("Article")),
        item.text(QStringLiteral("Brand")),
        item.text(QStringLiteral("SerNo")),
        item.text(QStringLiteral("ModelNo")),
        item.text(QStringLiteral("OAN")),
        item.text(QStringLiteral("Descript")),
        drugText(item.text(QStringLiteral("DrugType")), item.value(QStringLiteral("DrugQuantity")),
                 item.text(QStringLiteral("DrugMeasurement")), workstation),
        item.text(QStringLiteral("OffRepNo")),
        item.text(QStringLiteral("OffRepName")),
    };
    // Always exactly one row, for the single label.
    return reports::VectorRows(columns, {row});
}

reports::VectorRows locationLabelRows(EvidenceModule& module, qint64 locNo)
{
    namespace col = reports::locationlabel;
    // The location is read by its number. The barcode is built from the stored LOCNO value rather
    // than from the locNo argument.
    WdMSQuery location(&module.dbEvidence(), locationStatement);
    location.paramByName(QStringLiteral("LocNo")).value = locNo;
    openReadOnly(location, "qryEvpLoc");
    if (location.isEmpty())
        throw Error(QStringLiteral("There is no storage location with the number %1.").arg(locNo));

    // As with the item label, each name pairs with the value at the same place in the row.
    const QStringList columns{col::barcode, col::building, col::room,
                              col::subLoc1, col::subLoc2,  col::subLoc3};
    const QVariantList row{
        barcode::locNoToBarcode(location.value(QStringLiteral("LOCNO")).toLongLong()),
        location.text(QStringLiteral("BUILDING")),
        location.text(QStringLiteral("ROOM")),
        location.text(QStringLiteral("SUBLOC1")),
        location.text(QStringLiteral("SUBLOC2")),
        location.text(QStringLiteral("SUBLOC3")),
    };
    return reports::VectorRows(columns, {row});
}

} // namespace ek::labels
