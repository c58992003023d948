#pragma once

#include <QString>

namespace ek {

class WdSqlDatabase;

// Answers the two questions every access level rests on, straight from the database: the personnel
// number of a login and a person's level for one suite, module and section.
class UserAccessHelper
{
  public:
    UserAccessHelper(WdSqlDatabase& empMastConnection, WdSqlDatabase& userAccessConnection);
    virtual ~UserAccessHelper() = default;
    UserAccessHelper(const UserAccessHelper&) = delete;
    UserAccessHelper& operator=(const UserAccessHelper&) = delete;

    // Arguments trimmed and upper-cased by the caller. The stored level trimmed and upper-cased;
    // "XX" when nothing is stored and for an empty personnel number.
    virtual QString accessLevelByPerNo(const QString& perNo, const QString& suite, const QString& section,
                                       const QString& module);
    // The login's personnel number trimmed and upper-cased; empty for an empty login or no user row.
    virtual QString loginPerNo(const QString& login);

  protected:
    WdSqlDatabase& m_empMastConnection;
    WdSqlDatabase& m_userAccessConnection;
};

} // namespace ek
