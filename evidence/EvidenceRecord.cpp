/*
 * Applies the record view's rules to the evidence item held in the module's qryViewEvp row and to
 * its custody, person and analysis statements. Typed values go through setFieldText, which checks
 * and converts them by the EVP_PRP schema column type, and then through setFieldValue, which
 * checks dates and puts the row into editing. m_exhibitFilledHere is set by fillExhibitNumber,
 * cleared by any other write of the exhibit number, and cleared again after a successful save.
 * save retries writeItem, which checks the exhibit number and posts the custody entry and the item
 * inside one transaction. addAnother saves first, then creates and fills a new item in a second
 * transaction before reopening the record on it.
 */
#include "evidence/EvidenceRecord.h"

#include "db/Error.h"
#include "db/Schema.h"
#include "db/SqlRoutines.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceRows.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>

namespace ek {

namespace {

const QString evpNoField = QStringLiteral("EVPNO");
const QString offenseNoField = QStringLiteral("OFFENSENO");
const QString exhibitNoField = QStringLiteral("EXHIBITNO");
const QString personKeyField = QStringLiteral("UNIQUEKEY");
// The EVP_PRP columns that may hold an EVP_PER row's UNIQUEKEY. deleteCurrentPerson clears each
// one that names the deleted person, and updateEvpPrpPersonFKeys moves them to copies.
const char* const personReferences[] = {"PersonSeizedFromFKey", "PersonOwnerFKey", "PersonReleasedToFKey"};

// The oldest and newest dates the suite's databases store; both engines hold every date between.
const QDate firstStoredDate(1753, 1, 1);
const QDate lastStoredDate(9999, 12, 31);

// A filled-in exhibit number taken by another workstation meanwhile is replaced at most this often
// before the save gives up with the engine's refusal.
constexpr int exhibitAttempts = 5;

// The EVP_PRP schema definition of a column, matched without regard to case; null for a column the
// table lacks. The table is looked up once, on the first call.
const ColumnDef* itemColumn(const QString& column)
{
    static const TableDef* items = schema::findTable(QStringLiteral("Evidence"), QStringLiteral("EVP_PRP"));
    for (const ColumnDef& c : items->columns)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace

EvidenceRecord::EvidenceRecord(EvidenceModule& module) : m_module(module) {}

// Every EvidenceRecord of the same module works on this one shared row.
WdMSQuery& EvidenceRecord::item() const
{
    return m_module.qryViewEvp();
}

QString EvidenceRecord::evpNo() const
{
    return item().text(evpNoField);
}

// Must follow every change of the item, because the three statements are parameterised by its
// EvpNo; addAnother calls it after reopening.
void EvidenceRecord::openDetails()
{
    sqlroutines::reopenWithParams({&m_module.qryEvpCoc(), &m_module.qryEvpPer(), &m_module.qryAnalysis()}, QStringLiteral("EvpNo"),
                                  evpNo());
}

// Editing starts only once, because edit re-reads the row and would overwrite values already set.
void EvidenceRecord::beginEdit()
{
    if (!item().isEditing())
        item().edit();
}

bool EvidenceRecord::isEditing() const
{
    return item().isEditing();
}

QString EvidenceRecord::fieldLabel(const QString& column)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("OFFENSENO"), QStringLiteral("Offense Number")},
        {QStringLiteral("OFFENSE"), QStringLiteral("Offense Description")},
        {QStringLiteral("COURTNO"), QStringLiteral("Court Case Number")},
        {QStringLiteral("STATENO"), QStringLiteral("State Case Number")},
        {QStringLiteral("FEDERALNO"), QStringLiteral("Other Number")},
        {QStringLiteral("FK_PROPERTYTYPE"), QStringLiteral("Article")},
        {QStringLiteral("DESCRIPT"), QStringLiteral("Description")},
        {QStringLiteral("EXHIBITNO"), QStringLiteral("Exhibit Number")},
        {QStringLiteral("ANALYSISID"), QStringLiteral("Analysis Status")},
        {QStringLiteral("YEAR"), QStringLiteral("Year")},
        {QStringLiteral("BRAND"), QStringLiteral("Brand")},
        {QStringLiteral("MODELNO"), QStringLiteral("Model")},
        {QStringLiteral("SERNO"), QStringLiteral("Serial")},
        {QStringLiteral("OAN"), QStringLiteral("OAN")},
        {QStringLiteral("VALUE"), QStringLiteral("Value")},
        {QStringLiteral("VALRECOVER"), QStringLiteral("Value Recovered")},
        {QStringLiteral("RECOVERED"), QStringLiteral("Date Recovered")},
        {QStringLiteral("OFFREPNAME"), QStringLiteral("Reporting Officer Name")},
        {QStringLiteral("OFFREPNO"), QStringLiteral("Officer #")},
        {QStringLiteral("LOCNO"), QStringLiteral("Storage Location")},
        {QStringLiteral("PURGEDATE"), QStringLiteral("Purge Date")},
        {QStringLiteral("DRUGTYPE"), QStringLiteral("Drug Type")},
        {QStringLiteral("DRUGQUANTITY"), QStringLiteral("Drug Quantity")},
        {QStringLiteral("DRUGMEASUREMENT"), QStringLiteral("Drug Quantity Type/Measurement")},
        {QStringLiteral("NOTE"), QStringLiteral("Notes")},
        {QStringLiteral("PERSONRELEASEDTODATETIME"), QStringLiteral("Released Date/Time")}};
    // Lookup is by the upper-cased name, so "descript" gives "Description". An unknown column
    // comes back exactly as passed.
    return labels.value(column.toUpper(), column);
}

