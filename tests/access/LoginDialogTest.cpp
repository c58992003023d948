// The login window, driven headless with real key presses and clicks.
#include "access/LoginDialog.h"
#include "access/WidgetAccessDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace ek;

namespace {

// Runs `act` on the login dialog once it is open and modal.
void whenLoginDialogOpens(std::function<void(LoginDialog&)> act)
{
    // A zero-delay timer fires at the first turn of an event loop. While the login dialog runs
    // modally, that turn happens inside its loop, so the active modal widget is the dialog.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<LoginDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // With no modal login dialog open, the failure is recorded and `act` is skipped rather
            // than run on nothing.
            ADD_FAILURE() << "no login dialog is open";
            return;
        }
        act(*dialog);
    });
}

// The dialog is shown without a modal loop, and the test waits until it is exposed so that focus
// and visibility hold when checked.
class LoginDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    LoginDialog dialog;
};

TEST_F(LoginDialogTest, OpensWithItsCaptionsAndWithoutACloseButton)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Norvale Login"));
    EXPECT_EQ(dialog.loginButton()->text(), QStringLiteral("&Login"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.requestChangePasswordBox()->text(), QStringLiteral("&Change password after login"));
    // The title bar offers no close button.
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(dialog.userNameEdit()->hasFocus());
    EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.passwordEdit()->maxLength(), 15);
    // The panel appears only after setAllowChangePassword(true), as the Enter-on-the-check-box
    // test shows.
    EXPECT_FALSE(dialog.requestChangePasswordPanel()->isVisible()) << "offered only when allowed";
}

TEST_F(LoginDialogTest, TypedLettersBecomeUpperCase)
{
    // Lower-case key presses come back upper-cased from both fields.
    QTest::keyClicks(dialog.userNameEdit(), QStringLiteral("clerk"));
    QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("secret12"));
    EXPECT_EQ(dialog.userName(), QStringLiteral("CLERK"));
    EXPECT_EQ(dialog.password(), QStringLiteral("SECRET12"));
}

TEST_F(LoginDialogTest, LoginIsOfferedOnlyWithNameAndPassword)
{
    EXPECT_FALSE(dialog.loginButton()->isEnabled());
    QTest::keyClicks(dialog.userNameEdit(), QStringLiteral("clerk"));
    EXPECT_FALSE(dialog.loginButton()->isEnabled());
    // Enter in an empty password field neither logs in nor closes the dialog.
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter without a password does nothing";
    QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("x"));
    EXPECT_TRUE(dialog.loginButton()->isEnabled());
    // A name of spaces counts as no name, so Login is disabled again.
    dialog.userNameEdit()->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.loginButton()->isEnabled());
}

TEST_F(LoginDialogTest, EnterInTheNameMovesToThePasswordAndEnterThereLogsIn)
{
    QTest::keyClicks(dialog.userNameEdit(), QStringLiteral("admin"));
    QTest::keyClick(dialog.userNameEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.passwordEdit()->hasFocus());
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("passw0rd1"));
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.loginAccepted());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, EnterOnTheCheckBoxLogsIn)
{
    dialog.setAllowChangePassword(true);
    EXPECT_TRUE(dialog.requestChangePasswordPanel()->isVisible());
    dialog.userNameEdit()->setText(QStringLiteral("ADMIN"));
    dialog.passwordEdit()->setText(QStringLiteral("PASSW0RD1"));
    dialog.requestChangePasswordBox()->setChecked(true);
    // This is the keypad Enter on the check box, not Return in a field. It still logs in, and the
    // ticked box carries through.
    QTest::keyClick(dialog.requestChangePasswordBox(), Qt::Key_Enter);
    EXPECT_TRUE(dialog.loginAccepted());
    EXPECT_TRUE(dialog.requestChangePassword());
}

TEST_F(LoginDialogTest, EscapeInThePasswordCancelsDirectly)
{
    QSignalSpy cancelClicked(dialog.cancelButton(), &QPushButton::clicked);
    dialog.userNameEdit()->setText(QStringLiteral("ADMIN"));
    dialog.passwordEdit()->setText(QStringLiteral("PASSW0RD1"));
    // Escape in the password field closes the dialog without clicking Cancel, so the spy stays at
    // zero.
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.loginAccepted());
    EXPECT_EQ(cancelClicked.count(), 0);
}

