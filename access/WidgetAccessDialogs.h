#pragma once

#include "access/AccessDialogs.h"

namespace ek {

// The login and change-password dialogs as modal windows.
class WidgetAccessDialogs final : public AccessDialogs
{
  public:
    std::optional<LoginEntry> login(const QString& title, bool allowChangePassword,
                                    const WorkWhileWaiting& whileWaiting) override;
    bool changePassword(PasswordChange& change, const QString& message) override;
};

} // namespace ek
