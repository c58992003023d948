#include "db/ScopedSecretParam.h"

#include "db/Params.h"

namespace ek {

ScopedSecretParam::ScopedSecretParam(Params& params, const QString& name, const QString& secret)
    : m_params(params), m_name(name)
{
    m_params.setValue(m_name, secret);
}

ScopedSecretParam::~ScopedSecretParam()
{
    // Found again by name: the call may have rebuilt the parameter list.
    if (Param* param = m_params.find(m_name))
        param->value = QString();
}

} // namespace ek
