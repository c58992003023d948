/*
 * Builds the change-password dialog and drives it: OK hands the three passwords to
 * PasswordChange::submit, and the outcome either accepts the dialog or clears fields for another
 * try. The three password edits share one upper-casing validator and the login dialog's length
 * limit. An event filter on them makes Return step from field to field and finally press OK. Each
 * show that is not spontaneous recentres the dialog and empties the password fields.
 */
#include "access/ChangePasswordDialog.h"

#include "access/LoginDialog.h"
#include "access/PasswordChange.h"
#include "db/Prompter.h"
#include "ui/UpperCaseValidator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ek {

namespace {

// Masked entry limited to LoginDialog::passwordLength, so a new password can never be longer than
// the login dialog lets a user type.
QLineEdit* passwordEdit(const QString& name, QValidator* validator, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setValidator(validator);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(LoginDialog::passwordLength);
    return edit;
}

// Each label is the buddy of its edit, so a mnemonic such as "&Old Password" moves focus to that
// edit; the zero margins keep the stacked panels aligned with one another.
QWidget* fieldPanel(const QList<std::pair<QString, QLineEdit*>>& rows, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* layout = new QFormLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& [caption, edit] : rows) {
        auto* label = new QLabel(caption, panel);
        label->setBuddy(edit);
        edit->setParent(panel);
        layout->addRow(label, edit);
    }
    return panel;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(PasswordChange& change, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_change(change)
{
    setObjectName(QStringLiteral("frmChangePasswordDlg"));
    setWindowTitle(QStringLiteral("Change Password"));
    // Position is not remembered because showEvent centres the dialog on its screen every time.
    theme()->setRemembersGeometry(false);
    setModal(true);

    // One validator, owned by the dialog, serves all three password edits.
    auto* validator = new UpperCaseValidator(this);
    m_pnlMessage = new QWidget(this);
    m_lblMessage = new QLabel(m_pnlMessage);
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->setWordWrap(true);
    auto* messageLayout = new QHBoxLayout(m_pnlMessage);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->addWidget(m_lblMessage);
    // Hidden until setPasswordMessage supplies a non-empty text.
    m_pnlMessage->hide();

    m_edtUserName = new QLineEdit(this);
    m_edtUserName->setObjectName(QStringLiteral("edtUserName"));
    // Shown for reference only: it cannot be edited and is skipped by the tab order.
    m_edtUserName->setReadOnly(true);
    m_edtUserName->setFocusPolicy(Qt::NoFocus);
    m_edtUserName->setText(change.userName());
    m_edtOldPassword = passwordEdit(QStringLiteral("edtOldPassword"), validator, this);
    m_edtNewPassword = passwordEdit(QStringLiteral("edtNewPassword"), validator, this);
    m_edtConfirmNewPassword = passwordEdit(QStringLiteral("edtConfirmNewPassword"), validator, this);

    QWidget* pnlUserName = fieldPanel({{QStringLiteral("User Name"), m_edtUserName}}, this);
    m_pnlOldPassword = fieldPanel({{QStringLiteral("&Old Password"), m_edtOldPassword}}, this);
    // Shown only when the change asks for the old password; clearAndFocusFirst follows the same
    // rule when choosing the first field.
    m_pnlOldPassword->setVisible(change.requireOldPassword());
    QWidget* pnlNewPassword = fieldPanel({{QStringLiteral("&New Password"), m_edtNewPassword},
                                          {QStringLiteral("&Confirm New Password"), m_edtConfirmNewPassword}},
                                         this);

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With auto-default off no button becomes the dialog's default, so Return in an edit does not
    // press one and is left to the event filter.
    for (QPushButton* button : {m_btnOK, m_btnCancel})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);

    auto* layout = new QVBoxLayout(this);
    // The dialog's size follows the layout, so it shrinks when the message or old-password panel
    // is hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_pnlMessage);
    layout->addWidget(pnlUserName);
    layout->addWidget(m_pnlOldPassword);
    layout->addWidget(pnlNewPassword);
    layout->addLayout(buttons);

    for (QLineEdit* edit : {m_edtOldPassword, m_edtNewPassword, m_edtConfirmNewPassword})
        edit->installEventFilter(this);
    connect(m_btnOK, &QPushButton::clicked, this, &ChangePasswordDialog::submit);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString ChangePasswordDialog::userName() const
{
    return m_change.userName();
}

bool ChangePasswordDialog::requireOldPassword() const
{
    return m_change.requireOldPassword();
}

void ChangePasswordDialog::setPasswordMessage(const QString& message)
{
    m_passwordMessage = message;
    m_lblMessage->setText(message);
    m_pnlMessage->setVisible(!message.isEmpty());
}

void ChangePasswordDialog::showEvent(QShowEvent* event)
{
    ThemeForm<QDialog>::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring the window;
    // skipping it keeps the position and whatever was already typed.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    clearAndFocusFirst();
}

void ChangePasswordDialog::clearAndFocusFirst()
{
    // Used on show and after a wrong old password, so every password field starts empty.
    m_edtOldPassword->clear();
    m_edtNewPassword->clear();
    m_edtConfirmNewPassword->clear();
    (m_change.requireOldPassword() ? m_edtOldPassword : m_edtNewPassword)->setFocus(Qt::OtherFocusReason);
}

// Used after a mismatch or a refusal: the old password was accepted, so it is kept and only the
// new pair is typed again.
void ChangePasswordDialog::clearNewPasswords()
{
    m_edtNewPassword->clear();
    m_edtConfirmNewPassword->clear();
    m_edtNewPassword->setFocus(Qt::OtherFocusReason);
}

void ChangePasswordDialog::submit()
{
    // The outcome's message is shown only for failures; Changed closes the dialog with accept.
    const PasswordChange::Outcome outcome =
        m_change.submit(m_edtOldPassword->text(), m_edtNewPassword->text(), m_edtConfirmNewPassword->text());
    switch (outcome.result) {
    case PasswordChange::Result::Changed:
        accept();
        return;
    case PasswordChange::Result::OldPasswordIncorrect:
        prompter().warning(outcome.message);
        clearAndFocusFirst();
        return;
    case PasswordChange::Result::Mismatch:
    case PasswordChange::Result::Refused:
        prompter().warning(outcome.message);
        clearNewPasswords();
        return;
    }
}

bool ChangePasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter in the old password moves to the new one, in the new one moves to the
    // confirmation, and in the confirmation clicks OK, which runs submit; each of these is
    // consumed, and other keys and widgets go to the base filter.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == m_edtOldPassword) {
                m_edtNewPassword->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (watched == m_edtNewPassword) {
                m_edtConfirmNewPassword->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (watched == m_edtConfirmNewPassword) {
                m_btnOK->click();
                return true;
            }
        }
    }
    return ThemeForm<QDialog>::eventFilter(watched, event);
}

} // namespace ek
