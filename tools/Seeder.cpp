/*
 * Fills the Evidence database with generated property-room items and their sealed custody chains.
 * By option it also writes item persons, offense reports with their persons and property, and
 * analysis tasks. seedItems checks the options, enlarges SQLite's page cache, runs an ItemSeeder
 * and then refreshes the planner's statistics. ItemSeeder first adds name-index persons, then
 * items batch by batch: each batch drops the seeded tables' audit triggers, buffers rows in
 * BulkInserters, flushes them parents first, raises the number counters and makes the triggers
 * again before committing. Items are filed under offense drafts of one to six items whose dates
 * rise with the run's progress, and their numbers come from NumberCounters, which carries on after
 * the highest number already in use.
 */
#include "tools/Seeder.h"

#include "db/AuditTrail.h"
#include "db/CustodySeals.h"
#include "db/Error.h"
#include "db/ReportNumbers.h"
#include "db/Schema.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceRows.h"
#include "tools/BulkInserter.h"
#include "tools/NameIndexSeeder.h"
#include "tools/SampleRandom.h"
#include "tools/SampleWords.h"

#include <QHash>
#include <QSqlQuery>
#include <cmath>
#include <optional>

namespace ek::tools {

namespace {

using evidencerows::ItemColumn;
using reportnumber::largestSequence;
using reportnumber::sequenceDigits;
// Date-times go in as the text the evidence tables store: building QDateTime values in local time
// would cost a time-zone lookup each, millions of times.
using evidencerows::storedDateTime;
constexpr int secondsPerDay = 24 * 3600;

// A point in time as a date and the seconds of that day.
struct Moment
{
    QDate date;
    int seconds = 0;

    // Carries whole days into the date: 80000 seconds plus 10000 gives 90000, which is the next
    // day at 3600. Every caller adds a non-negative amount, which keeps the remainder within
    // 0..86399.
    Moment plusSeconds(int s) const
    {
        const int total = seconds + s;
        return {date.addDays(total / secondsPerDay), total % secondsPerDay};
    }
    // Compares dates only, so any time on the given day itself does not count as after it.
    bool after(const QDate& day) const { return date > day; }
};

// Sequences of report numbers per type, agency and year, continuing after the highest number in
// use (in the items, the offense reports or the suite's counters), and the counters raised to match.
class NumberCounters
{
public:
    explicit NumberCounters(WdSqlDatabase& db) : m_db(db) {}

    // Hands out the next sequence for the prefix of this type, agency and year. On first use the
    // counter starts from the highest number found in use: with 41 the highest, the first call
    // returns sequence 42. Raises Error once the sequence has reached largestSequence.
    QString next(const QString& type, const QString& agency, int year)
    {
        // Composing with sequence 0 and chopping off its digits leaves the part that every number
        // of this type, agency and year shares. That part keys the counter and, with wildcards
        // appended, forms the search pattern.
        const QString stem = reportnumber::compose(agency, year, type, 0).chopped(sequenceDigits);
        auto it = m_counters.find(stem);
        if (it == m_counters.end())
            it = m_counters.insert(stem, Counter{type, agency, year, highestInUse(type, agency, year, stem), false});
        // Tested before the increment, so largestSequence itself is still handed out and only the
        // request after it fails.
        if (it->last >= largestSequence)
            throw Error(QStringLiteral("No %1 numbers are left for agency %2 in %3.").arg(type, agency).arg(year));
        ++it->last;
        it->changed = true;
        return reportnumber::compose(agency, year, type, it->last);
    }

    // Raises Cfg..NextNumbers past every number handed out, so the suite's own numbering goes on after them.
    void save()
    {
        // Only counters that handed out numbers since the last save are written. run() calls this
        // inside each batch's transaction, so the raised counters commit together with the rows
        // that carry the numbers.
        for (Counter& c : m_counters) {
            if (!c.changed)
                continue;
            const QVariantMap key{{QStringLiteral("NumberType"), c.type}, {QStringLiteral("Agency"), c.agency},
                                  {QStringLiteral("NumberYear"), c.year}};
            // Makes sure the counter row exists so the UPDATE has a row to raise; ON CONFLICT DO
            // NOTHING leaves an existing row's number alone.
            m_db.exec(QStringLiteral("INSERT INTO Cfg..NextNumbers (NumberType, Agency, NumberYear, LastNumber) "
                                     "VALUES (:NumberType, :Agency, :NumberYear, 0) ON CONFLICT DO NOTHING"),
                      key);
            QVariantMap values = key;
            values.insert(QStringLiteral("Last"), c.last);
            // Keeps the larger of the stored and the handed-out number, so a counter that is
            // already further along is never lowered: stored 50 and ours 48 leaves 50.
            m_db.exec(QStringLiteral("UPDATE Cfg..NextNumbers SET LastNumber = CASE WHEN LastNumber < :Last THEN :Last ELSE LastNumber END "
                                     "WHERE NumberType = :NumberType AND Agency = :Agency AND NumberYear = :NumberYear"),
                      values);
            c.changed = false;
        }
    }

private:
    struct Counter
    {
        QString type;
        QString agency;
        int year = 0;
        qint64 last = 0;
        bool changed = false;
    };

    // Each underscore in a LIKE pattern stands for exactly one character, so only numbers with the
    // prefix and exactly sequenceDigits characters after it match. Keeps the largest tail that
    // parses as an integer, skips tails that don't, and returns 0 when no rows match.
    qint64 highestIn(const QString& sql, const QString& stem)
    {
        qint64 highest = 0;
        QSqlQuery q = m_db.exec(sql, {{QStringLiteral("Pattern"), stem + QString(sequenceDigits, QLatin1Char('_'))}});
        while (q.next()) {
            bool ok = false;
            const qint64 sequence = q.value(0).toString().mid(stem.size()).toLongLong(&ok);
            if (ok)
                highest = std::max(highest, sequence);
        }
        return highest;
    }

