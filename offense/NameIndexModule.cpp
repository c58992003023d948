/*
 * Owns the person-index connection and two read-only statements: m_tblMni reads one person by an
 * exact number, and m_qrySearch returns a page of at most searchPageSize people. search builds its
 * WHERE text only from fixed conditions passed through the Conditions macro and binds every typed
 * value as a parameter; searchExact swaps in an equality on the number. person and searchPerson
 * copy the current row of either statement into a NameIndexPerson. A single module can be
 * registered as the program's instance, and its destructor clears that registration.
 */
#include "offense/NameIndexModule.h"

#include "db/RoutineSettings.h"
#include "db/ServerRoutines.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "search/FilterSql.h"

#include <QDateTime>

namespace ek {

namespace {

// Set only through setProgramInstance and cleared when that module is destroyed, so it never
// points at a deleted module.
NameIndexModule* programModule = nullptr;

const QString mniNoParam = QStringLiteral("MniNo");
const QString conditionsMacro = QStringLiteral("Conditions");
const QString juvenileRule = QStringLiteral("General");

// Wildcards in the typed text are escaped before '%' is added: "O_B" matches names that start with
// the literal "O_B", not any character in the middle.
QString likePrefix(const QString& typed)
{
    bool escaped = false;
    return filtersql::escapeLike(typed, &escaped) + QLatin1Char('%');
}

// The escape character goes into every pattern condition, so that the statement's text never
// depends on what was typed.
QString likeCondition(const QString& column, const QString& param)
{
    return column + QStringLiteral(" LIKE :") + param + filtersql::escapeClause(true);
}

void checkText(const QString& title, const QString& text)
{
    filtersql::checkTypedText(title, text);
}

} // namespace

// With a configuration object the connection string is empty, because createConnection uses the
// configuration instead.
NameIndexModule::NameIndexModule(std::unique_ptr<WdCustomConfigInfo> config, QObject* parent)
    : QObject(parent), m_config(std::move(config))
{
    createConnection({});
    createStatements();
}

NameIndexModule::NameIndexModule(const QString& connectionString, QObject* parent) : QObject(parent)
{
    createConnection(connectionString);
    createStatements();
}

// The connection is a QObject child created before the statements, so it would be deleted before
// them; deleting the statements here first makes sure they go while their connection still exists.
NameIndexModule::~NameIndexModule()
{
    if (programModule == this)
        programModule = nullptr;
    // Statements before the connection they run on.
    delete m_qrySearch;
    delete m_tblMni;
}

NameIndexModule* NameIndexModule::programInstance()
{
    return programModule;
}

void NameIndexModule::setProgramInstance(NameIndexModule* module)
{
    programModule = module;
}

void NameIndexModule::createConnection(const QString& connectionString)
{
    // The connection is only set up here; opening a statement is what needs it open.
    m_dbMni = new WdSqlDatabase(this);
    m_dbMni->setObjectName(QStringLiteral("dbMNI"));
    m_dbMni->setProgramName(QStringLiteral("MNI"));
    m_dbMni->setLoginPrompt(false);
    if (m_config)
        m_dbMni->setWdConfigInfo(m_config.get());
    else
        m_dbMni->setConnectionString(connectionString);
}

void NameIndexModule::createStatements()
{
    // The number is compared whole: a pattern would let "%" or "_" in a number pick someone else.
    m_tblMni = new WdMSQuery(m_dbMni,
                             {QStringLiteral("SELECT"),
                              QStringLiteral("  ECSOID, LNAME, FNAME, MNAME, TITLE, DOB, RACE, SEX"),
                              QStringLiteral("FROM"),
                              QStringLiteral("  MNI (READUNCOMMITTED)"),
                              QStringLiteral("WHERE"),
                              QStringLiteral("  ECSOID = :MniNo")},
                             this);
    m_tblMni->setObjectName(QStringLiteral("tblMNI"));
    m_tblMni->setReadOnly(true);
    m_tblMni->setRecordLocksMake(false);
    // The calculated fields are recomputed for each row by onCalcFields; Name holds up to 50
    // characters.
    m_tblMni->addCalculatedField(QStringLiteral("Name"), QMetaType::QString, 50);
    m_tblMni->addCalculatedField(QStringLiteral("CalcAge"), QMetaType::Int);
    m_tblMni->addCalculatedField(QStringLiteral("Juv"), QMetaType::Bool);
    m_tblMni->onCalcFields = [this](DataSet& d) {
        d.setValue(QStringLiteral("Name"), fullName(d.text(QStringLiteral("LNAME")), d.text(QStringLiteral("TITLE")),
                                                    d.text(QStringLiteral("FNAME")), d.text(QStringLiteral("MNAME"))));
        // A null DOB becomes an invalid date, which makes ageOn return -1 and turns Juv false
        // without calling the juvenile routine.
        const QDate born = d.isNull(QStringLiteral("DOB")) ? QDate() : d.dateTime(QStringLiteral("DOB")).date();
        const int age = ageOn(born, routines::routineSettings().clock().date());
        // An unknown age is stored as a typed null Int rather than -1.
        d.setValue(QStringLiteral("CalcAge"), age < 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(age));
        // The juvenile test is the suite's own routine, with today for both of its reference dates.
        d.setValue(QStringLiteral("Juv"),
                   born.isValid() && routines::isJuvenile2(*m_dbMni, born, QVariant(), QVariant(), juvenileRule));
    };
    // Until openPerson runs, the parameter holds an empty string.
    m_tblMni->paramByName(mniNoParam).value = QString();

    m_qrySearch = new WdMSQuery(m_dbMni,
                                {QStringLiteral("SELECT TOP 200"),
                                 QStringLiteral("  ECSOID, LNAME, FNAME, MNAME, TITLE, DOB, RACE, SEX"),
                                 QStringLiteral("FROM MNI (READUNCOMMITTED)"),
                                 QStringLiteral("WHERE 1 = 1"),
                                 QStringLiteral("&Conditions"),
                                 QStringLiteral("ORDER BY LNAME, FNAME, MNAME, ECSOID")},
                                this);
    static_assert(searchPageSize == 200, "the statement's TOP is the page size");
    m_qrySearch->setObjectName(QStringLiteral("qryMNISearch"));
    m_qrySearch->setReadOnly(true);
    m_qrySearch->setRecordLocksMake(false);
    m_qrySearch->setMacro(conditionsMacro, QString());
}

// Closed before the parameter changes so that open runs the statement again; true when a row was
// found for the trimmed number.
bool NameIndexModule::openPerson(const QString& mniNo)
{
    m_tblMni->close();
    m_tblMni->paramByName(mniNoParam).value = mniNo.trimmed();
    m_tblMni->open();
    return !m_tblMni->isEmpty();
}

namespace {

NameIndexPerson personOf(const WdMSQuery& q)
{
    if (!q.isActive() || q.currentRow() < 0)
        return {};
    // The fields are copied in NameIndexPerson's order: number, last, first and middle name,
    // title, birth date, race and sex.
    return {q.text(QStringLiteral("ECSOID")),
            q.text(QStringLiteral("LNAME")),
            q.text(QStringLiteral("FNAME")),
            q.text(QStringLiteral("MNAME")),
            q.text(QStringLiteral("TITLE")),
            q.isNull(QStringLiteral("DOB")) ? QDate() : q.dateTime(QStringLiteral("DOB")).date(),
            q.text(QStringLiteral("RACE")),
            q.text(QStringLiteral("SEX"))};
}

} // namespace

NameIndexPerson NameIndexModule::person() const
{
    return personOf(*m_tblMni);
}

NameIndexPerson NameIndexModule::searchPerson() const
{
    return personOf(*m_qrySearch);
}

void NameIndexModule::search(const NameIndexSearch& criteria)
{
    // Trimmed before both the check and the pattern, so an all-blank field adds no condition.
    const QString lastName = criteria.lastName.trimmed();
    const QString firstName = criteria.firstName.trimmed();
    const QString mniNo = criteria.mniNo.trimmed();
    // A refused search shows no rows rather than those of the search before it.
    m_qrySearch->close();
    checkText(QStringLiteral("Last Name"), lastName);
    checkText(QStringLiteral("First Name"), firstName);
    checkText(QStringLiteral("MNI Number"), mniNo);

    // Only fixed conditions go into the text; each takes its value as a parameter.
    QStringList conditions;
    QList<std::pair<QString, QVariant>> values;
    if (!lastName.isEmpty()) {
        // Every pattern is a prefix: last name "Sm" is bound as "Sm%" and matches names that begin
        // with "Sm".
        conditions << QStringLiteral("AND ") + likeCondition(QStringLiteral("LNAME"), QStringLiteral("LastName"));
        values.append({QStringLiteral("LastName"), likePrefix(lastName)});
    }
    if (!firstName.isEmpty()) {
        conditions << QStringLiteral("AND ") + likeCondition(QStringLiteral("FNAME"), QStringLiteral("FirstName"));
        values.append({QStringLiteral("FirstName"), likePrefix(firstName)});
    }
    if (!mniNo.isEmpty()) {
        // The number is a prefix here as well, unlike openPerson and searchExact, which compare it
        // whole.
        conditions << QStringLiteral("AND ") + likeCondition(QStringLiteral("ECSOID"), QStringLiteral("MniNo"));
        values.append({QStringLiteral("MniNo"), likePrefix(mniNo)});
    }
    // For a day D the bounds are D at 00:00 inclusive and D+1 at 00:00 exclusive.
    if (criteria.birthDate.isValid()) {
        // A range, so that a time stored with the date still matches the day.
        conditions << QStringLiteral("AND DOB >= :BornFrom AND DOB < :BornTo");
        values.append({QStringLiteral("BornFrom"), QDateTime(criteria.birthDate, QTime(0, 0))});
        values.append({QStringLiteral("BornTo"), QDateTime(criteria.birthDate.addDays(1), QTime(0, 0))});
    }
    // With no criteria the macro is empty and the search returns the first page of everyone, in
    // name order.
    m_qrySearch->setMacro(conditionsMacro, conditions.join(QLatin1Char('\n')));
    // The values are bound after the macro, since these parameter names appear only in its text.
    for (const auto& [name, value] : values)
        m_qrySearch->paramByName(name).value = value;
    m_qrySearch->open();
}

void NameIndexModule::searchExact(const QString& mniNo)
{
    m_qrySearch->close();
    // Uses the same MniNo name as the prefix search, but compares for equality.
    m_qrySearch->setMacro(conditionsMacro, QStringLiteral("AND ECSOID = :MniNo"));
    m_qrySearch->paramByName(QStringLiteral("MniNo")).value = mniNo.trimmed();
    m_qrySearch->open();
}

bool NameIndexModule::searchWasCut() const
{
    // A full page shows true: TOP 200 cannot tell a page that holds every match from one that left
    // further rows out.
    return m_qrySearch->isActive() && m_qrySearch->recordCount() >= searchPageSize;
}

QString NameIndexModule::fullName(const QString& lastName, const QString& title, const QString& firstName,
                                  const QString& middleName)
{
    // The parts are joined as last, space, title, comma, first, space, middle; an empty title
    // still leaves the space before the comma.
    return lastName + QLatin1Char(' ') + title + QStringLiteral(", ") + firstName + QLatin1Char(' ') + middleName;
}

int NameIndexModule::ageOn(const QDate& birthDate, const QDate& today)
{
    if (!birthDate.isValid())
        return -1;
    // A birth date in the future counts as age 0, not as a negative age.
    if (today < birthDate)
        return 0;
    int years = today.year() - birthDate.year();
    // Month times 100 plus day orders dates within a year: born in month 3 on day 15 and asked in
    // month 3 on day 14, 314 < 315, so the year difference drops by one.
    if (today.month() * 100 + today.day() < birthDate.month() * 100 + birthDate.day())
        --years;
    return years;
}

} // namespace ek
