#pragma once

#include "evidence/BulkProgress.h"
#include "evidence/CocEntry.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace ek {

class Custody;
class DataSet;
class MainList;
class WdCustomConfigInfo;
class WdMSQuery;
class WdMSTable;
class WdSqlDatabase;
struct BulkCocResult;

// Connection strings given directly, for hosts without a configuration file (tests, tools).
struct EvidenceConnectionStrings
{
    QString evidence;
    QString offense;
    QString cad;
    QString cfg;
};

// The evidence data module (dtmEvidence): every connection and statement that concerns property
// items, their custody entries, locations, events, persons, images and analysis tasks, and the
// read-only lookups the evidence windows need. One program-wide instance, created at start-up.
class EvidenceModule : public QObject
{
    Q_OBJECT
public:
    // Connections resolved by program name through the module's own configuration component.
    explicit EvidenceModule(std::unique_ptr<WdCustomConfigInfo> config, QObject* parent = nullptr);
    explicit EvidenceModule(const EvidenceConnectionStrings& connections, QObject* parent = nullptr);
    ~EvidenceModule() override;

    // The lists the evidence windows pick from (locations, events, offense codes, property types,
    // analysis statuses and types, drug types and measurements), read from three connections. The
    // module opens no connection when it is created: the program reads these lists while the login
    // dialog waits, and after the login the ones still closed. Raises DbError.
    void openReferenceData();

    // The program's module (dtmEvidence), set by start-up; null while the program has none.
    static EvidenceModule* programInstance();
    static void setProgramInstance(EvidenceModule* module);

    // --- connections
    WdSqlDatabase& dbEvidence() const { return *m_dbEvidence; }
    WdSqlDatabase& dbOffense() const { return *m_dbOffense; }
    WdSqlDatabase& dbCad() const { return *m_dbCad; }
    WdSqlDatabase& dbCfg() const { return *m_dbCfg; }
    WdSqlDatabase& dbOffenseEdit() const { return *m_dbOffenseEdit; }

    // --- statements
    // The main list's rows; its statement belongs to mainList().
    WdMSQuery& tblEvpPrp() const { return *m_tblEvpPrp; }
    MainList& mainList() const { return *m_mainList; }
    WdMSQuery& qryViewEvp() const { return *m_qryViewEvp; }
    WdMSQuery& qryEvpCoc() const { return *m_qryEvpCoc; }
    WdMSQuery& qryEvpPer() const { return *m_qryEvpPer; }
    WdMSQuery& qryEvpImage() const { return *m_qryEvpImage; }
    WdMSQuery& qryAnalysis() const { return *m_qryAnalysis; }
    WdMSTable& tblEvpLoc() const { return *m_tblEvpLoc; }
    WdMSQuery& qryEvpLocLookup() const { return *m_qryEvpLocLookup; }
    WdMSTable& tblEvpEvent() const { return *m_tblEvpEvent; }
    WdMSQuery& qryEvpAnalysisStatus() const { return *m_qryEvpAnalysisStatus; }
    WdMSQuery& qryEvpAnalysisType() const { return *m_qryEvpAnalysisType; }
    WdMSQuery& qryPropertyTypes() const { return *m_qryPropertyTypes; }
    WdMSQuery& qryPropertyInUse() const { return *m_qryPropertyInUse; }
    WdMSQuery& qryScannedItem() const { return *m_qryScannedItem; }
    WdMSQuery& qryExport() const { return *m_qryExport; }
    WdMSQuery& qryEvidenceListingRpt() const { return *m_qryEvidenceListingRpt; }
    WdMSQuery& qryDrugType() const { return *m_qryDrugType; }
    WdMSQuery& qryDrugMeasurement() const { return *m_qryDrugMeasurement; }
    WdMSQuery& qryCfgOffenseReportPersonType() const { return *m_qryCfgOffenseReportPersonType; }
    WdMSTable& tblDISPCOD1() const { return *m_tblDISPCOD1; }
    WdMSQuery& qryOffense() const { return *m_qryOffense; }
    WdMSQuery& tblOffense() const { return *m_tblOffense; }
    WdMSQuery& qryOffPrp() const { return *m_qryOffPrp; }
    WdMSQuery& qryOffPer() const { return *m_qryOffPer; }

    // --- the logged-in user, told by the access module after every successful login
    // Restricts the main list to the agency's items; an empty abbreviation, or `allAgencies`, shows
    // every agency. Raises Error for an abbreviation that is not one to four letters.
    void applyLogin(const QString& userName, const QString& agencyAbbrev, bool allAgencies = false);
    // The login's personnel number, long name and unit, which new analysis tasks record.
    void setUserDetails(const QString& perNo, const QString& longName, const QString& unit);
    QString userName() const { return m_userName; }
    QString perNo() const { return m_perNo; }
    // The login's full name, as reports print who printed them.
    QString longName() const { return m_longName; }
    QString agencyAbbrev() const { return m_agencyAbbrev; }
    // Whether the login sees the items of every agency (else only those of agencyAbbrev()).
    bool seesEveryAgency() const { return m_everyAgency; }
    QString serverKey() const { return m_serverKey; }
    void setServerKey(const QString& key) { m_serverKey = key; }