void EvidenceRecord::setFieldText(const QString& column, const QString& text)
{
    const ColumnDef* def = itemColumn(column);
    // An unknown column is refused before the row is touched or locked.
    if (!def)
        throw Error(QStringLiteral("The item has no field %1.").arg(column));
    // Numbers and short text are trimmed; memo and other types keep the untrimmed text.
    const QString typed = text.trimmed();
    QVariant value;
    switch (def->type) {
    case ColumnType::Float:
    case ColumnType::Currency:
    case ColumnType::Integer:
    case ColumnType::BigInt: {
        // An empty number leaves a null value, which clears the field.
        if (typed.isEmpty())
            break;
        bool ok = false;
        // The user's locale is tried first, then the C format. In an English locale "1,234.5"
        // reads as 1234.5 here, which the plain conversion would refuse. Integer columns also
        // receive a double.
        double number = QLocale().toDouble(typed, &ok);
        if (!ok)
            number = typed.toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("%1 must be a number: \"%2\" is not one.").arg(fieldLabel(column), typed));
        value = number;
        break;
    }
    case ColumnType::Text:
        // The width is compared after trimming: with a width of 10, "  ABCDEFGHIJ  " passes.
        if (typed.size() > def->width)
            throw Error(QStringLiteral("%1 is too long: at most %2 characters are allowed.").arg(fieldLabel(column)).arg(def->width));
        value = typed.toUpper();
        break;
    case ColumnType::Memo:
        // Notes keep their lines and blanks as typed.
        value = text.toUpper();
        break;
    default:
        value = text;
        break;
    }
    setFieldValue(column, value);
}

void EvidenceRecord::setFieldValue(const QString& column, const QVariant& value)
{
    // Only non-null values of DateTime columns are range-checked. A column missing from the schema
    // passes here unchecked; only setFieldText refuses it.
    if (const ColumnDef* def = itemColumn(column); def && def->type == ColumnType::DateTime && !value.isNull()) {
        const QDate date = value.toDateTime().date();
        if (!date.isValid() || date < firstStoredDate || date > lastStoredDate)
            throw Error(QStringLiteral("%1 must lie between %2 and %3.")
                            .arg(fieldLabel(column), QLocale().toString(firstStoredDate, QLocale::ShortFormat),
                                 QLocale().toString(lastStoredDate, QLocale::ShortFormat)));
    }
    // An unchanged value returns before beginEdit, so no lock is taken for nothing.
    if (item().value(column) == value)
        return;
    beginEdit();
    item().setValue(column, value);
    // Any direct write of the exhibit number, typed ones included, makes save treat the number as
    // the user's. A duplicate is then refused rather than replaced.
    if (column.compare(exhibitNoField, Qt::CaseInsensitive) == 0)
        m_exhibitFilledHere = false;
}

