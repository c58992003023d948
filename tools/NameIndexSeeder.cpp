#include "tools/NameIndexSeeder.h"

#include "db/Error.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceRows.h"
#include "tools/SampleRandom.h"
#include "tools/SampleWords.h"

#include <QSqlQuery>
#include <algorithm>

namespace ek::tools {

namespace {

using evidencerows::storedDateTime;
using NamedPerson = SuiteReferenceData::NamedPerson;

// Numbers start here in an empty index, so they all have the same width for years of growth.
constexpr qint64 firstNumber = 10000001;
// ECSOID holds 15 characters: the letter and 14 digits.
constexpr qint64 largestNumber = 99999999999999;

// The widths of the name index's name columns (MNAME as FNAME).
constexpr int lastNameWidth = 20;
constexpr int firstNameWidth = 15;

} // namespace

NameIndexSeeder::NameIndexSeeder(WdSqlDatabase& db, SampleRandom& random, KeySequence& keys,
                                 const QDate& today)
    : m_random(random), m_keys(keys), m_today(today),
      m_last(std::max(highestNumberInUse(db), firstNumber - 1)),
      m_persons(db, QStringLiteral("MNI..MNI"),
                {"UNIQUEKEY", "ECSOID", "LNAME", "FNAME", "MNAME", "TITLE", "DOB", "RACE", "SEX"}),
      m_addresses(
          db, QStringLiteral("MNI..MNIADDRESS"),
          {"UNIQUEKEY", "ECSOID", "ADDRDATE", "HOUSENU", "QUAD", "STREET", "HOUSESU", "CITY", "STATE", "ZIP"})
{
}

qint64 NameIndexSeeder::highestNumberInUse(WdSqlDatabase& db)
{
    // Numbers of other lengths and letter cases may be in the index (entered by hand, imported), so
    // neither the text order nor a case-sensitive pattern finds the highest: every number is read
    // once, which costs little beside the rows a run adds.
    qint64 highest = 0;
    QSqlQuery q = db.exec(QStringLiteral("SELECT ECSOID FROM MNI..MNI"));
    while (q.next()) {
        const QString number = q.value(0).toString().trimmed();
        if (number.size() < 2 || number.size() > 19 || number[0].toUpper() != QLatin1Char('M'))
            continue;
        bool ok = false;
        const qint64 value = QStringView(number).mid(1).toLongLong(&ok);
        if (ok && value > 0 &&
            std::all_of(number.cbegin() + 1, number.cend(), [](QChar c) { return c.isDigit(); }))
            highest = std::max(highest, value);
    }
    return highest;
}

NamedPerson NameIndexSeeder::nextPerson()
{
    if (m_last >= largestNumber)
        throw Error(QStringLiteral("No name-index numbers are left after M%1.").arg(m_last));
    static const QStringList races{"W", "W", "B", "H", "A", "I", "U"};
    const bool female = m_random.chance(0.45);
    const QStringList& firstNames = female ? words::femaleFirstNames() : words::maleFirstNames();
    NamedPerson p;
    p.mniNo = QStringLiteral("M%1").arg(++m_last);
    p.lastName = m_random.pick(words::lastNames());
    // Double surnames give a large index more distinct names than the word list has.
    if (m_random.chance(0.1))
        p.lastName = (p.lastName + QLatin1Char('-') + m_random.pick(words::lastNames())).left(lastNameWidth);
    p.firstName = m_random.pick(firstNames).left(firstNameWidth);
    if (m_random.chance(0.7))
        p.middleName = m_random.pick(firstNames).left(firstNameWidth);
    if (!female && m_random.chance(0.08))
        p.title = QStringLiteral("JR");
    // Some are juveniles, so the name index shows its juvenile marking.
    p.birthDate = m_today.addDays(-m_random.between(12 * 365, 80 * 365));
    p.race = m_random.pick(races);
    p.sex = female ? QStringLiteral("F") : QStringLiteral("M");
    return p;
}

void NameIndexSeeder::add(qint64 count, QVector<NamedPerson>& added)
{
    static const QStringList quads{"", "N", "S", "E", "W", "NE", "SW"};
    const auto optional = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    for (qint64 i = 0; i < count; ++i) {
        NamedPerson p = nextPerson();
        m_persons.add({m_keys.next(), p.mniNo, p.lastName, p.firstName, optional(p.middleName),
                       optional(p.title), storedDateTime(p.birthDate, 0), p.race, p.sex});
        const int moves = m_random.between(1, 2);
        for (int m = 0; m < moves; ++m)
            m_addresses.add(
                {m_keys.next(), p.mniNo, storedDateTime(m_today.addDays(-m_random.between(30, 3000)), 0),
                 QString::number(m_random.between(100, 9999)), m_random.pick(quads),
                 m_random.pick(words::streets()) + QStringLiteral(" AVE"),
                 m_random.chance(0.2) ? QVariant(QStringLiteral("APT %1").arg(m_random.between(1, 40)))
                                      : QVariant(),
                 m_random.pick(words::cities()), QStringLiteral("NV"),
                 QStringLiteral("8%1").arg(m_random.digits(4))});
        added.push_back(std::move(p));
    }
    m_persons.flush();
    m_addresses.flush();
}

QVector<NamedPerson> addNameIndexPersons(WdSqlDatabase& db, qint64 count, SampleRandom& random,
                                         KeySequence& keys, const QDate& today)
{
    QVector<NamedPerson> added;
    added.reserve(count);
    NameIndexSeeder seeder(db, random, keys, today);
    seeder.add(count, added);
    return added;
}

} // namespace ek::tools
