/*
 * Routes the login and change-password dialogs through one replaceable AccessDialogs object.
 * setAccessDialogs installs an implementation that the caller keeps owning. accessDialogs hands
 * out that implementation, or a built-in one that cancels every login and changes no password. The
 * two show routines forward to whichever is installed, and the password routine first finds an
 * access module and checks that the user has a row.
 */
#include "access/AccessDialogs.h"

#include "access/AccessModule.h"
#include "access/PasswordChange.h"
#include "db/Error.h"

#include <memory>

namespace ek {

namespace {

class CancellingDialogs final : public AccessDialogs
{
  public:
    std::optional<LoginEntry> login(const QString&, bool, const WorkWhileWaiting&) override { return std::nullopt; }
    bool changePassword(PasswordChange&, const QString&) override { return false; }
};

AccessDialogs* installedDialogs = nullptr;

} // namespace

AccessDialogs& accessDialogs()
{
    // A function-local static, so the fallback is built on the first call and exists before
    // anything is installed.
    static CancellingDialogs fallback;
    return installedDialogs ? *installedDialogs : fallback;
}

void setAccessDialogs(AccessDialogs* dialogs)
{
    installedDialogs = dialogs;
}

std::optional<LoginEntry> showLoginDialog(const QString& title, bool allowChangePassword,
                                          const WorkWhileWaiting& whileWaiting)
{
    return accessDialogs().login(title, allowChangePassword, whileWaiting);
}

bool showChangePasswordDialog(const QString& userName, bool requireOldPassword, const QString& message)
{
    // A temporary module is owned only when the program has none. Its destructor logs it out when
    // this call returns.
    std::unique_ptr<AccessModule> ownModule;
    AccessModule* access = AccessModule::programInstance();
    if (!access) {
        ownModule = std::make_unique<AccessModule>();
        access = ownModule.get();
    }
    if (!access->checkUserExists(userName))
        throw Error(QStringLiteral("User '%1' does not exist.").arg(userName.toUpper()));
    PasswordChange change(*access, userName.toUpper(), requireOldPassword);
    return accessDialogs().changePassword(change, message);
}

} // namespace ek
