#pragma once

#include "access/AccessDialogs.h"
#include "access/PasswordChange.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace ek::test {

// A dialog as the access module opened it.
struct ShownDialog
{
    enum class Kind
    {
        Login,
        ChangePassword
    } kind = Kind::Login;
    QString title; // login: the title text given
    bool allowChangePassword = false;
    QString userName; // change password
    bool requireOldPassword = false;
    QString message;
    QStringList warnings; // what the change-password dialog would have shown before it closed
};

// Answers the login and change-password dialogs from a script given in advance, and records every
// dialog. While it lives it is the program's access dialogs. A dialog the script does not expect
// next fails the test and is cancelled; an expected one that never came fails the test too.
class ScriptedAccessDialogs final : public AccessDialogs
{
  public:
    ScriptedAccessDialogs();
    ~ScriptedAccessDialogs() override;
    ScriptedAccessDialogs(const ScriptedAccessDialogs&) = delete;
    ScriptedAccessDialogs& operator=(const ScriptedAccessDialogs&) = delete;

    // The user types these and presses Login.
    ScriptedAccessDialogs& expectLogin(const QString& userName, const QString& password,
                                       bool requestChange = false);
    ScriptedAccessDialogs& expectLoginCancelled();
    // The user types these into the change-password dialog and presses OK; a refusal keeps the
    // dialog open for the next scripted try.
    ScriptedAccessDialogs& expectNewPassword(const QString& newPassword, const QString& confirmation = {},
                                             const QString& oldPassword = {});
    ScriptedAccessDialogs& expectChangePasswordCancelled();

    const std::vector<ShownDialog>& shown() const { return m_shown; }
    bool scriptDone() const { return m_script.empty(); }

    // The steps to do while the dialog waits all run before the scripted answer: the user takes
    // seconds to type.
    std::optional<LoginEntry> login(const QString& title, bool allowChangePassword,
                                    const WorkWhileWaiting& whileWaiting) override;
    bool changePassword(PasswordChange& change, const QString& message) override;

  private:
    struct Step
    {
        ShownDialog::Kind kind;
        bool cancel = false;
        LoginEntry entry;
        QString oldPassword;
        QString newPassword;
        QString confirmation;
    };

    std::deque<Step> m_script;
    std::vector<ShownDialog> m_shown;
};

} // namespace ek::test
