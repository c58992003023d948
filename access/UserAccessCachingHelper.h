#pragma once

#include "access/UserAccessHelper.h"

#include <QHash>

namespace ek {

// Remembers every answer for the rest of the run: rights change at the next start, and the
// program asks the same few questions all the time.
class UserAccessCachingHelper : public UserAccessHelper
{
  public:
    using UserAccessHelper::UserAccessHelper;

    // Every answer is kept, "XX" included.
    QString accessLevelByPerNo(const QString& perNo, const QString& suite, const QString& section,
                               const QString& module) override;
    // Only found personnel numbers are kept: a user added during the run is found at the next question.
    QString loginPerNo(const QString& login) override;

    // The key of a level: personnel number, suite, module and section joined by the file-separator
    // control character, which no code contains.
    static QString levelKey(const QString& perNo, const QString& suite, const QString& module,
                            const QString& section);

  private:
    QHash<QString, QString> m_userNamePerNoCache;
    QHash<QString, QString> m_perNoAccessLevelCache;
};

} // namespace ek
