/*
 * Imports into an evidence item the information of an offense, one of its property entries and the
 * selected persons. load clears the previous offense and checks the number's length and the user's
 * access. It then opens the offense, its property entries (filtered by code) and its persons.
 * setFilter reopens only the property list. finish checks everything again, asks before replacing
 * an existing link and reads the selected persons. Then, under the item's lock and in one
 * transaction, it updates the item, links the chosen entry through a server routine, adds the
 * person rows and moves the item's person references.
 */
#include "evidence/OffenseImport.h"

#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/RowReader.h"
#include "db/ServerRoutines.h"
#include "db/SqlText.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceRows.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>

namespace ek {

namespace {

const QString offenseNoParam = QStringLiteral("OffenseNo");
const QString evpNoParam = QStringLiteral("EvpNo");
const QString itemTable = QStringLiteral("EVP_PRP");
// Offense numbers are at most this long; a longer text cannot name one.
constexpr int offenseNoLength = 15;

// All maps to "%", which the LIKE in the property statement matches against any code.
QString codePattern(OffensePropertyFilter filter)
{
    switch (filter) {
    case OffensePropertyFilter::Evidence:
        return QStringLiteral("E");
    case OffensePropertyFilter::Found:
        return QStringLiteral("F");
    case OffensePropertyFilter::Seized:
        return QStringLiteral("Z");
    case OffensePropertyFilter::All:
        break;
    }
    return QStringLiteral("%");
}

// Entries already imported into an item are not offered again. The article is the property type's
// description when the type is known.
QStringList propertyStatement()
{
    // The READUNCOMMITTED hints read without waiting on other writers' locks; the article falls
    // back to the entry's own text when the type join finds nothing.
    return {QStringLiteral("SELECT P.UniqueKey, P.Code, P.Descript, P.SerNo, P.OAN, P.ModelNo, P.Brand, P.Value, P.ValRecover,"),
            QStringLiteral("  P.Recovered, P.PersonSeizedFromFKey, P.PersonOwnerFKey, P.PersonReleasedToFKey, P.PersonReleasedToDateTime,"),
            QStringLiteral("  CASE WHEN T.UniqueKey IS NOT NULL THEN UPPER(T.Description) ELSE UPPER(P.Article) END AS Article"),
            QStringLiteral("FROM off_prp P (READUNCOMMITTED)"),
            QStringLiteral("LEFT JOIN Cfg..CfgPropertyType T (READUNCOMMITTED) ON T.UniqueKey = P.FK_PropertyType"),
            QStringLiteral("WHERE"),
            QStringLiteral("P.OffenseNo = :OffenseNo AND P.Code LIKE :Code AND (P.EVPNO IS NULL OR P.EVPNO = '')")};
}

// Control characters and over-long texts cannot be offense numbers; the warning shows them harmlessly.
QString shownNumber(const QString& offenseNo)
{
    // A tab in the number becomes "?", and a text longer than 20 characters is cut to 20 with
    // "..." appended.
    QString shown;
    for (const QChar c : offenseNo)
        shown += c.isPrint() ? c : QChar(u'?');
    if (shown.size() > offenseNoLength + 5)
        shown = shown.left(offenseNoLength + 5) + QStringLiteral("...");
    return shown;
}

QString notFoundWarning(const QString& offenseNo)
{
    return QStringLiteral("             Offense ") + shownNumber(offenseNo) + QStringLiteral(" not found in database.");
}

// A null date gives an empty text, a value that does not convert is shown as it is, and a time of
// exactly midnight shows only the date, for example "03/04/2001".
QString dobText(const QVariant& dob)
{
    if (dob.isNull())
        return {};
    const QDateTime when = dob.toDateTime();
    if (!when.isValid())
        return dob.toString();
    if (when.time() == QTime(0, 0))
        return when.date().toString(QStringLiteral("MM/dd/yyyy"));
    return when.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
}

// Locks the evidence row by property number, using a condition with the number quoted, for as long
// as finish runs; unlock failures in the destructor are swallowed.
struct ItemLock
{
    WdSqlDatabase& db;
    QString condition;
    ItemLock(WdSqlDatabase& connection, const QString& evpNo)
        : db(connection), condition(QStringLiteral("EvpNo = ") + sqltext::quoted(evpNo))
    {
        recordlocks::lockRecordsWhere(db, itemTable, condition);
    }
    ~ItemLock()
    {
        try {
            recordlocks::unlockRecordsWhere(db, itemTable, condition);
        } catch (...) {
        }
    }
    ItemLock(const ItemLock&) = delete;
    ItemLock& operator=(const ItemLock&) = delete;
};

} // namespace

// The statements and orders are set once here; the access test may be empty, in which case
// hasAccess asks the server routine.
OffenseImport::OffenseImport(EvidenceModule& module, AccessTest accessTest)
    : m_module(module), m_accessTest(std::move(accessTest))
{
    m_module.qryOffPrp().setSql(propertyStatement());
    m_module.qryOffPrp().setOrderBy(QStringLiteral("P.OffenseNo, P.Code, Article, P.Descript"));
    m_module.qryOffPer().setOrderBy(QStringLiteral("o.OffenseNo, o.Code, o.LName, o.FName, o.MName, o.Title, o.DOB"));
    m_module.qryOffense().setSql({QStringLiteral("SELECT * FROM Offense WHERE OffenseNo = :OffenseNo")});
}

// Failures are swallowed because a destructor must not throw.
OffenseImport::~OffenseImport()
{
    try {
        close();
        m_module.tblOffense().close();
    } catch (...) {
    }
}

bool OffenseImport::hasAccess(const QString& offenseNo)
{
    if (m_accessTest)
        return m_accessTest(offenseNo);
    return routines::personHasOffenseAccess(m_module.dbEvidence(), offenseNo, m_module.perNo());
}

QStringList OffenseImport::offenseNumbers()
{
    WdMSQuery& list = m_module.tblOffense();
    // The list is closed before its order changes, then reopened over the whole offense table.
    list.close();
    list.setOrderBy(QStringLiteral("OffenseNo"));
    list.open();
    QStringList numbers;
    const int field = list.fieldIndexOrThrow(QStringLiteral("OFFENSENO"));
    for (int row = 0; row < list.recordCount(); ++row)
        numbers << list.valueAt(row, field).toString().trimmed();
    return numbers;
}

void OffenseImport::close()
{
    // Clearing m_offenseNo makes canFinish false until the next successful load.
    m_module.qryOffense().close();
    m_module.qryOffPrp().close();
    m_module.qryOffPer().close();
    m_module.clearCurrentPerson();
    m_module.clearCurrentProperty();
    m_offenseNo.clear();
}

OffenseImport::LoadResult OffenseImport::load(const QString& typed)
{
    close();
    const QString number = typed.trimmed();
    // A blank entry loads nothing and builds no warning.
    if (number.isEmpty())
        return {};
    // A number longer than 15 characters is reported as not found without querying the database.
    if (number.size() > offenseNoLength)
        return {false, notFoundWarning(number)};

    if (!hasAccess(number)) {
        // The lead investigator's name and call number are looked up only to tell the user whom to
        // ask; a missing row leaves both blank.
        QSqlQuery lead = m_module.dbOffense().exec(
            QStringLiteral("SELECT INVASSNAME, INVASSNO FROM Offense WHERE OffenseNo = :OffenseNo"), {{offenseNoParam, number}});
        QString name;
        QString callNo;
        if (lead.next()) {
            name = lead.value(0).toString().trimmed();
            callNo = lead.value(1).toString().trimmed();
        }
        return {false, QStringLiteral("             Offense ") + shownNumber(number) + QStringLiteral(" has restricted access.")
                           + QStringLiteral("\n\nSee Lead Investigator ") + name + QStringLiteral(" Call No: ") + callNo
                           + QStringLiteral("   for access.")};
    }

    WdMSQuery& offense = m_module.qryOffense();
    offense.paramByName(offenseNoParam).value = number;
    offense.open();
    // An offense number that matches no row leaves the query closed, so canFinish stays false.
    if (offense.isEmpty()) {
        offense.close();
        return {false, notFoundWarning(number)};
    }
    // The number stored in the row, not the typed text, is what all later queries and finish use.
    m_offenseNo = offense.text(QStringLiteral("OffenseNo")).trimmed();
    openProperty();
    WdMSQuery& persons = m_module.qryOffPer();
    persons.paramByName(offenseNoParam).value = m_offenseNo;
    persons.open();
    return {true, {}};
}

void OffenseImport::openProperty()
{
    WdMSQuery& property = m_module.qryOffPrp();
    property.close();
    // Without a loaded offense the property list stays closed.
    if (m_offenseNo.isEmpty())
        return;
    property.paramByName(offenseNoParam).value = m_offenseNo;
    property.paramByName(QStringLiteral("Code")).value = codePattern(m_filter);
    property.open();
}

void OffenseImport::setFilter(OffensePropertyFilter filter)
{
    m_filter = filter;
    // The choice stays: a hidden entry is simply not imported.
    openProperty();
}

bool OffenseImport::canFinish() const
{
    // All three must hold: the loaded number, the open property list and the open person list.
    return !m_offenseNo.isEmpty() && m_module.qryOffPrp().isActive() && m_module.qryOffPer().isActive();
}

// For example ("Smith", "Jr", "John", "A") gives "Smith Jr, John A"; an empty middle name leaves a
// trailing space.
QString OffenseImport::personName(const QString& last, const QString& title, const QString& first, const QString& middle)
{
    QString name = last.trimmed();
    if (!title.trimmed().isEmpty())
        name += QLatin1Char(' ') + title.trimmed();
    return name + QStringLiteral(", ") + first.trimmed() + QLatin1Char(' ') + middle.trimmed();
}

TaskDialogSpec OffenseImport::replaceQuestion(const QString& evpNo)
{
    TaskDialogSpec question;
    question.icon = PromptIcon::Warning;
    question.title = QStringLiteral("Replace Property Link");
    question.instruction = QStringLiteral("A property item has already been imported from Offense to this\n\revidence record [") + evpNo
                       + QStringLiteral("].");
    question.content = QStringLiteral(
        "Continuing the import process will remove the current link to the Offense property item and replace it with the one selected.");
    question.commandLinks = {QStringLiteral("Continue import and replace the current property item link"),
                         QStringLiteral("Cancel import and keep the current property item link")};
    // The first link, continue and replace, is the default.
    question.defaultLink = 0;
    return question;
}

OffenseImport::FinishResult OffenseImport::finish(const QString& evpNo, const ReplaceQuestion& replace)
{
    using Outcome = FinishResult::Outcome;
    if (!canFinish())
        return {Outcome::Refused, {}, QStringLiteral("No offense is loaded.")};
    const QString item = evpNo.trimmed();
    if (item.isEmpty())
        return {Outcome::Refused, {}, QStringLiteral("No evidence record is shown.")};
    // The rights may have changed since the offense was loaded.
    if (!hasAccess(m_offenseNo))
        return {Outcome::Refused, {}, QStringLiteral("             Offense ") + m_offenseNo + QStringLiteral(" has restricted access.")};

    WdMSQuery& viewed = m_module.qryViewEvp();
    // An unsaved edit of the shown item is posted first, so the UPDATE below does not race with
    // it.
    if (viewed.isActive() && viewed.isEditing())
        viewed.post();

    // The entry to import: the chosen one, when the property list still shows it.
    WdMSQuery& property = m_module.qryOffPrp();
    QString entryKey;
    QString article;
    // An entry is imported only when the property list still positions on it; otherwise only the
    // offense information and the persons are imported.
    if (property.isActive() && property.currentRow() >= 0 && m_module.findCurrentProperty()) {
        entryKey = property.text(QStringLiteral("UniqueKey"));
        article = property.text(QStringLiteral("Article"));
    }

    // Everything is written through the evidence connection, which reaches the offense tables as
    // well, so that the import is one transaction.
    WdSqlDatabase& db = m_module.dbEvidence();
    if (!entryKey.isEmpty()) {
        const qlonglong linked =
            db.scalar(QStringLiteral("SELECT COUNT(OFFENSENO) FROM Offense..OFF_PRP WHERE EVPNO = :EVPNO"), {{QStringLiteral("EVPNO"), item}})
                .toLongLong();
        // Without a replace callback, or when it returns false, an existing link stays and nothing
        // is written.
        if (linked != 0 && !(replace && replace(replaceQuestion(item))))
            return {Outcome::Cancelled, {}, {}};
    }

    // The persons to copy, in list order, read before anything is written.
    struct Person
    {
        QString key, mniNo, code, name, fullText, typeDescription;
    };
    // The persons are gathered before the lock and the transaction, so no list reads happen inside
    // them.
    QVector<Person> persons;
    {
        WdMSQuery& list = m_module.qryOffPer();
        const auto field = [&](const char* name) { return list.fieldIndexOrThrow(QLatin1String(name)); };
        const int keyF = field("UniqueKey"), lastF = field("LNAME"), firstF = field("FNAME"), middleF = field("MNAME"),
                  titleF = field("TITLE"), raceF = field("RACE"), sexF = field("SEX"), dobF = field("DOB"), idF = field("ECSOID"),
                  codeF = field("CODE"), descF = field("Description");
        for (int row = 0; row < list.recordCount(); ++row) {
            const auto at = [&](int f) { return list.valueAt(row, f).toString(); };
            const QString key = at(keyF);
            // Only persons the module holds as selected are copied.
            if (!m_module.selectedPersons().contains(key))
                continue;
            const QString name = personName(at(lastF), at(titleF), at(firstF), at(middleF));
            // The full text reads like "Smith Jr, John A W/M 03/04/2001", and itemPersonName
            // derives the stored name from it.
            persons.append({key, at(idF).trimmed(), at(codeF).trimmed(), name,
                            name + QLatin1Char(' ') + at(raceF).trimmed() + QLatin1Char('/') + at(sexF).trimmed() + QLatin1Char(' ')
                                + dobText(list.valueAt(row, dobF)),
                            at(descF).trimmed()});
        }
    }

    FinishResult result{Outcome::Imported, {}, {}};
    // The lock is declared before the transaction, so the transaction is destroyed first and the
    // lock is released after it.
    ItemLock lock(db, item);
    Transaction tx(db);

    QSqlQuery offense = db.exec(QStringLiteral("SELECT OffenseNo, OffDesc, OffRepNo, OffRepName FROM Offense..Offense WHERE OffenseNo = :OffenseNo"),
                                {{offenseNoParam, m_offenseNo}});
    // An early return here, and the one after the UPDATE below, leaves without calling commit.
    if (!offense.next())
        return {Outcome::Refused, {}, notFoundWarning(m_offenseNo)};
    const QVariantMap information{{QStringLiteral("OffenseNo"), offense.value(0)}, {QStringLiteral("Offense"), offense.value(1)},
                                  {QStringLiteral("OffRepNo"), offense.value(2)}, {QStringLiteral("OffRepName"), offense.value(3)},
                                  {evpNoParam, item}};
    // The result set is finished before the next statement runs on the same connection.
    offense.finish();
    if (db.executeNonQuery(QStringLiteral("UPDATE Evp_Prp SET OffenseNo = :OffenseNo, Offense = :Offense, OffRepNo = :OffRepNo, "
                                          "OffRepName = :OffRepName WHERE EvpNo = :EvpNo"),
                           information)
        == 0)
        return {Outcome::Refused, {}, QStringLiteral("Evidence record %1 was not found.").arg(item)};
    result.lines << QStringLiteral("Offense information has been imported from ") + m_offenseNo + QStringLiteral(".");

    if (!entryKey.isEmpty()) {
        // The old link goes only when another entry takes its place.
        db.executeNonQuery(QStringLiteral("UPDATE Offense..OFF_PRP SET EVPNO = '' WHERE EVPNO = :EVPNO"), {{QStringLiteral("EVPNO"), item}});
        // The old link is cleared first, then the routine links the chosen entry; a nonzero code
        // throws, so the transaction is never committed.
        const int code = routines::importOffenseProperty(db, item, entryKey);
        if (code != 0)
            throw DbError(QStringLiteral("Error in stored procedure spwd_ImportOffenseProperty. Error code = %1.").arg(code));
        result.lines << article + QStringLiteral(" has been imported as evidence.");
    }

    // A reference moves only from a person the item names, and the new keys are fresh: the item's
    // references, read once, spare three updates for every other person.
    QSet<QString> referenced;
    {
        // The references are read after the routine has run, so they reflect the item row as it is
        // now.
        const std::unique_ptr<RowReader> references = db.openRows(
            QStringLiteral("SELECT PersonOwnerFKey, PersonSeizedFromFKey, PersonReleasedToFKey FROM Evp_Prp WHERE EvpNo = ?"), {item});
        // appendRow fills one row at a time until it returns false; the row is cleared between
        // rows.
        for (QList<QVariant> row; references->appendRow(row); row.clear()) {
            for (const QVariant& key : std::as_const(row))
                if (!key.isNull())
                    referenced.insert(key.toString());
        }
    }

    for (const Person& person : std::as_const(persons)) {
        // Each imported person gets a fresh key. The item's reference moves from the offense
        // person's key to that new key only when the item actually names that person.
        const QString newKey = newUniqueKey();
        db.executeNonQuery(QStringLiteral("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, MNINO, NAME, PERSONTYPE) "
                                          "VALUES (:UniqueKey, :EvpNo, :MniNo, :Name, :PersonType)"),
                           {{QStringLiteral("UniqueKey"), newKey},
                            {evpNoParam, item},
                            {QStringLiteral("MniNo"), person.mniNo},
                            {QStringLiteral("Name"), evidencerows::itemPersonName(person.fullText)},
                            {QStringLiteral("PersonType"), person.code}});
        if (referenced.contains(person.key))
            m_module.updateEvpPrpPersonFKeys(item, person.key, newKey);
        result.lines << person.name + QStringLiteral(" has been imported as a ") + person.typeDescription.toLower() + QStringLiteral(".");
    }
    // Only here are the item update, the relinking and the person rows committed together.
    tx.commit();
    return result;
}

} // namespace ek
