#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace ek {

class WdCustomConfigInfo;
class WdMSQuery;
class WdSqlDatabase;

// What the user typed into the person search: prefixes of the last name, the first name and the MNI
// number, and an exact date of birth (null when none). Empty values do not narrow the search.
struct NameIndexSearch
{
    QString lastName;
    QString firstName;
    QString mniNo;
    QDate birthDate;
};

// One person of the master name index as the evidence windows need it.
struct NameIndexPerson
{
    QString mniNo;
    QString lastName;
    QString firstName;
    QString middleName;
    QString title;
    QDate birthDate;
    QString race;
    QString sex;
};

// The name-index data module (dtmMNI): the connection to the master name index, the person read by
// MNI number (tblMNI) and the person search the user picks from (qryMNISearch). Typed text only ever
// reaches the statements as bound values; the user's own "%" and "_" match themselves.
class NameIndexModule : public QObject
{
    Q_OBJECT
public:
    // Rows the search shows at most: the user narrows the search rather than scrolls through the index.
    static constexpr int searchPageSize = 200;

    // The connection resolved by its program name "MNI" through the configuration component.
    explicit NameIndexModule(std::unique_ptr<WdCustomConfigInfo> config, QObject* parent = nullptr);
    // The connection given by its connection string.
    explicit NameIndexModule(const QString& connectionString, QObject* parent = nullptr);
    ~NameIndexModule() override;

    // The program's module (dtmMNI), set by start-up; null while the program has none.
    static NameIndexModule* programInstance();
    static void setProgramInstance(NameIndexModule* module);

    WdSqlDatabase& dbMNI() const { return *m_dbMni; }
    // The person of the parameter MniNo, compared whole. Calculated: Name ("LAST TITLE, FIRST MIDDLE",
    // the blank after the last name kept without a title), CalcAge (whole years to today, null
    // without a birth date) and Juv (under the general age of majority today).
    WdMSQuery& tblMNI() const { return *m_tblMni; }
    // The person search; open it through search().
    WdMSQuery& qryMNISearch() const { return *m_qrySearch; }

    // Re-opens tblMNI on the person; false when the index has no such person. Raises DbError.
    bool openPerson(const QString& mniNo);
    // The current row of tblMNI; empty values when there is none.
    NameIndexPerson person() const;

    // Runs the person search: the first searchPageSize rows by last name, first name. Text that no
    // search can use (control characters, overlong text) is refused with FilterInputError and leaves
    // the search closed; database failures raise DbError.
    void search(const NameIndexSearch& criteria);
    // Shows exactly the person of the number in the search (no rows when there is none).
    void searchExact(const QString& mniNo);
    // The person on the search's current row; empty values when there is none.
    NameIndexPerson searchPerson() const;
    // Whether the last search stopped at searchPageSize rows.
    bool searchWasCut() const;

    // "LAST TITLE, FIRST MIDDLE" as the index shows names.
    static QString fullName(const QString& lastName, const QString& title, const QString& firstName,
                            const QString& middleName);
    // Whole years from the birth date to `today`; -1 for no birth date.
    static int ageOn(const QDate& birthDate, const QDate& today);

private:
    void createConnection(const QString& connectionString);
    void createStatements();

    std::unique_ptr<WdCustomConfigInfo> m_config;
    WdSqlDatabase* m_dbMni = nullptr;
    WdMSQuery* m_tblMni = nullptr;
    WdMSQuery* m_qrySearch = nullptr;
};

} // namespace ek
