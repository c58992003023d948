// Next numbers of the configuration database, new evidence records and exhibit numbers.
//
// Every number comes from a counter row that is raised by one UPDATE inside a transaction: on SQLite
// the transaction starts with BEGIN IMMEDIATE, so one writer at a time; on PostgreSQL the UPDATE
// holds the row lock until commit and a second caller waits for it, then sees the raised value. The
// counter row is created first by an INSERT that ignores an existing row, so two first callers do not
// collide either.
#include "db/ServerRoutines.h"

#include "db/ReportNumbers.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"

#include <QSqlQuery>

namespace ek::routines {

namespace {

using reportnumber::largestSequence;
using reportnumber::sequenceDigits;
constexpr int enterByWidth = 15;

bool lettersOnly(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return false;
    return true;
}

// An agency prefix of report numbers: one to four letters. Letters only, since the prefix also goes
// into barcodes and into the LIKE pattern of the agency filter.
bool validAgency(const QString& agency)
{
    return !agency.isEmpty() && agency.size() <= 4 && lettersOnly(agency);
}

QString invalidAgencyMessage(const QString& agency)
{
    return QStringLiteral("Invalid agency '%1': one to four letters expected.").arg(agency);
}

QString exhaustedMessage(const QString& type, const QString& agency, int year)
{
    return QStringLiteral("No %1 numbers are left for agency %2 in %3.").arg(type, agency).arg(year);
}

// Raises the counter of a type, agency and year and returns its new value, which is above `floor`.
// Runs inside the caller's transaction.
qint64 drawNumber(WdSqlDatabase& db, const QString& type, const QString& agency, int year, qint64 floor)
{
    const QVariantMap key{{QStringLiteral("NumberType"), type},
                          {QStringLiteral("Agency"), agency},
                          {QStringLiteral("NumberYear"), year}};
    db.exec(QStringLiteral("INSERT INTO Cfg..NextNumbers (NumberType, Agency, NumberYear, LastNumber) "
                           "VALUES (:NumberType, :Agency, :NumberYear, 0) ON CONFLICT DO NOTHING"),
            key);
    QVariantMap values = key;
    values.insert(QStringLiteral("Floor"), floor);
    QSqlQuery q = db.exec(
        QStringLiteral("UPDATE Cfg..NextNumbers "
                       "SET LastNumber = CASE WHEN LastNumber < :Floor THEN :Floor ELSE LastNumber END + 1 "
                       "WHERE NumberType = :NumberType AND Agency = :Agency AND NumberYear = :NumberYear "
                       "RETURNING LastNumber"),
        values);
    if (!q.next())
        throw DbError(
            QStringLiteral("The counter of %1 numbers for agency %2 could not be raised.").arg(type, agency));
    return q.value(0).toLongLong();
}

qint64 numericValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return -1;
    for (const QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return -1;
    return t.toLongLong();
}

// The highest sequence among the property numbers of this agency and year already in EVP_PRP, so
// that numbers entered or imported without the counter are never handed out again.
qint64 highestEvpSequence(WdSqlDatabase& db, const QString& stem)
{
    // The highest number is nearly always among the first few rows; a large agency-year holds
    // hundreds of thousands, so read all of them only when the first few have no numeric sequence.
    constexpr int firstRows = 20;
    for (const bool everyRow : {false, true}) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT %1EVPNO FROM Evidence..EVP_PRP WHERE EVPNO LIKE :Pattern ORDER BY EVPNO DESC")
                                  .arg(everyRow ? QString() : QStringLiteral("TOP %1 ").arg(firstRows)),
                              {{QStringLiteral("Pattern"), stem + QString(sequenceDigits, QLatin1Char('_'))}});
        int rows = 0;
        for (; q.next(); ++rows) {
            const qint64 sequence = numericValue(q.value(0).toString().mid(stem.size()));
            if (sequence >= 0)
                return sequence;
        }
        if (rows < firstRows)
            break;
    }
    return 0;
}

} // namespace

