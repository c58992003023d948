// The agency the workstation works for: its properties and its logo.
#include "config/MastCfgModule.h"

#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"

#include <QHash>
#include <QScopeGuard>

namespace ek {

namespace {

const QString populationColumn = QStringLiteral("Pop_Served");

// The CFGAGNCY column each lookup key names; keys are held upper-cased.
const QHash<QString, QString>& agencyColumns()
{
    static const QHash<QString, QString> columns{
        {QStringLiteral("NAME"), QStringLiteral("ORG")},
        {QStringLiteral("ABBREV"), QStringLiteral("ORG_ABBREV")},
        {QStringLiteral("ORGCOUNTY"), QStringLiteral("ORG_COUNTY")},
        {QStringLiteral("ORGSTATE"), QStringLiteral("ORG_STATE")},
        {QStringLiteral("ORG_STATEA"), QStringLiteral("ORG_STATEA")},
        {QStringLiteral("BOSS"), QStringLiteral("ORG_HEAD")},
        {QStringLiteral("BOSS_TITLE"), QStringLiteral("ORG_TITLE")},
        {QStringLiteral("STREET"), QStringLiteral("ORG_ADD")},
        {QStringLiteral("CITY"), QStringLiteral("ORG_CITY")},
        {QStringLiteral("STATE"), QStringLiteral("ORG_STATEA")},
        {QStringLiteral("ZIP"), QStringLiteral("ORG_ZIP")},
        {QStringLiteral("MSTREET"), QStringLiteral("ORG_MADD")},
        {QStringLiteral("MCITY"), QStringLiteral("ORG_MCITY")},
        {QStringLiteral("MSTATE"), QStringLiteral("ORG_MSTATE")},
        {QStringLiteral("MZIP"), QStringLiteral("ORG_MZIP")},
        {QStringLiteral("PHONE"), QStringLiteral("ORG_PHONE")},
        {QStringLiteral("ORI"), QStringLiteral("ORI")},
        {QStringLiteral("UNIQUEKEY"), QStringLiteral("UNIQUEKEY")},
        {QStringLiteral("POPULATION"), populationColumn},
    };
    return columns;
}

} // namespace

QString MastCfgModule::workstationAgency() const
{
    if (m_configInfo->isMobile()) {
        const QString mobileAgency =
            m_configInfo->readString(QStringLiteral("USER_DATA"), QStringLiteral("Agency")).trimmed();
        if (!mobileAgency.isEmpty())
            return mobileAgency;
    }
    return m_userPrimaryAgency ? m_userPrimaryAgency().trimmed() : QString();
}

QString MastCfgModule::getAgencyInfo(const QString& key)
{
    const auto column = agencyColumns().constFind(key.toUpper());
    try {
        const QString value = readAgencyColumn(column == agencyColumns().constEnd() ? QString() : *column);
        return value.isNull() ? unknownAgencyValue : value;
    } catch (...) {
        return unknownAgencyValue;
    }
}

// The column of the workstation's agency as text; a null string when there is no such agency or
// `column` is empty. The agency is read even for an unknown key, as a lookup always refreshes it.
QString MastCfgModule::readAgencyColumn(const QString& column)
{
    const QString abbrev = workstationAgency();
    WdMSQuery& agency = abbrev.isEmpty() ? *m_qryPrimaryAgency : *m_qryAgencyByAbbrev;
    // Read afresh on every call, so that agency changes show without a restart.
    agency.close();
    if (!abbrev.isEmpty())
        agency.paramByName(QStringLiteral("AgencyAbbrev")).value = abbrev;
    agency.open();
    const auto closeAgency = qScopeGuard([&agency] { agency.close(); });
    agency.first();
    if (agency.isEmpty() || column.isEmpty())
        return {};
    const QVariant value = agency.value(column);
    if (value.isNull())
        return QStringLiteral("");
    return column == populationColumn ? QString::number(value.toLongLong()) : agency.text(column);
}

QImage MastCfgModule::getLogoAsJpeg()
{
    if (!m_primaryAgencyLogo.isNull())
        return m_primaryAgencyLogo;
    WdMSQuery& logos = *m_tblCFGLOGO;
    const bool wasOpen = logos.isActive();
    if (!wasOpen)
        logos.open();
    const auto restore = qScopeGuard([&logos, wasOpen] {
        if (!wasOpen)
            logos.close();
    });
    logos.first();
    if (!logos.isEmpty() && !logos.isNull(QStringLiteral("AgencyLogo"))) {
        const QByteArray data = logos.value(QStringLiteral("AgencyLogo")).toByteArray();
        if (!data.isEmpty())
            m_primaryAgencyLogo.loadFromData(data, "JPEG");
    }
    return m_primaryAgencyLogo;
}

} // namespace ek
