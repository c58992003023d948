#pragma once

#include "ui/StartupForm.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ek {

// The login window (frmLoginDialog): user name, password and, when offered, a request to change the
// password after the login. Both fields turn letters into upper case; the password shows bullets.
// Login is offered only when both are filled in. Shown before the main window exists, so it is a
// start-up window with a task-bar entry of its own; while it is open the main window takes no input.
class LoginDialog : public StartupForm<QDialog>
{
    Q_OBJECT
  public:
    static constexpr int passwordLength = 15; // what the login routine takes

    LoginDialog();

    bool allowChangePassword() const { return m_allowChangePassword; }
    void setAllowChangePassword(bool allow);
    bool requestChangePassword() const;
    // True once the Login button was used.
    bool loginAccepted() const { return m_accepted; }

    QString userName() const;
    QString password() const;

    QLineEdit* userNameEdit() const { return m_edtUserName; }
    QLineEdit* passwordEdit() const { return m_edtPassword; }
    QCheckBox* requestChangePasswordBox() const { return m_ckRequestChangePassword; }
    QWidget* requestChangePasswordPanel() const { return m_pnlRequestChangePassword; }
    QPushButton* loginButton() const { return m_btnLogin; }
    QPushButton* cancelButton() const { return m_btnCancel; }

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void login();
    void updateLoginButton();

    QLineEdit* m_edtUserName;
    QLineEdit* m_edtPassword;
    QWidget* m_pnlRequestChangePassword;
    QCheckBox* m_ckRequestChangePassword;
    QPushButton* m_btnLogin;
    QPushButton* m_btnCancel;
    bool m_allowChangePassword = false;
    bool m_accepted = false;
    QPointer<QWidget> m_disabledMainWindow;
};

} // namespace ek
