/*
 * Puts a hash in front of each of the base helper's two lookups: personnel numbers are keyed by
 * login, and levels by a composite key of all four arguments. A miss goes to UserAccessHelper and
 * its answer is stored, so repeat questions never reach the database.
 */
#include "access/UserAccessCachingHelper.h"

namespace ek {

QString UserAccessCachingHelper::levelKey(const QString& perNo, const QString& suite, const QString& module,
                                          const QString& section)
{
    // The separator keeps different splits of the same characters apart: suites "A" with module
    // "BC" and "AB" with module "C" give different keys.
    const QChar separator(28);
    return perNo + separator + suite + separator + module + separator + section;
}

QString UserAccessCachingHelper::accessLevelByPerNo(const QString& perNo, const QString& suite,
                                                    const QString& section, const QString& module)
{
    const QString key = levelKey(perNo, suite, module, section);
    const auto cached = m_perNoAccessLevelCache.constFind(key);
    if (cached != m_perNoAccessLevelCache.constEnd())
        return cached.value();
    // A level is stored even when it is "XX", so a missing right is also asked for only once.
    const QString level = UserAccessHelper::accessLevelByPerNo(perNo, suite, section, module);
    m_perNoAccessLevelCache.insert(key, level);
    return level;
}

QString UserAccessCachingHelper::loginPerNo(const QString& login)
{
    const auto cached = m_userNamePerNoCache.constFind(login);
    if (cached != m_userNamePerNoCache.constEnd())
        return cached.value();
    const QString perNo = UserAccessHelper::loginPerNo(login);
    // An empty answer is not stored, so the next question about that login queries the database
    // again.
    if (!perNo.isEmpty())
        m_userNamePerNoCache.insert(login, perNo);
    return perNo;
}

} // namespace ek