    // Combines the suite's counter with numbers already in the tables. Item numbers (EVP) come
    // from the items' EVPNO; any other type comes from the offense numbers on items and in the
    // offense reports. Because the pattern fixes the width, descending text order puts the highest
    // sequences first; reading 20 rows leaves room for tails that don't parse.
    qint64 highestInUse(const QString& type, const QString& agency, int year, const QString& stem)
    {
        // A missing counter row yields a null value, which reads as 0.
        qint64 highest = m_db.scalar(QStringLiteral("SELECT LastNumber FROM Cfg..NextNumbers "
                                                    "WHERE NumberType = :NumberType AND Agency = :Agency AND NumberYear = :NumberYear"),
                                     {{QStringLiteral("NumberType"), type}, {QStringLiteral("Agency"), agency}, {QStringLiteral("NumberYear"), year}})
                             .toLongLong();
        if (type == QLatin1String("EVP")) {
            highest = std::max(highest, highestIn(QStringLiteral("SELECT TOP 20 EVPNO FROM EVP_PRP WHERE EVPNO LIKE :Pattern ORDER BY EVPNO DESC"), stem));
        } else {
            highest = std::max(highest, highestIn(QStringLiteral("SELECT TOP 20 OFFENSENO FROM EVP_PRP WHERE OFFENSENO LIKE :Pattern "
                                                                 "ORDER BY OFFENSENO DESC"),
                                                  stem));
            highest = std::max(highest, highestIn(QStringLiteral("SELECT TOP 20 OffenseNo FROM Offense..OFFENSE WHERE OffenseNo LIKE :Pattern "
                                                                 "ORDER BY OffenseNo DESC"),
                                                  stem));
        }
        return highest;
    }

    WdSqlDatabase& m_db;
    QHash<QString, Counter> m_counters;
};

using Reference = SuiteReferenceData;

// A person attached to the current offense draft. The key is the UniqueKey of its offense-report
// person row when one was written, and it is what the report's property rows link to. The pointer
// goes into the reference persons or into m_newPersons.
struct OffensePerson
{
    QString key;
    QString code;
    const Reference::NamedPerson* person = nullptr;
};

// The offense report that the next items belong to.
struct OffenseDraft
{
    // Counts down as addItem files items under this draft; at 0 the next item starts a new draft.
    int itemsLeft = 0;
    QString agency;
    int year = 0;
    QString yearText;
    // Empty when a found-property report gets no number, which happens in three cases out of ten.
    QString number;
    QString description;   // code, a blank and the code's description
    QString code;
    bool foundProperty = false;
    Moment occurred;
    const Reference::Officer* officer = nullptr;
    // Items filed so far, giving exhibit numbers 1, 2, 3 and so on within the report.
    int exhibits = 0;
    QVector<OffensePerson> persons;
};

// A storage location with the texts items and custody entries take from it.
struct Place
{
    QString number; // EVP_PRP.LOCNO
    QString label;  // EVP_COC.LOCATION
};

// One entry of a custody chain as built before it becomes a row. sealed is set on the receipt
// only, sealBroken on a step that takes the item out, and resealed on the return that follows such
// a step.
struct CustodyStep
{
    const Reference::Event* event = nullptr;
    Moment when;
    QString location;
    bool sealed = false;
    bool sealBroken = false;
    bool resealed = false;
};

// Builds the name as the item person rows hold it: last name and title, a comma, first and middle
// name, race/sex and birth date, cut to 50 characters. Last name MERCER, first name GRACE, race X
// and sex Y, with no title, middle name or birth date, give "MERCER, GRACE X/Y".
QString personName(const Reference::NamedPerson& p)
{
    QString name = p.lastName;
    if (!p.title.isEmpty())
        name += QLatin1Char(' ') + p.title;
    name += QStringLiteral(", ") + p.firstName;
    if (!p.middleName.isEmpty())
        name += QLatin1Char(' ') + p.middleName;
    name += QStringLiteral(" %1/%2").arg(p.race, p.sex);
    if (p.birthDate.isValid())
        name += QLatin1Char(' ') + p.birthDate.toString(QStringLiteral("MM/dd/yyyy"));
    return name.left(50);
}

// The audited tables of the Evidence database that the seeder fills (db/AuditTrail.h).
const QStringList& seededAuditedTables()
{
    // run() drops these tables' audit triggers at the start of each batch and makes them again
    // before its commit. A table that is seeded but left out of this list keeps its triggers while
    // its rows go in.
    static const QStringList tables{QStringLiteral("EVP_PRP"), QStringLiteral("EVP_COC"), QStringLiteral("EVP_PER"),
                                    QStringLiteral("EvidenceAnalysis")};
    return tables;
}

// Builds all rows of one seeding run. The constructor sorts the reference data into the pools it
// draws from, and run() then writes name-index persons and items batch by batch. Every choice is
// drawn from m_random, so the same seed, reference data and options give the same rows, apart from
// the keys and any numbers that continue after ones already in the database.
class ItemSeeder
{
public:
    // The item and custody inserters carry one column past the row columns, the seal column, which
    // addItem fills after sealing the chain. The optional inserters exist only for the options
    // that ask for them, and the rest of the class tests for their presence. The options and
    // reference data are held by reference, so they must outlive the seeder.
    ItemSeeder(WdSqlDatabase& db, const Reference& reference, const SeedOptions& options)
        : m_db(db), m_ref(reference), m_options(options), m_random(options.seed), m_numbers(db),
          m_items(db, QStringLiteral("EVP_PRP"), evidencerows::itemColumns() + QStringList{custodyseals::headColumn()}),
          m_custody(db, QStringLiteral("EVP_COC"), evidencerows::custodyEntryColumns() + QStringList{custodyseals::linkColumn()})
    {
        if (options.withPersons)
            m_persons.emplace(db, QStringLiteral("EVP_PER"), QStringList{"UNIQUEKEY", "EVPNO", "PERSONTYPE", "MNINO", "NAME"});
        if (options.withOffenseReports) {
            m_offenses.emplace(db, QStringLiteral("Offense..OFFENSE"),
                               QStringList{"UniqueKey", "OffenseNo", "OffDesc", "OCCUR_DATE", "OffRepNo", "OffRepName", "INVASSNAME", "INVASSNO"});
            m_offensePersons.emplace(db, QStringLiteral("Offense..off_per"),
                                     QStringList{"UniqueKey", "OffenseNo", "CODE", "ECSOID", "LNAME", "FNAME", "MNAME", "TITLE", "DOB",
                                                 "RACE", "SEX", "HOUSENU", "STREET", "CITY", "STATE", "ZIP"});
            m_offenseProperty.emplace(db, QStringLiteral("Offense..OFF_PRP"),
                                      QStringList{"UniqueKey", "OffenseNo", "Code", "Article", "FK_PropertyType", "Descript", "SerNo",
                                                  "OAN", "ModelNo", "Brand", "Value", "ValRecover", "Recovered", "PersonSeizedFromFKey",
                                                  "PersonOwnerFKey", "PersonReleasedToFKey", "PersonReleasedToDateTime", "EVPNO"});
        }
        if (options.withAnalysis)
            m_analysis.emplace(db, QStringLiteral("EvidenceAnalysis"),
                               QStringList{"UniqueKey", "EvpNo", "TypeID", "Description", "StatusID", "Created", "CreatedBy", "Modified",
                                           "ModifiedBy", "Effective", "Performer", "PerformerName", "PerformerUnit", "Notes"});
        classifyReference();
    }

