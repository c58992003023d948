/*
 * Runs the change-password steps in a fixed order, and that order decides which warning the user
 * sees. When it is required, the old password is checked on the server first; the two new entries
 * are compared next, locally; only then is the new password stored, and the server may refuse it
 * with its own message.
 */
#include "access/PasswordChange.h"

#include "access/AccessModule.h"

namespace ek {

PasswordChange::PasswordChange(AccessModule& access, QString userName, bool requireOldPassword)
    : m_access(access), m_userName(std::move(userName)), m_requireOldPassword(requireOldPassword)
{
}

PasswordChange::Outcome PasswordChange::submit(const QString& oldPassword, const QString& newPassword,
                                               const QString& confirmation)
{
    if (m_requireOldPassword && !m_access.checkUserPassword(m_userName, oldPassword))
        return {Result::OldPasswordIncorrect, oldPasswordIncorrectMessage()};
    if (newPassword != confirmation)
        return {Result::Mismatch, mismatchMessage()};
    // updateUserPassword fills this with the refusal text, which becomes the warning returned for
    // Refused.
    QString message;
    if (!m_access.updateUserPassword(m_userName, newPassword, &message))
        return {Result::Refused, message};
    return {Result::Changed, {}};
}

} // namespace ek