void EvidenceRecord::chooseOffenseCode(const QString& code, const QString& description)
{
    const QString trimmed = code.trimmed();
    // The offense goes through setFieldText, so it is length-checked and upper-cased if the column
    // is text. For example, code " ab12 " gives CODE "A".
    setFieldText(QStringLiteral("OFFENSE"), trimmed + QLatin1Char(' ') + description.trimmed());
    // The item keeps the code's first character only.
    setFieldValue(QStringLiteral("CODE"), trimmed.left(1).toUpper());
}

void EvidenceRecord::chooseOfficer(const QString& callNo, const QString& name)
{
    // Two separate writes: if the name is refused, the call number is already set.
    setFieldText(QStringLiteral("OFFREPNO"), callNo);
    setFieldText(QStringLiteral("OFFREPNAME"), name);
}

bool EvidenceRecord::fillExhibitNumber()
{
    const QString offense = item().text(offenseNoField).trimmed();
    // An existing number is never overwritten, and without an offense there is nothing to number
    // from.
    if (!item().text(exhibitNoField).trimmed().isEmpty() || offense.isEmpty())
        return false;
    const int next = m_module.getNextExhibitNo(offense);
    if (next == -1)
        return false;
    beginEdit();
    item().setValue(exhibitNoField, QString::number(next));
    // Marks the number as filled here, so save may swap it when another workstation takes it
    // first.
    m_exhibitFilledHere = true;
    return true;
}

QString EvidenceRecord::exhibitHolder() const
{
    const QString offense = item().text(offenseNoField).trimmed();
    const QString exhibit = item().text(exhibitNoField).trimmed();
    if (offense.isEmpty() || exhibit.isEmpty())
        return {};
    // Reads the stored rows of the offense, leaving out this item's own row by EVPNO.
    QSqlQuery holder = m_module.dbEvidence().exec(
        QStringLiteral("SELECT EVPNO FROM EVP_PRP WHERE OFFENSENO = :OffenseNo AND EXHIBITNO = :ExhibitNo AND EVPNO <> :EvpNo"),
        {{QStringLiteral("OffenseNo"), offense}, {QStringLiteral("ExhibitNo"), exhibit}, {QStringLiteral("EvpNo"), evpNo()}});
    return holder.next() ? holder.value(0).toString().trimmed() : QString();
}

// Unlike fillExhibitNumber, this neither checks for an empty field nor starts editing. The callers
// use it only while the item is in editing, and it leaves m_exhibitFilledHere set.
void EvidenceRecord::takeNextExhibitNumber()
{
    const int next = m_module.getNextExhibitNo(item().text(offenseNoField).trimmed());
    if (next == -1)
        throw Error(QStringLiteral("Offense %1 has no next exhibit number.").arg(item().text(offenseNoField).trimmed()));
    item().setValue(exhibitNoField, QString::number(next));
}

void EvidenceRecord::writeItem()
{
    WdMSQuery& entries = m_module.qryEvpCoc();
    // An exception anywhere below skips commit, so neither the custody entry nor the item is
    // stored.
    Transaction transaction(m_module.dbEvidence());
    if (entries.isActive() && entries.isEditing())
        entries.post();
    if (item().isEditing()) {
        // The check repeats until no other item holds the number. A filled 4 that another item has
        // becomes 5, and 5 is then checked in turn.
        for (QString holder = exhibitHolder(); !holder.isEmpty(); holder = exhibitHolder()) {
            if (!m_exhibitFilledHere)
                throw Error(QStringLiteral("Exhibit Number %1 is already used by item %2 of offense %3.")
                                .arg(item().text(exhibitNoField).trimmed(), holder, item().text(offenseNoField).trimmed()));
            takeNextExhibitNumber();
        }
        item().post();
    }
    transaction.commit();
}

