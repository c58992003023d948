#pragma once

#include <QString>
#include <QStringList>

namespace ek {

// Names under which a host program of the suite may present this module. When set, the long names
// take precedence over the program file's version information in the splash and the about box. This
// program sets none of them, so its own version information always decides.
class ApplicationInfo
{
public:
    QString longName;
    QString shortName;
    int variation = 0;
    QString longGroupName;
    QString shortGroupName;
    QString reportNumberPrefix;
    QString reportTypeName;
    QString helpFileName;

    QStringList& configStrings() { return m_configStrings; }
    const QStringList& configStrings() const { return m_configStrings; }

private:
    QStringList m_configStrings;
};

// The program-wide instance, created on first use and alive until the program ends.
ApplicationInfo& applicationInfo();

} // namespace ek
