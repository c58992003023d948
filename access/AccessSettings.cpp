/*
 * Holds one process-wide AccessSettings, made on first use; readers get a copy and
 * setAccessSettings replaces it whole.
 */
#include "access/AccessSettings.h"

namespace ek {

namespace {

AccessSettings& store()
{
    static AccessSettings settings;
    return settings;
}

} // namespace

AccessSettings accessSettings()
{
    return store();
}

void setAccessSettings(const AccessSettings& settings)
{
    store() = settings;
}

} // namespace ek