    SeedResult run()
    {
        // At least 1, so a zero or negative batch size still makes progress.
        const int batch = std::max(1, m_options.batchSize);
        SeedResult result;
        if (m_options.namedPersons > 0) {
            // The persons come first, so that the offense reports and items can name any of them.
            NameIndexSeeder index(m_db, m_random, m_keys, m_options.today);
            m_newPersons.reserve(m_options.namedPersons);
            // One transaction per batch: 2500 persons with a batch of 1000 are written as 1000,
            // 1000 and 500. The loop ends only because index.add appends to m_newPersons.
            while (m_newPersons.size() < m_options.namedPersons) {
                Transaction transaction(m_db);
                index.add(std::min<qint64>(batch, m_options.namedPersons - m_newPersons.size()), m_newPersons);
                transaction.commit();
            }
            result.namedPersons = index.personsWritten();
            result.namedPersonAddresses = index.addressesWritten();
        }
        qint64 done = 0;
        // Each pass writes one batch of items and commits it. done counts items across batches, so
        // the progress callback gets the running total after every commit. With no items asked
        // for, no transaction is opened.
        while (done < m_options.items) {
            Transaction transaction(m_db);
            // Sample rows by the hundred thousand are nobody's change, and their audit trail would
            // double the seeding's time and the room's size. Only the suite's owner may drop
            // triggers; they are made again before the commit, and other workstations' writes wait
            // for this transaction's locks, so none of theirs goes unrecorded meanwhile.
            for (const QString& table : seededAuditedTables())
                schema::dropAuditTriggers(m_db, QStringLiteral("Evidence"), table);
            const qint64 end = std::min(m_options.items, done + batch);
            for (; done < end; ++done)
                addItem();
            // The buffered rows go in before the triggers are made again, so none of them fires a
            // trigger. The counters are raised in the same transaction as the rows that use their
            // numbers.
            flushAll();
            m_numbers.save();
            for (const QString& table : seededAuditedTables())
                schema::makeAuditTriggers(m_db, QStringLiteral("Evidence"), table);
            transaction.commit();
            if (m_options.progress)
                m_options.progress(done, m_options.items);
        }
        result.items = m_items.rowsWritten();
        result.custodyEntries = m_custody.rowsWritten();
        result.persons = m_persons ? m_persons->rowsWritten() : 0;
        result.offenses = m_offenses ? m_offenses->rowsWritten() : 0;
        result.offensePersons = m_offensePersons ? m_offensePersons->rowsWritten() : 0;
        result.offenseProperty = m_offenseProperty ? m_offenseProperty->rowsWritten() : 0;
        result.analysisTasks = m_analysis ? m_analysis->rowsWritten() : 0;
        return result;
    }

private:
    void classifyReference()
    {
        // Each event falls into exactly one pool: into custody first, else disposal, else out. The
        // intake is the custody event named RECEIVED or, failing that, the first custody event, so
        // at least one event into custody is needed.
        for (const Reference::Event& e : m_ref.events) {
            if (e.custody)
                m_inEvents << &e;
            else if (e.archive)
                m_archiveEvents << &e;
            else
                m_outEvents << &e;
            if (e.custody && e.name.compare(QLatin1String("RECEIVED"), Qt::CaseInsensitive) == 0)
                m_receiveEvent = &e;
        }
        if (!m_receiveEvent)
            m_receiveEvent = m_inEvents.first();
        // A primary agency weighs 6 times (agencies − 1), any other agency 4. With four agencies
        // and one primary that is 18 against 4, 4 and 4, so a lone primary gets three fifths of
        // the offenses whenever there are at least two agencies.
        for (const Reference::Agency& a : m_ref.agencies)
            m_agencyWeights.push_back(a.primary ? 6 * std::max<int>(1, int(m_ref.agencies.size()) - 1) : 4);
        // Officers grouped by agency, as indexes into the reference list, so officerOf can draw
        // within one agency.
        for (int i = 0; i < m_ref.officers.size(); ++i)
            m_officersByAgency[m_ref.officers[i].agency] << i;
        // Drop-off locations serve as intake points and the other locations as shelves. The label
        // is cut to 25 characters for the custody entry. Without shelves, the drop-offs stand in
        // for them.
        for (const Reference::Location& l : m_ref.locations)
            (l.dropOff ? m_dropOffs : m_shelves) << Place{QString::number(l.locNo), l.description.left(25)};
        if (m_shelves.isEmpty())
            m_shelves = m_dropOffs;
        // Keyed by the upper-cased description, which is the form the property kinds' descriptions
        // already have.
        for (const Reference::PropertyType& t : m_ref.propertyTypes)
            m_typeKeys.insert(t.description.toUpper(), t.key);
        // Parallel to propertyKinds(), so weighted() returns a kind's index.
        for (int i = 0; i < int(words::propertyKinds().size()); ++i)
            m_kindWeights.push_back(words::propertyKinds()[std::size_t(i)].weight);
    }