void EvidenceRecord::save()
{
    // Retried only while the number was filled here, fewer than five attempts have been made, the
    // item is still editing and another item now holds the number. The fifth failure is rethrown.
    for (int attempt = 1;; ++attempt) {
        try {
            writeItem();
            // Cleared so the next edit treats the saved number as the user's own.
            m_exhibitFilledHere = false;
            return;
        } catch (const DbError&) {
            // Another workstation stored the number filled in here between the check and the write,
            // and the engine refused the second one. The transaction has been rolled back, so the
            // next number can be taken and the write made again.
            if (!m_exhibitFilledHere || attempt >= exhibitAttempts || !item().isEditing() || exhibitHolder().isEmpty())
                throw;
            takeNextExhibitNumber();
        }
    }
}

bool EvidenceRecord::hasPersons() const
{
    const WdMSQuery& persons = m_module.qryEvpPer();
    // An unopened statement counts as having no persons.
    return persons.isActive() && !persons.isEmpty();
}

bool EvidenceRecord::addPerson(const QString& personType, const QString& mniNo)
{
    QSqlQuery found = m_module.dbEvidence().exec(
        QStringLiteral("SELECT ECSOID, LNAME, TITLE, FNAME, MNAME, RACE, SEX, DOB FROM MNI..MNI WHERE ECSOID = :MniNo"),
        {{QStringLiteral("MniNo"), mniNo.trimmed()}});
    if (!found.next())
        return false;
    // Built from the index columns, for example SMITH, JR, JOHN, A, W, M, 1980-03-04 gives "SMITH
    // JR, JOHN A W/M 03/04/1980" before itemPersonName is applied. A missing date of birth leaves
    // a trailing space.
    const auto part = [&](int column) { return found.value(column).toString().trimmed(); };
    QString name = part(1);
    if (!part(2).isEmpty())
        name += QLatin1Char(' ') + part(2);
    const QDate born = found.value(7).toDateTime().date();
    name += QStringLiteral(", ") + part(3) + QLatin1Char(' ') + part(4) + QLatin1Char(' ') + part(5) + QLatin1Char('/') + part(6)
            + QLatin1Char(' ') + (born.isValid() ? born.toString(QStringLiteral("MM/dd/yyyy")) : QString());
    const QString ecsoId = part(0);
    // The index result is released before the connection runs further statements.
    found.finish();
    name = evidencerows::itemPersonName(name);
    WdMSQuery& persons = m_module.qryEvpPer();
    persons.append();
    try {
        persons.setValue(evpNoField, evpNo());
        persons.setValue(QStringLiteral("MNINO"), ecsoId);
        persons.setValue(QStringLiteral("NAME"), name);
        persons.setValue(QStringLiteral("PERSONTYPE"), personType);
        persons.post();
    } catch (...) {
        // Cancelling drops the appended row, so no half-filled person stays in the statement.
        persons.cancel();
        throw;
    }
    // The new row's key is read before refresh and used to return to that row afterwards.
    const QString key = persons.text(personKeyField);
    persons.refresh();
    persons.locate(personKeyField, key);
    return true;
}

void EvidenceRecord::deleteCurrentPerson()
{
    WdMSQuery& persons = m_module.qryEvpPer();
    if (!hasPersons())
        return;
    // The item is put into editing so its reference columns can be cleared in the row afterwards.
    beginEdit();
    const QString key = persons.text(personKeyField);
    QStringList cleared;
    {
        Transaction transaction(m_module.dbEvidence());
        for (const char* reference : personReferences) {
            const QString column = QLatin1String(reference);
            // Only references equal to this person's key are cleared, and never for an empty key.
            // The UPDATE repeats the key test, so a stored row that no longer names the person
            // stays unchanged.
            if (!key.isEmpty() && item().text(column) == key) {
                m_module.dbEvidence().exec(QStringLiteral("UPDATE EVP_PRP SET %1 = NULL WHERE EVPNO = :EvpNo AND %1 = :PersonKey").arg(column),
                                           {{QStringLiteral("EvpNo"), evpNo()}, {QStringLiteral("PersonKey"), key}});
                cleared << column;
            }
        }
        // The delete shares the transaction, so the references stay if it fails.
        persons.deleteRecord();
        transaction.commit();
    }
    // The item's row in editing shows what is stored now; posting it later writes the same.
    for (const QString& column : cleared)
        item().setValue(column, QVariant());
}

