#pragma once

#include "config/PrimaryAgencyInfoProvider.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <memory>

namespace ek {

class DataSet;
class WdConfigInfo;
class WdMSQuery;
class WdMSStoredProc;
class WdSqlDatabase;

// The suite's shared configuration data module (dtmMastCfg): the connections to the configuration,
// employee, dispatch and offense databases, the agency the workstation works for, its logo, the
// shared settings table, the numbering service and the server keys. One instance for the program,
// created at start-up and reached through dtmMastCfg().
//
// Nothing is read at creation: every connection opens when a statement first needs it.
class MastCfgModule : public QObject, public PrimaryAgencyInfoProvider
{
    Q_OBJECT
public:
    // The value of every agency lookup that could not be answered.
    static const QString unknownAgencyValue;
    // The value of a next number that could not be obtained.
    static const QString nextNumberFailure;

    // Takes the module's own configuration component, which supplies the connection strings.
    explicit MastCfgModule(std::unique_ptr<WdConfigInfo> configInfo, QObject* parent = nullptr);
    ~MastCfgModule() override;

    // The primary agency abbreviation of the logged-in user, trimmed; empty before a login or when
    // the user has none. The access module installs it.
    using UserPrimaryAgencyProvider = std::function<QString()>;
    void setUserPrimaryAgencyProvider(UserPrimaryAgencyProvider provider);

    // One property of the primary agency by key (letter case ignored): NAME, ABBREV, ORGCOUNTY,
    // ORGSTATE, ORG_STATEA, BOSS, BOSS_TITLE, STREET, CITY, STATE, ZIP, MSTREET, MCITY, MSTATE, MZIP,
    // PHONE, ORI, UNIQUEKEY, POPULATION. "XXXX" when the agency or the key is unknown or the database
    // cannot be read; never raises. The agency is re-read on every call.
    QString getAgencyInfo(const QString& key);
    QString getAgencyName() { return getAgencyInfo(QStringLiteral("NAME")); }

    // The logo of the agency flagged primary, loaded on the first request that finds one and kept.
    QImage getLogoAsJpeg();
    QImage logoAsJpeg() override { return getLogoAsJpeg(); }
    QString agencyName() override { return getAgencyName(); }

    // Shared settings (SHAREDINI: group, id, value). Reads let database errors pass.
    QString sharedIniReadString(const QString& section, const QString& ident, const QString& defaultValue);
    int sharedIniReadInteger(const QString& section, const QString& ident, int defaultValue);
    // "-1"/"0" or any integer (0 is false), or the words True and False; raises Error otherwise.
    bool sharedIniReadBool(const QString& section, const QString& ident, bool defaultValue);
    bool sharedIniCheckIfExist(const QString& variableGroup, const QString& variableId);
    // Updates the pair or adds it; a failure is shown in an error box and not raised.
    void sharedIniWriteString(const QString& variableGroup, const QString& variableId, const QString& variableValue);

    // The next number of a type for an agency (the primary agency when empty) from wdsp_GetNextNumber.
    // A refusal is shown in an error box; refusals and failures give nextNumberFailure.
    QString getNextNumber(const QString& whatType, const QString& agency = {});
    // The server key of an agency, or of the agency flagged primary when the abbreviation is empty.
    // Raises Error for an unknown agency.
    QString getServerKey(const QString& agencyAbbrev = {});
    // The name of the division an employee belongs to; empty when none.
    QString getEmployeeDivision(const QString& perNo);

    WdConfigInfo* configInfo() const { return m_configInfo.get(); }
    WdSqlDatabase* dbCFG() const { return m_dbCFG.get(); }
    WdSqlDatabase* dbEmpMast() const { return m_dbEmpMast.get(); }
    WdSqlDatabase* dbCAD() const { return m_dbCAD.get(); }
    WdSqlDatabase* dbCADMain() const { return m_dbCADMain.get(); }
    WdSqlDatabase* dbOffense() const { return m_dbOffense.get(); }

    WdMSQuery* tblCFGAGNCY() const { return m_tblCFGAGNCY.get(); }
    WdMSQuery* tblCFGLOGO() const { return m_tblCFGLOGO.get(); }
    WdMSQuery* qryCFGLOGOList() const { return m_qryCFGLOGOList.get(); }
    WdMSQuery* qryEmpMast() const { return m_qryEmpMast.get(); }
    WdMSQuery* qrySharedIni() const { return m_qrySharedIni.get(); }
    WdMSQuery* qryUpdateSharedIni() const { return m_qryUpdateSharedIni.get(); }
    WdMSQuery* qryInsertSharedIni() const { return m_qryInsertSharedIni.get(); }
    WdMSStoredProc* wdspGetNextNum() const { return m_wdspGetNextNum.get(); }

private:
    std::unique_ptr<WdSqlDatabase> makeConnection(const QString& name, const QString& programId);
    std::unique_ptr<WdMSQuery> makeQuery(const QString& name, WdSqlDatabase* connection, const QStringList& sql);
    void createStatements();
    void createNextNumberCall();
    // The agency abbreviation the lookup is limited to; empty for the agency flagged primary.
    QString workstationAgency() const;
    QString readAgencyColumn(const QString& column);
    // The shared setting's value, or nothing when the pair is not stored.
    std::optional<QString> findSharedIni(const QString& variableGroup, const QString& variableId);
    void writeSharedIni(const QString& variableGroup, const QString& variableId, const QString& variableValue);
    void reportNextNumberRefusal(int code, const QString& description, const QString& whatType,
                                 const QString& agency, const QString& serverKey) const;

    // Declared in the order of construction, so that statements go before their connections and
    // connections before the configuration component.
    std::unique_ptr<WdConfigInfo> m_configInfo;
    std::unique_ptr<WdSqlDatabase> m_dbCFG;
    std::unique_ptr<WdSqlDatabase> m_dbEmpMast;
    std::unique_ptr<WdSqlDatabase> m_dbCAD;
    std::unique_ptr<WdSqlDatabase> m_dbCADMain;
    std::unique_ptr<WdSqlDatabase> m_dbOffense;
    std::unique_ptr<WdMSQuery> m_tblCFGAGNCY;
    std::unique_ptr<WdMSQuery> m_qryCFGLOGOList;
    std::unique_ptr<WdMSQuery> m_tblCFGLOGO;
    std::unique_ptr<WdMSQuery> m_qryAgencyByAbbrev;
    std::unique_ptr<WdMSQuery> m_qryPrimaryAgency;
    std::unique_ptr<WdMSQuery> m_qryEmpMast;
    std::unique_ptr<WdMSQuery> m_qrySharedIni;
    std::unique_ptr<WdMSQuery> m_qryUpdateSharedIni;
    std::unique_ptr<WdMSQuery> m_qryInsertSharedIni;
    std::unique_ptr<WdMSStoredProc> m_wdspGetNextNum;

    UserPrimaryAgencyProvider m_userPrimaryAgency;
    QImage m_primaryAgencyLogo;
};

// The program's shared configuration module; null while none exists.
MastCfgModule* dtmMastCfg();

} // namespace ek