    bool hasNamedPersons() const { return !m_ref.namedPersons.isEmpty() || !m_newPersons.isEmpty(); }

    // Any person of the name index, one already there or one added by this run.
    const Reference::NamedPerson& pickNamedPerson()
    {
        // Draws uniformly over both lists as one: with 100 known and 50 new persons, an index of
        // 120 selects m_newPersons[20]. Callers check hasNamedPersons first.
        const int known = int(m_ref.namedPersons.size());
        const int index = m_random.between(0, known + int(m_newPersons.size()) - 1);
        return index < known ? m_ref.namedPersons[index] : m_newPersons[index - known];
    }

    const Reference::Officer& officerOf(const QString& agency)
    {
        // Falls back to any officer when the agency has none.
        const auto it = m_officersByAgency.constFind(agency);
        if (it == m_officersByAgency.cend() || it->isEmpty())
            return m_random.pick(m_ref.officers);
        return m_ref.officers[m_random.pick(*it)];
    }

    void startOffense()
    {
        OffenseDraft& o = m_offense;
        o = OffenseDraft{};
        // 1 to 6 items per report, with chances of 30, 25, 18, 12, 9 and 6 percent (the weights
        // add to 100), about 2.6 items on average.
        o.itemsLeft = 1 + m_random.weighted({30, 25, 18, 12, 9, 6});
        o.agency = m_ref.agencies[m_random.weighted(m_agencyWeights)].abbrev;
        // Offenses come in the order they happened, more of them in recent years (the density grows
        // with time), as a property room fills: numbers and dates rise together, and each batch
        // writes into one stretch of the date and number indexes.
        const QDate first(m_options.today.year() - m_options.years + 1, 1, 1);
        // The span starts on January 1 of the year that lies years − 1 before today's, so years 3
        // starts two years back. progress is the share of items started so far plus a random
        // fraction of one item. The square root maps it to a day so that a quarter of the items
        // fall in the first half of the span: with a 1000-day span, a progress of 0.25 gives day
        // 500.
        const double progress = (double(m_itemsStarted) + m_random.between(0.0, 1.0)) / double(std::max<qint64>(1, m_options.items));
        const int day = int(std::sqrt(std::min(1.0, progress)) * double(first.daysTo(m_options.today)));
        o.occurred = Moment{first.addDays(day), m_random.between(0, secondsPerDay - 1)};
        o.year = o.occurred.date.year();
        o.yearText = QString::number(o.year);
        o.officer = &officerOf(o.agency);
        // Without offense codes the draft has no code and is never found property, so it always
        // gets a number.
        if (!m_ref.offenseCodes.isEmpty()) {
            const Reference::OffenseCode& code = m_random.pick(m_ref.offenseCodes);
            o.code = code.code;
            o.description = (code.code + QLatin1Char(' ') + code.description).left(105);
            o.foundProperty = code.code == QLatin1String("FOUN") || code.code == QLatin1String("SAFE");
        }
        // Every other report is numbered; found property is numbered in seven cases out of ten.
        const bool numbered = !o.foundProperty || m_random.chance(0.7);
        if (numbered)
            o.number = m_numbers.next(QStringLiteral("OFF"), o.agency, o.year);
        // A report row is written only for a numbered draft while offense tables are being seeded.
        // Otherwise, when there are name-index persons, the draft keeps an owner that has no
        // report row, so that addPersons can still give the item one.
        if (numbered && m_offenses)
            writeOffenseReport();
        else if (hasNamedPersons())
            o.persons << OffensePerson{m_keys.next(), QStringLiteral("OW"), &pickNamedPerson()};
    }

