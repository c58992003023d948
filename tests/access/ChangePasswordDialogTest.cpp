// The change-password window over a real user directory (SQLite), driven headless.
#include "access/ChangePasswordDialog.h"
#include "access/AccessDialogs.h"
#include "access/AccessModule.h"
#include "access/PasswordChange.h"
#include "access/WidgetAccessDialogs.h"
#include "db/Error.h"
#include "tests/access/AccessSuite.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// The warning expected when the new password and its confirmation differ, spelled with its
// embedded line break exactly as the prompt must show it.
const QString mismatch =
    QStringLiteral("The passwords you typed do not match. Type the same \r\npassword in both text boxes.");

// Each test gets its own SQLite user directory. The suite is declared first, so it is built before
// the access module and destroyed after it, and the directory exists for the module's whole life.
class ChangePasswordDialogTest : public ::testing::Test
{
  protected:
    // Builds the password change for CLERK and the dialog over it, then shows the dialog. It waits
    // until the window is exposed so that the focus and visibility checks that follow mean
    // something; a failed ASSERT here only leaves this helper.
    void open(bool requireOldPassword, const QString& message = {})
    {
        change = std::make_unique<PasswordChange>(access, QStringLiteral("CLERK"), requireOldPassword);
        // The dialog is given `*change`. `change` is declared before `dialog`, so the dialog is
        // destroyed first and never outlives the change it works on.
        dialog = std::make_unique<ChangePasswordDialog>(*change);
        dialog->setPasswordMessage(message);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void type(QLineEdit* edit, const QString& text)
    {
        // Clearing first keeps a retype after a failed attempt from adding to what the dialog left
        // in the field.
        edit->clear();
        // Real key events go through the field's own handling, as a user's typing would.
        QTest::keyClicks(edit, text);
    }
    void fill(const QString& oldPassword, const QString& newPassword, const QString& confirmation)
    {
        // When the dialog does not ask for the old password, the `oldPassword` argument is ignored
        // and that field is never touched.
        if (dialog->requireOldPassword())
            type(dialog->oldPasswordEdit(), oldPassword);
        type(dialog->newPasswordEdit(), newPassword);
        type(dialog->confirmNewPasswordEdit(), confirmation);
    }

    // CLERK starts with suitePassword().
    AccessSuite suite{Engine::SQLite};
    AccessModule access;
    std::unique_ptr<PasswordChange> change;
    std::unique_ptr<ChangePasswordDialog> dialog;
};

TEST_F(ChangePasswordDialogTest, ShowsTheUserAndAsksForTheOldPasswordFirst)
{
    open(true);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Change Password"));
    EXPECT_EQ(dialog->userNameEdit()->text(), QStringLiteral("CLERK"));
    EXPECT_TRUE(dialog->userNameEdit()->isReadOnly());
    // With no focus policy, the read-only name field is skipped by Tab and by clicks.
    EXPECT_EQ(dialog->userNameEdit()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(dialog->oldPasswordPanel()->isVisible());
    EXPECT_FALSE(dialog->messagePanel()->isVisible());
    EXPECT_TRUE(dialog->oldPasswordEdit()->hasFocus());
    for (QLineEdit* edit :
         {dialog->oldPasswordEdit(), dialog->newPasswordEdit(), dialog->confirmNewPasswordEdit()})
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
}

TEST_F(ChangePasswordDialogTest, WithoutTheOldPasswordItShowsTheMessageAndStartsAtTheNewPassword)
{
    // Without the old password, the message panel takes the place of the old-password panel.
    open(false, QStringLiteral("Your password has expired and must be changed."));
    EXPECT_FALSE(dialog->oldPasswordPanel()->isVisible());
    EXPECT_TRUE(dialog->messagePanel()->isVisible());
    EXPECT_EQ(dialog->messageLabel()->text(),
              QStringLiteral("Your password has expired and must be changed."));
    EXPECT_TRUE(dialog->newPasswordEdit()->hasFocus());
}

TEST_F(ChangePasswordDialogTest, AWrongOldPasswordEmptiesEveryFieldAndKeepsTheDialogOpen)
{
    ScriptedPrompter prompter;
    // The prompter fails the test unless this warning is the one shown.
    prompter.expectWarning(QStringLiteral("The old password is incorrect."));
    open(true);
    fill(QStringLiteral("wrong0000"), QStringLiteral("newpass99"), QStringLiteral("newpass99"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    // A refused change keeps the dialog open for another try.
    EXPECT_TRUE(dialog->isVisible());
    for (QLineEdit* edit :
         {dialog->oldPasswordEdit(), dialog->newPasswordEdit(), dialog->confirmNewPasswordEdit()})
        EXPECT_TRUE(edit->text().isEmpty());
    // After the wrong old password every field is empty, so typing starts again at the old
    // password.
    EXPECT_TRUE(dialog->oldPasswordEdit()->hasFocus());
    // The stored password is still the original one.
    EXPECT_TRUE(access.checkUserPassword(QStringLiteral("CLERK"), suitePassword()));
}

TEST_F(ChangePasswordDialogTest, MismatchedPasswordsEmptyBothAndLeaveTheOldOne)
{
    ScriptedPrompter prompter;
    prompter.expectWarning(mismatch);
    open(true);
    fill(suitePassword(), QStringLiteral("newpass99"), QStringLiteral("newpass98"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    // A mismatch is not the old password's fault, so that field keeps its text and the user
    // retypes only the new pair.
    EXPECT_EQ(dialog->oldPasswordEdit()->text(), suitePassword());
    EXPECT_TRUE(dialog->newPasswordEdit()->text().isEmpty());
    EXPECT_TRUE(dialog->confirmNewPasswordEdit()->text().isEmpty());
    EXPECT_TRUE(dialog->newPasswordEdit()->hasFocus());
}

TEST_F(ChangePasswordDialogTest, AWeakPasswordShowsTheServersReason)
{
    ScriptedPrompter prompter;
    // "abc1" has four characters, under the eight this message asks for. The text comes from the
    // strength check, not from the dialog.
    prompter.expectWarning(QStringLiteral("The password must be at least 8 characters long."));
    open(false);
    fill({}, QStringLiteral("abc1"), QStringLiteral("abc1"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->newPasswordEdit()->text().isEmpty());
}

TEST_F(ChangePasswordDialogTest, EnterWalksThroughTheFieldsAndStoresTheNewPasswordInUpperCase)
{
    ScriptedPrompter prompter;
    open(true);
    // The old password is typed in lower case, yet it matches the stored "PASSW0RD1". The
    // lower-case "fresh2024" below is likewise stored as "FRESH2024".
    QTest::keyClicks(dialog->oldPasswordEdit(), suitePassword().toLower());
    // In each field Enter moves on to the next one; in the confirmation field it accepts the
    // dialog.
    QTest::keyClick(dialog->oldPasswordEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog->newPasswordEdit()->hasFocus());
    QTest::keyClicks(dialog->newPasswordEdit(), QStringLiteral("fresh2024"));
    QTest::keyClick(dialog->newPasswordEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog->confirmNewPasswordEdit()->hasFocus());
    QTest::keyClicks(dialog->confirmNewPasswordEdit(), QStringLiteral("fresh2024"));
    QTest::keyClick(dialog->confirmNewPasswordEdit(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(access.checkUserPassword(QStringLiteral("CLERK"), QStringLiteral("FRESH2024")));
}

TEST_F(ChangePasswordDialogTest, WithoutTheOldPasswordItIsNeverCalledIncorrect)
{
    ScriptedPrompter prompter;
    open(false);
    // Because the dialog was opened without the old password, fill() skips that field and
    // "anything" is never typed.
    fill(QStringLiteral("anything"), QStringLiteral("fresh2024"), QStringLiteral("fresh2024"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // No prompt at all is shown, not even the incorrect-old-password warning.
    EXPECT_TRUE(prompter.prompts().empty());
}

TEST_F(ChangePasswordDialogTest, TheRoutineRefusesAnUnknownUserBeforeAnyWindowShows)
{
    // Here the routine works on the test's own module and on real windows. Both globals are reset
    // before the final check so that later tests start without them.
    AccessModule::setProgramInstance(&access);
    WidgetAccessDialogs windows;
    setAccessDialogs(&windows);
    bool windowShown = false;
    // A zero-delay timer fires at the next turn of an event loop. A modal window would run such a
    // loop, so this closes any window that opened and records that it did.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            windowShown = true;
            modal->close();
        }
    });
    try {
        // The name is looked up in upper case, as the message shows: "nobody" becomes "NOBODY".
        showChangePasswordDialog(QStringLiteral("nobody"), true, {});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("User 'NOBODY' does not exist."));
    }
    // The error is thrown before any event loop runs, so the timer only gets its turn here.
    QTest::qWait(10);
    setAccessDialogs(nullptr);
    AccessModule::setProgramInstance(nullptr);
    EXPECT_FALSE(windowShown);
}

TEST_F(ChangePasswordDialogTest, TheRoutineRunsTheDialogForAnExistingUser)
{
    WidgetAccessDialogs windows;
    setAccessDialogs(&windows);
    // This runs inside the dialog's modal loop. Clicking OK accepts the dialog, ends the loop, and
    // lets the routine return true. A failed ASSERT only leaves the lambda.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<ChangePasswordDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->userName(), QStringLiteral("EVIDTECH"));
        EXPECT_FALSE(d->oldPasswordPanel()->isVisible());
        EXPECT_EQ(d->messageLabel()->text(), QStringLiteral("Why not."));
        QTest::keyClicks(d->newPasswordEdit(), QStringLiteral("fresh2024"));
        QTest::keyClicks(d->confirmNewPasswordEdit(), QStringLiteral("fresh2024"));
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    // Without a program module the routine makes one of its own for the call.
    ASSERT_EQ(AccessModule::programInstance(), nullptr);
    EXPECT_TRUE(showChangePasswordDialog(QStringLiteral("evidtech"), false, QStringLiteral("Why not.")));
    setAccessDialogs(nullptr);
    // The typed "fresh2024" is stored upper-cased.
    EXPECT_TRUE(access.checkUserPassword(QStringLiteral("EVIDTECH"), QStringLiteral("FRESH2024")));
}

} // namespace