TEST_F(LoginDialogTest, EscapeInTheNameCancelsThroughTheCancelButton)
{
    QSignalSpy cancelClicked(dialog.cancelButton(), &QPushButton::clicked);
    // Escape in the name field closes the dialog through a Cancel click, so the spy counts one.
    QTest::keyClick(dialog.userNameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.loginAccepted());
    EXPECT_EQ(cancelClicked.count(), 1);
}

TEST(LoginDialogRoutineTest, GivesBackWhatWasTypedUnderTheGivenTitle)
{
    WidgetAccessDialogs dialogs;
    QString title;
    whenLoginDialogOpens([&](LoginDialog& d) {
        title = d.windowTitle();
        EXPECT_TRUE(d.requestChangePasswordPanel()->isVisible());
        QTest::keyClicks(d.userNameEdit(), QStringLiteral("officer"));
        QTest::keyClicks(d.passwordEdit(), QStringLiteral("pass word1"));
        d.requestChangePasswordBox()->setChecked(true);
        QTest::mouseClick(d.loginButton(), Qt::LeftButton);
    });
    // The caption is appended to the window title, and `true` shows the change-password panel.
    const std::optional<LoginEntry> entry = dialogs.login(QStringLiteral("Exhibit Keeper"), true, {});
    EXPECT_EQ(title, QStringLiteral("Norvale Login: Exhibit Keeper"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->userName, QStringLiteral("OFFICER"));
    // The password keeps its inner space and comes back upper-cased.
    EXPECT_EQ(entry->password, QStringLiteral("PASS WORD1")) << "exactly as it stands in the field";
    EXPECT_TRUE(entry->requestChangePassword);
}

TEST(LoginDialogRoutineTest, CancelGivesNothingBack)
{
    WidgetAccessDialogs dialogs;
    whenLoginDialogOpens([](LoginDialog& d) {
        d.userNameEdit()->setText(QStringLiteral("ADMIN"));
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
    });
    // Cancel gives back nothing, even with a name already typed.
    EXPECT_FALSE(dialogs.login(QStringLiteral("Exhibit Keeper"), false, {}).has_value());
}

// The program's work while the user types starts once the dialog is on screen, goes a step per turn
// of the dialog's message loop, and stops when the dialog closes.
TEST(LoginDialogRoutineTest, WorkWhileWaitingRunsWhileTheDialogIsShown)
{
    WidgetAccessDialogs dialogs;
    std::vector<int> ran;
    bool shownAtFirstStep = false;
    const auto dialog = [] { return qobject_cast<LoginDialog*>(QApplication::activeModalWidget()); };
    // The second step cancels, so the third never gets a turn.
    const WorkWhileWaiting steps{[&] {
                                     shownAtFirstStep = dialog() && dialog()->isVisible();
                                     ran.push_back(1);
                                 },
                                 [&] {
                                     ran.push_back(2);
                                     dialog()->reject(); // the user cancels meanwhile
                                 },
                                 [&] { ran.push_back(3); }};
    // Should the steps never run, the dialog still closes.
    QTimer::singleShot(5000, [&] {
        // Rejects the dialog only if it is still open when this fallback fires.
        if (dialog())
            dialog()->reject();
    });
    EXPECT_FALSE(dialogs.login(QStringLiteral("Exhibit Keeper"), false, steps).has_value());
    // Lets any step still queued run, so the check that step 3 never ran means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownAtFirstStep);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(LoginDialogRoutineTest, TheMainWindowTakesNoInputWhileTheDialogIsOpen)
{
    QMainWindow mainWindow;
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    WidgetAccessDialogs dialogs;
    bool enabledMeanwhile = true;
    whenLoginDialogOpens([&](LoginDialog& d) {
        // The main window is disabled while the dialog is open and enabled again once the dialog
        // closes.
        enabledMeanwhile = mainWindow.isEnabled();
        d.reject();
    });
    dialogs.login(QStringLiteral("Exhibit Keeper"), false, {});
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_TRUE(mainWindow.isEnabled());
}

} // namespace