    void writeOffenseReport()
    {
        OffenseDraft& o = m_offense;
        const Reference::Officer& investigator = officerOf(o.agency);
        const bool assigned = m_random.chance(0.6);
        m_offenses->add({m_keys.next(), o.number, o.description, storedDateTime(o.occurred.date, o.occurred.seconds), o.officer->callNo,
                         o.officer->name.left(40), assigned ? QVariant(investigator.name.left(40)) : QVariant(),
                         assigned ? QVariant(investigator.callNo) : QVariant()});
        if (!hasNamedPersons())
            return;
        static const QStringList codes{QStringLiteral("OW"), QStringLiteral("SU"), QStringLiteral("WI"), QStringLiteral("RP")};
        // Found property gets a single finder (FI). Other reports take the first 1 to 3 codes in
        // order, so each has an owner, two in three have a suspect and one in three has a witness.
        const int count = o.foundProperty ? 1 : m_random.between(1, 3);
        for (int i = 0; i < count; ++i) {
            const Reference::NamedPerson& p = pickNamedPerson();
            const OffensePerson person{m_keys.next(), o.foundProperty ? QStringLiteral("FI") : codes[i], &p};
            o.persons << person;
            // The name fields are cut to 15 characters and the birth date is stored at midnight.
            // The address is drawn afresh each time, even for a person named before.
            m_offensePersons->add({person.key, o.number, person.code, p.mniNo, p.lastName.left(15), p.firstName.left(15),
                                   p.middleName.left(15), p.title, p.birthDate.isValid() ? QVariant(storedDateTime(p.birthDate, 0)) : QVariant(),
                                   p.race, p.sex, QString::number(m_random.between(100, 9999)), m_random.pick(words::streets()) + QStringLiteral(" ST"),
                                   m_random.pick(words::cities()), QStringLiteral("NV"), m_random.digits(5)});
        }
        // Now and then an entry of the report that nobody has taken into the property room yet.
        if (m_random.chance(0.2)) {
            const words::PropertyKind& kind = words::propertyKinds()[std::size_t(m_random.weighted(m_kindWeights))];
            // A property row with no EVPNO and no links to persons. Its code is F for found
            // property and E otherwise, and its value is drawn from the kind's range, which is 0
            // for kinds without a range.
            m_offenseProperty->add({m_keys.next(), o.number, o.foundProperty ? QStringLiteral("F") : QStringLiteral("E"),
                                    kind.description, m_typeKeys.value(kind.description), m_random.pick(kind.items), QVariant(),
                                    QVariant(), QVariant(), QVariant(), double(m_random.between(kind.minValue, kind.maxValue)), QVariant(),
                                    QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
        }
    }

    // Where an item goes with an event that takes it out of custody or disposes of it.
    QString placeOf(const Reference::Event& event)
    {
        // The first word of this list found in the event's name decides, so SENT TO COURT gives
        // DISTRICT COURT. Names containing none of these words go to one of the other places at
        // random.
        static const QVector<std::pair<QString, QString>> places{
            {"LAB", "STATE CRIME LAB"}, {"COURT", "DISTRICT COURT"},   {"DESTROY", "INCINERATOR"},
            {"AUCTION", "AUCTION HOUSE"}, {"OWNER", "PROPERTY COUNTER"}, {"FINDER", "PROPERTY COUNTER"}};
        for (const auto& [word, place] : places)
            if (event.name.contains(word, Qt::CaseInsensitive))
                return place;
        static const QStringList others{"INVESTIGATIONS", "PROSECUTOR OFFICE", "INTERVIEW ROOM 2", "PATROL"};
        return m_random.pick(others);
    }

    // The event that brings an item back: the one that names where it was ("RETURNED FROM LAB"
    // after "SENT TO LAB"), else any event into custody other than the first receipt.
    const Reference::Event* returnAfter(const Reference::Event* previous)
    {
        // For an out event, the last word of its name finds the into event that ends with it: SENT
        // TO LAB gives LAB, and LAB gives RETURNED FROM LAB.
        if (!previous->custody) {
            const QString place = previous->name.section(QLatin1Char(' '), -1);
            for (const Reference::Event* e : m_inEvents)
                if (e != m_receiveEvent && e->name.endsWith(place, Qt::CaseInsensitive))
                    return e;
        }
        // Otherwise up to four random draws look for an into event other than the receipt. If all
        // four land on the receipt, or it is the only into event, the receipt stands.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const Reference::Event* e = m_random.pick(m_inEvents);
            if (e != m_receiveEvent)
                return e;
        }
        return m_receiveEvent;
    }

    // The first draft person with the code, or null when there is none.
    const OffensePerson* offensePerson(const QString& code) const
    {
        for (const OffensePerson& p : m_offense.persons)
            if (p.code == code)
                return &p;
        return nullptr;
    }

    // The custody chain of a new item: received into custody, then moves, check-outs and returns, and
    // for older items often a final release, destruction or other disposal.
    QVector<CustodyStep> custodyChain(const Moment& entered, const Place& shelf)
    {
        QVector<CustodyStep> steps;
        // 1 to 6 steps planned, weighted 25, 25, 20, 15, 10 and 5 out of 100; the loop can stop
        // earlier.
        const int length = 1 + m_random.weighted({25, 25, 20, 15, 10, 5});
        const int age = m_options.today.year() - entered.date.year();
        // The disposal chance grows by 12 points a year from 10%: an item entered this year has
        // 10%, three years back 46%, six years back 82%, and seven or more years back is capped at
        // 85%.
        const bool disposed = !m_archiveEvents.isEmpty() && m_random.chance(std::min(0.85, 0.1 + age * 0.12));
        // Three intakes in ten go through a drop-off location when there is one; the item still
        // returns to its shelf later.
        const Place& intake = !m_dropOffs.isEmpty() && m_random.chance(0.3) ? m_random.pick(m_dropOffs) : shelf;
        // Received 5 minutes to 2 hours after entry, and sealed in eight cases out of ten.
        CustodyStep first{m_receiveEvent, entered.plusSeconds(m_random.between(300, 7200)), intake.label, m_random.chance(0.8)};
        steps << first;
        bool inCustody = true;
        bool sealOpen = false;
        for (int i = 1; i < length; ++i) {
            CustodyStep step;
            // Each step comes 1 to 120 days after the previous one, between 07:00 and 18:00. The
            // first step past today ends the chain, so recent items get shorter chains and may
            // miss a planned disposal.
            step.when = Moment{steps.last().when.date.addDays(m_random.between(1, 120)), m_random.between(7 * 3600, 18 * 3600)};
            if (step.when.after(m_options.today))
                break;
            const bool lastStep = i == length - 1;
            // Disposal happens only on the planned last step and only while the item is in
            // custody; an item that is out at that point gets a return instead.
            if (lastStep && disposed && inCustody) {
                step.event = m_random.pick(m_archiveEvents);
                step.location = placeOf(*step.event);
            } else if (inCustody && !m_outEvents.isEmpty() && m_random.chance(0.55)) {
                step.event = m_random.pick(m_outEvents);
                step.location = placeOf(*step.event);
                step.sealBroken = m_random.chance(0.4);
                sealOpen = step.sealBroken;
            } else {
                step.event = returnAfter(steps.last().event);
                step.location = shelf.label;
                step.resealed = sealOpen;
                sealOpen = false;
            }
            // The next step's branch depends on whether this event left the item in custody.
            inCustody = step.event->custody;
            steps << step;
        }
        return steps;
    }

    void addItem()
    {
        // Before the first item itemsLeft is 0, so the first call always starts a draft.
        if (m_offense.itemsLeft <= 0)
            startOffense();
        --m_offense.itemsLeft;
        // Counted after startOffense, which therefore sees the number of items before this one.
        ++m_itemsStarted;
        const OffenseDraft& o = m_offense;

        const words::PropertyKind& kind = words::propertyKinds()[std::size_t(m_random.weighted(m_kindWeights))];
        // The fallback is a function argument, so its random draw happens even when the kind's
        // description is found. Making it lazy would change every later draw for the same seed.
        const QString typeKey = m_typeKeys.value(kind.description, m_random.pick(m_ref.propertyTypes).key);
        const bool evidence = !o.foundProperty;
        // Entered 30 minutes to 3 days after the offense, but never after today. An entry that
        // would fall later is set to today: at the offense's time when the offense happened today,
        // and at 08:00 otherwise.
        Moment entered = o.occurred.plusSeconds(m_random.between(1800, 3 * secondsPerDay));
        if (entered.after(m_options.today))
            entered = Moment{m_options.today, o.occurred.date == m_options.today ? o.occurred.seconds : 8 * 3600};
        // Numbered as the server numbers a new item: in the year it is entered.
        const QString evpNo = m_numbers.next(QStringLiteral("EVP"), o.agency, entered.date.year());
        evidencerows::NewItemRow item(m_keys.next(), evpNo, m_random.pick(m_ref.userNames),
                                      storedDateTime(entered.date, entered.seconds));
        const Place& shelf = m_random.pick(m_shelves);

        const QVector<CustodyStep> chain = custodyChain(entered, shelf);
        const CustodyStep& newest = chain.last();
        // Two items in a hundred refuse archiving.
        const bool preventArchive = m_random.chance(0.02);
        item.set(ItemColumn::PreventArchive, preventArchive ? 1 : 0);
        // Most of the time the user agrees to archive an item whose newest event would.
        CocEntry newestEntry;
        takeEventFlags(newestEntry, *newest.event, offersArchive(*newest.event) && !preventArchive && m_random.chance(0.95));
        item.followNewestEntry(newestEntry);
        // Read back from what followNewestEntry left in the item, not derived here.
        const bool archived = item.value(ItemColumn::Archive).toInt() != 0;

        const bool branded = !kind.brands.isEmpty();
        const QVariant brand = branded ? QVariant(m_random.pick(kind.brands)) : QVariant();
        // A model is two letters, a hyphen and three digits. A serial number is three letters and
        // seven digits and appears on 85% of branded items.
        const QVariant model = branded ? QVariant(m_random.letters(2) + QLatin1Char('-') + m_random.digits(3)) : QVariant();
        const QVariant serial = branded && m_random.chance(0.85) ? QVariant(m_random.letters(3) + m_random.digits(7)) : QVariant();
        // Kinds whose maximum is 0 get no value. Recovered items (30%) carry the entry date at
        // midnight.
        const QVariant value = kind.maxValue > 0 ? QVariant(double(m_random.between(kind.minValue, kind.maxValue))) : QVariant();
        const QVariant recovered = m_random.chance(0.3) ? QVariant(storedDateTime(entered.date, 0)) : QVariant();
        // Drug fields are filled only when the kind is a drug and the reference data has both
        // types and measurements to draw from.
        const bool drug = kind.drug && !m_ref.drugTypes.isEmpty() && !m_ref.drugMeasurements.isEmpty();
        // CR, the offense year's last two digits zero-padded, a hyphen and five digits, so a year
        // ending in 07 gives CR07- and five digits. Set on three evidence items in ten.
        const QString courtNo = evidence && m_random.chance(0.3)
                                    ? QStringLiteral("CR%1-%2").arg(o.year % 100, 2, 10, QLatin1Char('0')).arg(m_random.digits(5))
                                    : QString();

        QString ownerKey, seizedKey, releasedKey;
        QVariant releasedAt;
        if (m_persons)
            addPersons(evpNo, &ownerKey, &seizedKey);
        // An archived item with an owner is released to that owner at the newest entry's time,
        // unless the newest event's name contains DESTROY.
        if (archived && !ownerKey.isEmpty() && !newest.event->name.contains(QLatin1String("DESTROY"), Qt::CaseInsensitive)) {
            releasedKey = ownerKey;
            releasedAt = storedDateTime(newest.when.date, newest.when.seconds);
        }
        // Counted for every item of the draft, though only items of numbered reports show it.
        const int exhibit = ++m_offense.exhibits;
        QVariant analysisStatus;
        if (evidence && !m_ref.analysisStatusKeys.isEmpty() && m_random.chance(0.1))
            analysisStatus = m_random.pick(m_ref.analysisStatusKeys);
        // Found property may be purged 90 days after entry. One evidence item in twenty gets a
        // purge date 3 to 10 years out.
        QVariant purge;
        if (!evidence)
            purge = storedDateTime(entered.date.addDays(90), 0);
        else if (m_random.chance(0.05))
            purge = storedDateTime(entered.date.addYears(m_random.between(3, 10)), 0);
        const Moment reported = Moment{o.occurred.date, o.occurred.seconds};
        const auto optional = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };

        item.set(ItemColumn::OffenseNo, optional(o.number));
        item.set(ItemColumn::Offense, optional(o.description));
        item.set(ItemColumn::ExhibitNo, o.number.isEmpty() ? QVariant() : QVariant(QString::number(exhibit)));
        // Takes the offense code's first character; an empty code leaves the column null.
        item.set(ItemColumn::Code, optional(o.code.left(1)));
        item.set(ItemColumn::PropertyType, typeKey);
        item.set(ItemColumn::Description, m_random.pick(kind.items));
        item.set(ItemColumn::SerialNo, serial);
        item.set(ItemColumn::Oan, branded && m_random.chance(0.1) ? QVariant(m_random.digits(8)) : QVariant());
        item.set(ItemColumn::ModelNo, model);
        item.set(ItemColumn::Brand, brand);
        item.set(ItemColumn::Value, value);
        // One item in ten with a value records 20% to 100% of it as recovered. The chance is drawn
        // before the value is tested.
        item.set(ItemColumn::ValueRecovered,
                 m_random.chance(0.1) && value.isValid() ? QVariant(value.toDouble() * m_random.between(0.2, 1.0)) : QVariant());
        item.set(ItemColumn::Recovered, recovered);
        item.set(ItemColumn::Evidence, evidence ? 1 : 0);
        item.set(ItemColumn::OfficerName, o.officer->name.left(40));
        item.set(ItemColumn::OfficerNo, o.officer->callNo.left(5));
        item.set(ItemColumn::CourtNo, optional(courtNo));
        item.set(ItemColumn::StateNo, evidence && m_random.chance(0.1) ? QVariant(QStringLiteral("ST") + m_random.digits(8)) : QVariant());
        item.set(ItemColumn::FederalNo, evidence && m_random.chance(0.05) ? QVariant(QStringLiteral("F") + m_random.digits(9)) : QVariant());
        item.set(ItemColumn::LocNo, shelf.number);
        item.set(ItemColumn::Year, o.yearText);
        item.set(ItemColumn::ReportDate, storedDateTime(reported.date, 0));
        // Takes characters 11 to 15 of the stored text, which relies on storedDateTime placing the
        // hour and minute there.
        item.set(ItemColumn::ReportTime, storedDateTime(reported.date, reported.seconds).mid(11, 5));
        item.set(ItemColumn::Note, m_random.chance(0.1) ? QVariant(m_random.pick(words::notes())) : QVariant());
        item.set(ItemColumn::DrugType, drug ? QVariant(m_random.pick(m_ref.drugTypes)) : QVariant());
        item.set(ItemColumn::DrugMeasurement, drug ? QVariant(m_random.pick(m_ref.drugMeasurements)) : QVariant());
        // 0.1 to 500.0 in steps of a tenth.
        item.set(ItemColumn::DrugQuantity, drug ? QVariant(double(m_random.between(1, 5000)) / 10.0) : QVariant());
        item.set(ItemColumn::PersonOwner, optional(ownerKey));
        item.set(ItemColumn::PersonSeizedFrom, optional(seizedKey));
        item.set(ItemColumn::PersonReleasedTo, optional(releasedKey));
        item.set(ItemColumn::PersonReleasedToDateTime, releasedAt);
        item.set(ItemColumn::AnalysisId, analysisStatus);
        item.set(ItemColumn::PurgeDate, purge);
        // The entries sealed in their chain's order, and the item's head over the newest one.
        std::vector<std::array<QVariant, std::size_t(evidencerows::CustodyEntryColumn::Count) + 1>> entries;
        for (const CustodyStep& step : chain) {
            CocEntry entry;
            entry.date = step.when.date;
            entry.time = QTime::fromMSecsSinceStartOfDay(step.when.seconds * 1000);
            entry.person = m_random.pick(m_ref.userNames).left(15);
            entry.event = step.event->name;
            entry.location = step.location;
            entry.sealed = step.sealed;
            entry.sealBroken = step.sealBroken;
            entry.resealed = step.resealed;
            const evidencerows::CustodyEntryRow row = evidencerows::custodyEntryRow(m_keys.next(), evpNo, entry);
            entries.emplace_back();
            std::copy(row.begin(), row.end(), entries.back().begin());
        }
        using Column = evidencerows::CustodyEntryColumn;
        const auto at = [](Column c) { return std::size_t(c); };
        // Orders entries by date, then time, then key, each compared as text, and the seals follow
        // that order. KeySequence's rising keys break ties between entries of the same moment in
        // the order they were made.
        std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            for (Column c : {Column::Date, Column::Time, Column::UniqueKey})
                if (a[at(c)].toString() != b[at(c)].toString())
                    return a[at(c)].toString() < b[at(c)].toString();
            return false;
        });
        // Each entry's seal combines the tag of the previous digest with the entry's own digest,
        // which then feeds the next entry. The first entry chains from chainStart.
        QByteArray previous = custodyseals::chainStart();
        for (auto& e : entries) {
            // The values must follow EntryField's order, since the digest is computed over them as
            // given.
            const QVariant fields[int(custodyseals::EntryField::Count)] = {
                e[at(Column::EvpNo)],  e[at(Column::UniqueKey)], e[at(Column::Date)],   e[at(Column::Time)],
                e[at(Column::Person)], e[at(Column::Event)],     e[at(Column::Location)], e[at(Column::Sealed)],
                e[at(Column::SealBroken)], e[at(Column::Resealed)]};
            const QByteArray digest = custodyseals::entryDigest(previous, fields);
            e.back() = custodyseals::sealText(custodyseals::tagOf(previous), digest);
            previous = digest;
        }
        // The head covers the newest entry's digest and the item's number, key, Custody and
        // Archive values, so those must be final before this point.
        const QVariant itemFields[int(custodyseals::ItemField::Count)] = {
            item.value(ItemColumn::EvpNo), item.value(ItemColumn::UniqueKey), item.value(ItemColumn::Custody),
            item.value(ItemColumn::Archive)};
        std::array<QVariant, std::size_t(ItemColumn::Count) + 1> itemRow;
        std::copy(item.values().begin(), item.values().end(), itemRow.begin());
        itemRow.back() = custodyseals::sealText(previous, custodyseals::headDigest(previous, itemFields));
        // The item goes into its inserter before its entries, and flushAll also writes items
        // before custody entries.
        m_items.add(itemRow);
        for (const auto& e : entries)
            m_custody.add(e);

