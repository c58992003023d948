#pragma once

#include "ui/ThemeForm.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ek {

class PasswordChange;

// The change-password window (frmChangePasswordDlg): the user's name, the old password when it is
// asked for, and the new password twice. OK stores the new password through `change` and closes;
// a refusal is shown in a warning box and the dialog stays open for another try.
class ChangePasswordDialog : public ThemeForm<QDialog>
{
    Q_OBJECT
  public:
    explicit ChangePasswordDialog(PasswordChange& change, QWidget* parent = nullptr);

    QString userName() const;
    bool requireOldPassword() const;
    QString passwordMessage() const { return m_passwordMessage; }
    // Shown above the fields; the panel is hidden while the message is empty.
    void setPasswordMessage(const QString& message);

    QLabel* messageLabel() const { return m_lblMessage; }
    QWidget* messagePanel() const { return m_pnlMessage; }
    QWidget* oldPasswordPanel() const { return m_pnlOldPassword; }
    QLineEdit* userNameEdit() const { return m_edtUserName; }
    QLineEdit* oldPasswordEdit() const { return m_edtOldPassword; }
    QLineEdit* newPasswordEdit() const { return m_edtNewPassword; }
    QLineEdit* confirmNewPasswordEdit() const { return m_edtConfirmNewPassword; }
    QPushButton* okButton() const { return m_btnOK; }
    QPushButton* cancelButton() const { return m_btnCancel; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void submit();
    void clearAndFocusFirst();
    void clearNewPasswords();

    PasswordChange& m_change;
    QString m_passwordMessage;
    QWidget* m_pnlMessage;
    QLabel* m_lblMessage;
    QLineEdit* m_edtUserName;
    QWidget* m_pnlOldPassword;
    QLineEdit* m_edtOldPassword;
    QLineEdit* m_edtNewPassword;
    QLineEdit* m_edtConfirmNewPassword;
    QPushButton* m_btnOK;
    QPushButton* m_btnCancel;
};

} // namespace ek
