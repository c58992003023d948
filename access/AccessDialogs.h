#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace ek {

class PasswordChange;

// What the user typed into the login dialog; the dialog turns every letter into upper case.
struct LoginEntry
{
    QString userName;
    QString password;
    bool requestChangePassword = false;
};

// Steps of work to do while a dialog waits for the user.
using WorkWhileWaiting = std::vector<std::function<void()>>;

// The two dialogs of the login, as the access module needs them. The window layer installs the real
// windows; tests install answers given in advance.
class AccessDialogs
{
  public:
    virtual ~AccessDialogs() = default;

    // The login dialog titled "Norvale Login: " + `title`; nothing when the user cancelled. The steps
    // of `whileWaiting` run once the dialog is on screen, one at a time between the user's keys, for
    // as long as the dialog is open: work the program can do while the user types.
    virtual std::optional<LoginEntry> login(const QString& title, bool allowChangePassword,
                                            const WorkWhileWaiting& whileWaiting) = 0;
    // The change-password dialog over `change` (which knows the user and whether the old password is
    // asked for), showing `message` when it is not empty; true when a new password was stored.
    virtual bool changePassword(PasswordChange& change, const QString& message) = 0;
};

// The installed dialogs. Before any are installed every login is cancelled and no password changed:
// a program without windows cannot ask.
AccessDialogs& accessDialogs();
// The caller keeps ownership; nullptr goes back to the cancelling fallback.
void setAccessDialogs(AccessDialogs* dialogs);

// The login dialog's routine: nothing when cancelled, else the typed name, password and choice.
std::optional<LoginEntry> showLoginDialog(const QString& title, bool allowChangePassword,
                                          const WorkWhileWaiting& whileWaiting = {});

// The change-password dialog's routine: true when a new password was stored. Uses the program's
// access module, or one of its own for the call when the program has none. Raises Error
// "User 'NAME' does not exist." before anything shows when the user has no row.
bool showChangePasswordDialog(const QString& userName, bool requireOldPassword, const QString& message);

} // namespace ek