        // Links the item to its numbered report. The code is Z for drug evidence, E for other
        // evidence and F for found property; the row carries the draft's suspect and owner keys
        // where it has them, and the item's number in EVPNO.
        if (m_offenseProperty && !o.number.isEmpty())
            m_offenseProperty->add({m_keys.next(), o.number, evidence ? (kind.drug ? QStringLiteral("Z") : QStringLiteral("E")) : QStringLiteral("F"),
                                    kind.description, typeKey, m_random.pick(kind.items), serial, QVariant(), model, brand, value,
                                    QVariant(), recovered, keyOf(offensePerson(QStringLiteral("SU"))),
                                    keyOf(offensePerson(QStringLiteral("OW"))), QVariant(), QVariant(), evpNo});
        // Analysis tasks go to 8% of evidence items.
        if (m_analysis && evidence && m_random.chance(0.08))
            addAnalysisTasks(evpNo, entered);
    }

    static QVariant keyOf(const OffensePerson* p) { return p ? QVariant(p->key) : QVariant(); }

    // The item's owner and the person it was seized from: copies of the offense report's persons
    // when there is one, else a person of the name index.
    void addPersons(const QString& evpNo, QString* ownerKey, QString* seizedKey)
    {
        // Without any name-index person, no item persons are written.
        if (!hasNamedPersons())
            return;
        const auto add = [&](const QString& type, const Reference::NamedPerson& p) {
            const QString key = m_keys.next();
            // One row in ten gets NOLINK instead of the person's MNI number.
            m_persons->add({key, evpNo, type, m_random.chance(0.1) ? QStringLiteral("NOLINK") : p.mniNo, personName(p)});
            return key;
        };
        const OffensePerson* owner = offensePerson(QStringLiteral("OW"));
        // The owner comes from the report in 70% of cases; when the report has no owner, a random
        // name-index person is used in 30%. A suspect on the report becomes the seized-from person
        // in 60% of cases.
        if (owner && m_random.chance(0.7))
            *ownerKey = add(QStringLiteral("OW"), *owner->person);
        else if (!owner && m_random.chance(0.3))
            *ownerKey = add(QStringLiteral("OW"), pickNamedPerson());
        if (const OffensePerson* suspect = offensePerson(QStringLiteral("SU")); suspect && m_random.chance(0.6))
            *seizedKey = add(QStringLiteral("SU"), *suspect->person);
    }