QString EvidenceRecord::addAnother(bool sameCase)
{
    // A failed save throws before anything is created.
    save();
    // Read now, because the row is reopened on the new item at the end.
    const QString oldEvpNo = evpNo();
    WdSqlDatabase& db = m_module.dbEvidence();
    QString newEvpNo;
    {
        Transaction transaction(db);
        // Created inside the transaction, so a failed copy leaves no new item.
        newEvpNo = m_module.addNewEvidenceRecord();
        if (sameCase) {
            const QString offense = item().text(offenseNoField).trimmed();
            // An offense without a next number gives the new item none.
            const int next = offense.isEmpty() ? -1 : m_module.getNextExhibitNo(offense);
            // Copies the case columns, person references included, from the old row onto the new
            // one, with a null exhibit number when the offense has none.
            db.exec(QStringLiteral(
                        "UPDATE   Evp_Prp SET   OffenseNo = Old.OffenseNo,   Offense = Old.Offense,   CourtNo = Old.CourtNo,   "
                        "StateNo = Old.StateNo,   FederalNo = Old.FederalNo,   Recovered = Old.Recovered,   OffRepNo = Old.OffRepNo,   "
                        "OffRepName = Old.OffRepName,   PersonSeizedFromFKey = Old.PersonSeizedFromFKey,   "
                        "PersonOwnerFKey = Old.PersonOwnerFKey,   PersonReleasedToFKey = Old.PersonReleasedToFKey,   "
                        "PersonReleasedToDateTime = Old.PersonReleasedToDateTime,   ExhibitNo = :ExhibitNo FROM  (SELECT      "
                        "OffenseNo, Offense, CourtNo, StateNo, FederalNo,      Recovered, OffRepNo, OffRepName, PersonSeizedFromFKey,      "
                        "PersonOwnerFKey, PersonReleasedToFKey, PersonReleasedToDateTime    FROM Evp_Prp    WHERE EvpNo = :OldEvpNo) "
                        "Old WHERE   EvpNo = :NewEvpNo"),
                    {{QStringLiteral("ExhibitNo"), next == -1 ? QVariant() : QVariant(QString::number(next))},
                     {QStringLiteral("OldEvpNo"), oldEvpNo},
                     {QStringLiteral("NewEvpNo"), newEvpNo}});
            WdMSQuery& persons = m_module.qryEvpPer();
            // Each person row loaded for the old item is copied under a new key. The new item's
            // references, already copied above with the old keys, are then moved to the copy: an
            // owner K1 copied as K9 becomes K9.
            for (int row = 0; persons.isActive() && row < persons.recordCount(); ++row) {
                const auto field = [&](const char* name) { return persons.valueAt(row, persons.fieldIndexOrThrow(QLatin1String(name))); };
                const QString copyKey = newUniqueKey();
                db.exec(QStringLiteral("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, PERSONTYPE, NAME, MNINO) SELECT :UniqueKey, :EVPNO, "
                                       ":PERSONTYPE, :NAME, :MNINO "),
                        {{QStringLiteral("UniqueKey"), copyKey},
                         {QStringLiteral("EVPNO"), newEvpNo},
                         {QStringLiteral("PERSONTYPE"), field("PERSONTYPE")},
                         {QStringLiteral("NAME"), field("NAME")},
                         {QStringLiteral("MNINO"), field("MNINO")}});
                m_module.updateEvpPrpPersonFKeys(newEvpNo, field("UNIQUEKEY").toString(), copyKey);
            }
        }
        transaction.commit();
    }
    // Switches the shared row to the new item only after the commit, then points the detail
    // statements at it.
    sqlroutines::reopenWithParam(item(), QStringLiteral("EvpNo"), newEvpNo);
    openDetails();
    return newEvpNo;
}

} // namespace ek
