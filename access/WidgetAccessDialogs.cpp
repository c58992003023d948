#include "access/WidgetAccessDialogs.h"

#include "access/ChangePasswordDialog.h"
#include "access/LoginDialog.h"

namespace ek {

std::optional<LoginEntry> WidgetAccessDialogs::login(const QString& title, bool allowChangePassword)
{
    LoginDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Norvale Login: ") + title);
    dialog.setAllowChangePassword(allowChangePassword);
    dialog.exec();
    if (!dialog.loginAccepted())
        return std::nullopt;
    return LoginEntry{dialog.userName(), dialog.password(), dialog.requestChangePassword()};
}

bool WidgetAccessDialogs::changePassword(PasswordChange& change, const QString& message)
{
    ChangePasswordDialog dialog(change);
    dialog.setPasswordMessage(message);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ek
