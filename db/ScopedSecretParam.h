#pragma once

#include <QString>

namespace ek {

class Params;

// Gives a statement parameter a secret (a password) for one call and blanks it again when the scope
// ends, whether the call returned or raised, so that no secret stays behind in a statement that
// lives on after the call.
class ScopedSecretParam
{
  public:
    // Raises DbError when `params` has no parameter `name`.
    ScopedSecretParam(Params& params, const QString& name, const QString& secret);
    ~ScopedSecretParam();
    ScopedSecretParam(const ScopedSecretParam&) = delete;
    ScopedSecretParam& operator=(const ScopedSecretParam&) = delete;

  private:
    Params& m_params;
    QString m_name;
};

} // namespace ek