    void addAnalysisTasks(const QString& evpNo, const Moment& entered)
    {
        // Needs both type and status keys; without them no task is made.
        if (m_ref.analysisTypeKeys.isEmpty() || m_ref.analysisStatusKeys.isEmpty())
            return;
        const int count = m_random.between(1, 2);
        for (int i = 0; i < count; ++i) {
            const Reference::Officer& creator = m_random.pick(m_ref.officers);
            const Reference::Officer& performer = m_random.pick(m_ref.officers);
            // Created 1 hour to 20 days after entry and modified up to 60 days later. The creator
            // is also recorded as the modifier, and the effective date is the creation date at
            // midnight.
            const Moment created = entered.plusSeconds(m_random.between(3600, 20 * secondsPerDay));
            const Moment modified = created.plusSeconds(m_random.between(0, 60 * secondsPerDay));
            m_analysis->add({m_keys.next(), evpNo, m_random.pick(m_ref.analysisTypeKeys),
                             QStringLiteral("EXAMINE ITEM %1 AND REPORT FINDINGS").arg(evpNo), m_random.pick(m_ref.analysisStatusKeys),
                             storedDateTime(created.date, created.seconds), creator.perNo, storedDateTime(modified.date, modified.seconds), creator.perNo,
                             storedDateTime(created.date, 0), performer.perNo, performer.name.left(40), performer.unit.left(40),
                             m_random.chance(0.3) ? QVariant(m_random.pick(words::notes())) : QVariant()});
        }
    }

