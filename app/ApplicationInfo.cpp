/*
 * Holds the one program-wide ApplicationInfo, built on the first call.
 */
#include "app/ApplicationInfo.h"

namespace ek {

ApplicationInfo& applicationInfo()
{
    static ApplicationInfo instance;
    return instance;
}

} // namespace ek
