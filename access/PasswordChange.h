#pragma once

#include <QString>

namespace ek {

class AccessModule;

// What the change-password dialog does when the user presses OK, apart from the window: checks the
// old password when it is asked for, compares the new password with its confirmation and stores it.
class PasswordChange
{
  public:
    enum class Result
    {
        Changed,
        OldPasswordIncorrect,
        Mismatch,
        Refused
    };

    struct Outcome
    {
        Result result = Result::Changed;
        // The warning to show for every result but Changed.
        QString message;
    };

    PasswordChange(AccessModule& access, QString userName, bool requireOldPassword);

    const QString& userName() const { return m_userName; }
    bool requireOldPassword() const { return m_requireOldPassword; }

    // Server errors while checking or storing raise DbError.
    Outcome submit(const QString& oldPassword, const QString& newPassword, const QString& confirmation);

    static QString oldPasswordIncorrectMessage() { return QStringLiteral("The old password is incorrect."); }
    static QString mismatchMessage()
    {
        return QStringLiteral(
            "The passwords you typed do not match. Type the same \r\npassword in both text boxes.");
    }

  private:
    AccessModule& m_access;
    QString m_userName;
    bool m_requireOldPassword;
};

} // namespace ek
