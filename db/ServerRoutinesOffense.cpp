// The offense routines: who may see an offense, and the import of an offense property entry.
#include "db/ServerRoutines.h"

#include "db/WdSqlDatabase.h"

#include <QSqlQuery>

namespace ek::routines {

// An offense with no rows in OffenseAccess is open to everyone. Once it has any, only a listed
// person may see it, and an empty person number never matches. Both counts come from one query.
bool personHasOffenseAccess(WdSqlDatabase& db, const QString& offenseNo, const QString& perNo)
{
    const QString person = perNo.trimmed();
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN PerNo = :PerNo THEN 1 ELSE 0 END) "
                               "FROM Offense..OffenseAccess WHERE OffenseNo = :OffenseNo"),
                {{QStringLiteral("PerNo"), person}, {QStringLiteral("OffenseNo"), offenseNo.trimmed()}});
    if (!q.next() || q.value(0).toLongLong() == 0)
        return true;
    return !person.isEmpty() && q.value(1).toLongLong() > 0;
}

// Copies an offense property entry's details into an evidence item and links the two, returning 0
// or one of the error codes. The steps run in one transaction that is committed only after all of
// them have run.
int importOffenseProperty(WdSqlDatabase& db, const QString& evpNo, const QString& offPrpUniqueKey)
{
    const QString item = evpNo.trimmed();
    const QString entryKey = offPrpUniqueKey.trimmed();
    // A key that is blank, or that no row of OFF_PRP has, gives OffensePropertyNotFound before
    // anything is written.
    if (entryKey.isEmpty())
        return OffensePropertyNotFound;
    Transaction tx(db);

    QSqlQuery entry =
        db.exec(QStringLiteral("SELECT Code, FK_PropertyType, Descript, SerNo, OAN, ModelNo, Brand, Value, "
                               "ValRecover, Recovered, PersonOwnerFKey, PersonSeizedFromFKey, "
                               "PersonReleasedToFKey, PersonReleasedToDateTime "
                               "FROM Offense..OFF_PRP WHERE UniqueKey = :UniqueKey"),
                {{QStringLiteral("UniqueKey"), entryKey}});
    if (!entry.next())
        return OffensePropertyNotFound;
    QVariantMap copied;
    // These names follow the SELECT's columns one by one and become the parameter names of the
    // final UPDATE. A column added to one list must be added at the same position in the other.
    const QStringList columns{
        QStringLiteral("Code"),       QStringLiteral("PropertyType"), QStringLiteral("Descript"),
        QStringLiteral("SerNo"),      QStringLiteral("OAN"),          QStringLiteral("ModelNo"),
        QStringLiteral("Brand"),      QStringLiteral("Value"),        QStringLiteral("ValRecover"),
        QStringLiteral("Recovered"),  QStringLiteral("Owner"),        QStringLiteral("SeizedFrom"),
        QStringLiteral("ReleasedTo"), QStringLiteral("ReleasedWhen")};
    for (int i = 0; i < columns.size(); ++i)
        copied.insert(columns[i], entry.value(i));
    // Done with the row before the next statements run on the same connection.
    entry.finish();

    // An item number that is not in EVP_PRP gives ItemNotFound before the entry is claimed.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Evidence..EVP_PRP WHERE EVPNO = :EvpNo"),
                  {{QStringLiteral("EvpNo"), item}})
            .toLongLong() == 0)
        return ItemNotFound;

    // Taking the entry and checking that it is free is one statement, so two workstations importing
    // the same entry into different items cannot both succeed.
    const QVariantMap link{{QStringLiteral("EvpNo"), item}, {QStringLiteral("UniqueKey"), entryKey}};
    // Importing an entry again into the item that already holds it matches the last condition and
    // succeeds again.
    if (db.executeNonQuery(
            QStringLiteral("UPDATE Offense..OFF_PRP SET EVPNO = :EvpNo WHERE UniqueKey = :UniqueKey "
                           "AND (EVPNO IS NULL OR EVPNO = '' OR EVPNO = :EvpNo)"),
            link) == 0)
        return ImportedIntoAnotherItem;
    // An item holds one offense property entry: any earlier link of this item is released.
    db.executeNonQuery(
        QStringLiteral(
            "UPDATE Offense..OFF_PRP SET EVPNO = '' WHERE EVPNO = :EvpNo AND UniqueKey <> :UniqueKey"),
        link);

    const QString code = copied.value(QStringLiteral("Code")).toString().trimmed().toUpper();
    // Evidence and seized property are held as evidence; found property is not; other codes leave
    // the item's flag alone.
    copied.insert(QStringLiteral("Evidence"), code == QLatin1String("F") ? QVariant(0)
                                              : code == QLatin1String("E") || code == QLatin1String("Z")
                                                  ? QVariant(1)
                                                  : QVariant(QMetaType(QMetaType::Int)));
    // Code has no placeholder in the UPDATE, and EvpNo fills its WHERE clause. A null Evidence
    // makes COALESCE keep the stored flag.
    copied.remove(QStringLiteral("Code"));
    copied.insert(QStringLiteral("EvpNo"), item);
    db.executeNonQuery(
        QStringLiteral("UPDATE Evidence..EVP_PRP SET "
                       "FK_PropertyType = :PropertyType, DESCRIPT = :Descript, SERNO = :SerNo, OAN = :OAN, "
                       "MODELNO = :ModelNo, BRAND = :Brand, VALUE = :Value, VALRECOVER = :ValRecover, "
                       "RECOVERED = :Recovered, EVIDENCE = COALESCE(:Evidence, EVIDENCE), "
                       "PersonOwnerFKey = :Owner, PersonSeizedFromFKey = :SeizedFrom, "
                       "PersonReleasedToFKey = :ReleasedTo, PersonReleasedToDateTime = :ReleasedWhen "
                       "WHERE EVPNO = :EvpNo"),
        copied);
    tx.commit();
    return 0;
}

} // namespace ek::routines
