/*
 * Stands in for the program's access dialogs in tests. The test queues expected login and
 * change-password steps, and each dialog the access code opens uses up the front step or fails the
 * test. Construction installs the object as the program's dialogs. Destruction removes it and
 * fails the test if any steps remain. Every dialog opened is appended to m_shown; a
 * change-password dialog is appended only once it closes, so the warnings it collected are
 * included.
 */
#include "tests/access/ScriptedAccessDialogs.h"

#include <gtest/gtest.h>

namespace ek::test {

ScriptedAccessDialogs::ScriptedAccessDialogs()
{
    // Installs this object as the dialogs the access code calls; the destructor clears it again.
    setAccessDialogs(this);
}

ScriptedAccessDialogs::~ScriptedAccessDialogs()
{
    // Cleared before the check so nothing reaches this object while it is being destroyed;
    // leftover steps mean the code under test opened fewer dialogs than were scripted.
    setAccessDialogs(nullptr);
    EXPECT_TRUE(m_script.empty()) << m_script.size() << " scripted dialog step(s) never came";
}

ScriptedAccessDialogs& ScriptedAccessDialogs::expectLogin(const QString& userName, const QString& password,
                                                          bool requestChange)
{
    Step step{ShownDialog::Kind::Login};
    step.entry = LoginEntry{userName, password, requestChange};
    m_script.push_back(step);
    return *this;
}

ScriptedAccessDialogs& ScriptedAccessDialogs::expectLoginCancelled()
{
    Step step{ShownDialog::Kind::Login};
    step.cancel = true;
    m_script.push_back(step);
    return *this;
}

ScriptedAccessDialogs& ScriptedAccessDialogs::expectNewPassword(const QString& newPassword,
                                                                const QString& confirmation,
                                                                const QString& oldPassword)
{
    Step step{ShownDialog::Kind::ChangePassword};
    step.newPassword = newPassword;
    // A null confirmation repeats the new password; pass a different string to script a mismatch.
    // An empty but non-null QString counts as given.
    step.confirmation = confirmation.isNull() ? newPassword : confirmation;
    step.oldPassword = oldPassword;
    m_script.push_back(step);
    return *this;
}

ScriptedAccessDialogs& ScriptedAccessDialogs::expectChangePasswordCancelled()
{
    Step step{ShownDialog::Kind::ChangePassword};
    step.cancel = true;
    m_script.push_back(step);
    return *this;
}

std::optional<LoginEntry> ScriptedAccessDialogs::login(const QString& title, bool allowChangePassword,
                                                       const WorkWhileWaiting& whileWaiting)
{
    // The waiting work runs before the dialog is recorded or the script is consulted, as if the
    // user typed only after it finished.
    for (const auto& step : whileWaiting)
        step();
    ShownDialog shown;
    shown.kind = ShownDialog::Kind::Login;
    shown.title = title;
    shown.allowChangePassword = allowChangePassword;
    // Recorded even when unexpected, so shown() lists everything the code tried to open.
    m_shown.push_back(shown);
    // A step of the wrong kind stays at the front, so the destructor reports it as well.
    if (m_script.empty() || m_script.front().kind != ShownDialog::Kind::Login) {
        ADD_FAILURE() << "unexpected login dialog: " << title.toStdString();
        return std::nullopt;
    }
    const Step step = m_script.front();
    m_script.pop_front();
    if (step.cancel)
        return std::nullopt;
    return step.entry;
}

bool ScriptedAccessDialogs::changePassword(PasswordChange& change, const QString& message)
{
    ShownDialog shown;
    shown.kind = ShownDialog::Kind::ChangePassword;
    shown.userName = change.userName();
    shown.requireOldPassword = change.requireOldPassword();
    shown.message = message;
    bool changed = false;
    // Acts like a dialog that stays open after a refusal. Each outcome other than Changed uses up
    // one step and adds its message to the warnings. The loop ends on success, a scripted cancel,
    // or a missing or wrong-kind step. Example: steps [mismatch, valid] give two submits, one
    // warning and a result of true.
    for (;;) {
        if (m_script.empty() || m_script.front().kind != ShownDialog::Kind::ChangePassword) {
            ADD_FAILURE() << "unexpected change-password dialog for " << change.userName().toStdString();
            break;
        }
        const Step step = m_script.front();
        m_script.pop_front();
        if (step.cancel)
            break;
        const PasswordChange::Outcome outcome =
            change.submit(step.oldPassword, step.newPassword, step.confirmation);
        if (outcome.result == PasswordChange::Result::Changed) {
            changed = true;
            break;
        }
        shown.warnings << outcome.message;
    }
    // Appended after the loop so the warnings are complete; the result is false on cancel or on an
    // unexpected dialog.
    m_shown.push_back(shown);
    return changed;
}

} // namespace ek::test