    // --- items
    // A new item created by the server; its property number.
    QString addNewEvidenceRecord();
    // The next exhibit number within the offense; -1 when there is none.
    int getNextExhibitNo(const QString& offenseNo);
    // Moves the item's references from a person row to its copy; only columns holding the old key change.
    void updateEvpPrpPersonFKeys(const QString& evpNo, const QString& oldUniqueKey, const QString& newUniqueKey);
    void importOffenseProperty(const QString& evpNo, const QString& offPrpUniqueKey);

    // --- the choice of offense property and persons for an import: one property entry, any persons;
    // the persons the chosen property refers to are chosen with it and cannot be unchosen alone.
    void clearCurrentProperty();
    void toggleCurrentProperty();
    bool findCurrentProperty();
    void clearCurrentPerson();
    void toggleCurrentPerson();
    QString selectedProperty() const { return m_selectedProperty; }
    const QStringList& selectedPersons() const { return m_persons; }
    const QStringList& lockedPersons() const { return m_personsLocked; }

    // --- custody (the rules live in Custody)
    Custody& custody() const { return *m_custody; }
    // Progress is told after each item; a cancel stops before the next one (see Custody::bulkAddCoc).
    BulkCocResult bulkAddCoc(DataSet& propertySet, const CocEntry& coc, const BulkProgress& progress = {});

    // The custody entry a receipt prints.
    QString currentCocKey() const { return m_currCoc; }
    void setCurrentCocKey(const QString& key) { m_currCoc = key; }

private:
    void createConnections(std::unique_ptr<WdCustomConfigInfo> config, const EvidenceConnectionStrings* strings);
    void createStatements();
    WdMSQuery* query(WdSqlDatabase& db, const char* name, const QStringList& sql, bool withUniqueKey);
    WdMSTable* table(WdSqlDatabase& db, const char* name, const QString& tableName, bool withUniqueKey);
    void followCurrentItem();
    void releaseLockedPersons();

    std::unique_ptr<WdCustomConfigInfo> m_config;
    WdSqlDatabase* m_dbEvidence = nullptr;
    WdSqlDatabase* m_dbOffense = nullptr;
    WdSqlDatabase* m_dbCad = nullptr;
    WdSqlDatabase* m_dbCfg = nullptr;
    WdSqlDatabase* m_dbOffenseEdit = nullptr;

    WdMSQuery* m_tblEvpPrp = nullptr;
    WdMSQuery* m_qryViewEvp = nullptr;
    WdMSQuery* m_qryEvpCoc = nullptr;
    WdMSQuery* m_qryEvpPer = nullptr;
    WdMSQuery* m_qryEvpImage = nullptr;
    WdMSQuery* m_qryAnalysis = nullptr;
    WdMSTable* m_tblEvpLoc = nullptr;
    WdMSQuery* m_qryEvpLocLookup = nullptr;
    WdMSTable* m_tblEvpEvent = nullptr;
    WdMSQuery* m_qryEvpAnalysisStatus = nullptr;
    WdMSQuery* m_qryEvpAnalysisType = nullptr;
    WdMSQuery* m_qryPropertyTypes = nullptr;
    WdMSQuery* m_qryPropertyInUse = nullptr;
    WdMSQuery* m_qryScannedItem = nullptr;
    WdMSQuery* m_qryExport = nullptr;
    WdMSQuery* m_qryEvidenceListingRpt = nullptr;
    WdMSQuery* m_qryDrugType = nullptr;
    WdMSQuery* m_qryDrugMeasurement = nullptr;
    WdMSQuery* m_qryCfgOffenseReportPersonType = nullptr;
    WdMSTable* m_tblDISPCOD1 = nullptr;
    WdMSQuery* m_qryOffense = nullptr;
    WdMSQuery* m_tblOffense = nullptr;
    WdMSQuery* m_qryOffPrp = nullptr;
    WdMSQuery* m_qryOffPer = nullptr;

    std::unique_ptr<MainList> m_mainList;
    std::unique_ptr<Custody> m_custody;
    QStringList m_persons;       // in the order chosen
    QStringList m_personsLocked; // sorted, without duplicates
    QString m_selectedProperty;
    QString m_userName;
    QString m_agencyAbbrev;
    bool m_everyAgency = false;
    QString m_perNo;
    QString m_longName;
    QString m_unit;
    QString m_serverKey;
    QString m_currCoc;
};

} // namespace ek