NextNumberResult getNextNumber(WdSqlDatabase& db, const QString& numberType, const QString& agency,
                               const QString& /*serverKey: one shared database numbers for every server*/)
{
    const QString type = numberType.trimmed().toUpper();
    const QString prefix = agency.trimmed().toUpper();
    if (type.size() != 3 || !lettersOnly(type))
        return {InvalidNumberType,
                QStringLiteral("Invalid number type '%1': three letters expected.").arg(numberType)};
    if (!validAgency(prefix))
        return {InvalidAgency, invalidAgencyMessage(agency)};
    const int year = routineSettings().clock().date().year();
    Transaction tx(db);
    const qint64 sequence = drawNumber(db, type, prefix, year, 0);
    if (sequence > largestSequence)
        return {SequenceExhausted, exhaustedMessage(type, prefix, year)};
    tx.commit();
    return {0, reportnumber::compose(prefix, year, type, sequence)};
}

NewEvidenceRecordResult addNewEvidenceRecord(WdSqlDatabase& db, const QString& userName,
                                             const QString& agency,
                                             const QString& /*serverKey: as for getNextNumber*/)
{
    const QString prefix = agency.trimmed().toUpper();
    const QString user = userName.trimmed();
    if (!validAgency(prefix))
        return {InvalidAgency, {}};
    if (user.isEmpty())
        return {NoUserName, {}};
    const QString type = QStringLiteral("EVP");
    const QDateTime now = routineSettings().clock();
    const int year = now.date().year();
    const QString stem = reportnumber::compose(prefix, year, type, 0).chopped(sequenceDigits);

    Transaction tx(db);
    const qint64 sequence = drawNumber(db, type, prefix, year, highestEvpSequence(db, stem));
    if (sequence > largestSequence)
        return {SequenceExhausted, {}};
    const QString evpNo = reportnumber::compose(prefix, year, type, sequence);
    // A new item is evidence, not yet in custody and not archived until its chain of custody says so.
    db.exec(
        QStringLiteral(
            "INSERT INTO Evidence..EVP_PRP (UNIQUEKEY, EVPNO, ENTERBY, ENTERD, EVIDENCE, CUSTODY, ARCHIVE, "
            "PreventArchive) VALUES (:UniqueKey, :EvpNo, :EnterBy, :EnterD, 1, 0, 0, 0)"),
        {{QStringLiteral("UniqueKey"), newUniqueKey()},
         {QStringLiteral("EvpNo"), evpNo},
         {QStringLiteral("EnterBy"), user.left(enterByWidth)},
         {QStringLiteral("EnterD"), now}});
    tx.commit();
    return {0, evpNo};
}

int getNextExhibitNo(WdSqlDatabase& db, const QString& offenseNo)
{
    const QString offense = offenseNo.trimmed().toUpper();
    if (offense.isEmpty() || offense.size() > 15)
        return -1;
    const QVariantMap key{{QStringLiteral("OffenseNo"), offense}};
    Transaction tx(db);
    db.exec(QStringLiteral(
                "INSERT INTO Evidence..NextExhibitNumbers (OffenseNo, LastExhibitNo) VALUES (:OffenseNo, 0) "
                "ON CONFLICT DO NOTHING"),
            key);
    QSqlQuery raised =
        db.exec(QStringLiteral("UPDATE Evidence..NextExhibitNumbers SET LastExhibitNo = LastExhibitNo + 1 "
                               "WHERE OffenseNo = :OffenseNo RETURNING LastExhibitNo"),
                key);
    if (!raised.next())
        throw DbError(QStringLiteral("The exhibit counter of offense %1 could not be raised.").arg(offense));
    qint64 next = raised.value(0).toLongLong();
    raised.finish();

    // Exhibit numbers typed in by hand stay unique too: the counter jumps over the highest one.
    qint64 highest = 0;
    QSqlQuery existing =
        db.exec(QStringLiteral("SELECT EXHIBITNO FROM Evidence..EVP_PRP WHERE OFFENSENO = :OffenseNo"), key);
    while (existing.next())
        highest = qMax(highest, numericValue(existing.value(0).toString()));
    if (highest >= next) {
        next = highest + 1;
        db.exec(
            QStringLiteral(
                "UPDATE Evidence..NextExhibitNumbers SET LastExhibitNo = :Next WHERE OffenseNo = :OffenseNo"),
            {{QStringLiteral("Next"), next}, {QStringLiteral("OffenseNo"), offense}});
    }
    tx.commit();
    return int(next);
}

} // namespace ek::routines