    void flushAll()
    {
        // Parents before children, as a reader would expect them.
        if (m_offenses) {
            // m_offensePersons exists whenever m_offenses does, because the constructor makes both
            // under the same option.
            m_offenses->flush();
            m_offensePersons->flush();
        }
        if (m_persons)
            m_persons->flush();
        m_items.flush();
        m_custody.flush();
        if (m_offenseProperty)
            m_offenseProperty->flush();
        if (m_analysis)
            m_analysis->flush();
    }

    WdSqlDatabase& m_db;
    const Reference& m_ref;
    const SeedOptions& m_options;
    SampleRandom m_random;
    KeySequence m_keys; // keys differ from run to run, whatever the seed
    NumberCounters m_numbers;
    BulkInserter m_items;
    BulkInserter m_custody;
    std::optional<BulkInserter> m_persons;
    std::optional<BulkInserter> m_offenses;
    std::optional<BulkInserter> m_offensePersons;
    std::optional<BulkInserter> m_offenseProperty;
    std::optional<BulkInserter> m_analysis;

    QVector<const Reference::Event*> m_inEvents;
    QVector<const Reference::Event*> m_outEvents;
    QVector<const Reference::Event*> m_archiveEvents;
    const Reference::Event* m_receiveEvent = nullptr;
    QVector<Place> m_shelves;
    QVector<Place> m_dropOffs;
    QHash<QString, QVector<int>> m_officersByAgency;
    QHash<QString, QString> m_typeKeys;
    std::vector<int> m_agencyWeights;
    std::vector<int> m_kindWeights;
    // Items begun so far; this places each new offense along the date span.
    qint64 m_itemsStarted = 0;
    OffenseDraft m_offense;
    // Never changed once the items start: offense persons point into it.
    QVector<Reference::NamedPerson> m_newPersons;
};

} // namespace

// Rejects negative counts, and fewer than one year, before touching the database.
SeedResult seedItems(WdSqlDatabase& evidence, const SuiteReferenceData& reference, const SeedOptions& options)
{
    if (options.items < 0)
        throw Error(QStringLiteral("The number of items cannot be negative."));
    if (options.namedPersons < 0)
        throw Error(QStringLiteral("The number of name-index persons cannot be negative."));
    if (options.years < 1)
        throw Error(QStringLiteral("Items need at least one year to be spread over."));
    if (evidence.engine() == Engine::SQLite) {
        // A batch touches pages all over the key indexes; with the default small page cache SQLite
        // writes them out again and again before the commit, and every multi-row statement keeps
        // its undo pages in a temporary file. The settings end with the connection.
        evidence.exec(QStringLiteral("PRAGMA cache_size = -262144"));
        evidence.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    }
    ItemSeeder seeder(evidence, reference, options);
    const SeedResult result = seeder.run();
    // The planner chooses the searches' indexes by the statistics, which a room this grown has outrun.
    schema::refreshStatistics(evidence);
    return result;
}

} // namespace ek::tools
