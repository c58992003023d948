/*
 * Builds and owns the evidence program's database layer: five connections, then the statements and
 * tables on them, the main list and the custody helper, all created in the constructor in that
 * order. The main property set drives the custody and person statements: each scroll reopens them
 * on the current item. The login values from applyLogin and setUserDetails feed the main list's
 * agency filter, the new-record routine and the fields stamped on new analysis rows. The
 * offense-import selection (one property, the chosen persons and the persons locked by that
 * property) is state shared by the toggle methods and the calculated "Checked" fields of the
 * offense statements.
 */
#include "evidence/EvidenceModule.h"

#include "db/Error.h"
#include "db/SqlRoutines.h"
#include "db/UniqueKey.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/Custody.h"
#include "evidence/EvidenceExport.h"
#include "evidence/EvidenceLib.h"
#include "evidence/EvidenceStatements.h"
#include "evidence/MainList.h"

#include <QDateTime>
#include <functional>

namespace ek {

namespace {

// Parameter name that followCurrentItem reopens the custody and person statements with and that
// the person-key update binds as :EvpNo.
const QString evpNoParam = QStringLiteral("EvpNo");
// The module registered through setProgramInstance; the destructor clears it only when it is that
// module.
EvidenceModule* programModule = nullptr;

// The afterInsert hook of statements made with withUniqueKey: each inserted row gets a fresh key
// in UNIQUEKEY.
void setUniqueKey(DataSet& dataSet)
{
    dataSet.setValue(QStringLiteral("UNIQUEKEY"), newUniqueKey());
}

} // namespace

EvidenceModule::EvidenceModule(std::unique_ptr<WdCustomConfigInfo> config, QObject* parent) : QObject(parent)
{
    // Read before the config is moved into createConnections; without a config the server key is
    // empty.
    m_serverKey = config ? config->serverKey() : QString();
    createConnections(std::move(config), nullptr);
    createStatements();
}

// No config here, so each connection takes its own string from `connections`, and m_serverKey
// keeps its default.
EvidenceModule::EvidenceModule(const EvidenceConnectionStrings& connections, QObject* parent) : QObject(parent)
{
    createConnections(nullptr, &connections);
    createStatements();
}

EvidenceModule* EvidenceModule::programInstance()
{
    return programModule;
}

void EvidenceModule::setProgramInstance(EvidenceModule* module)
{
    programModule = module;
}

EvidenceModule::~EvidenceModule()
{
    if (programModule == this)
        programModule = nullptr;
    // The custody helper and the main list were built on this module and its main set, so they go
    // before the statements they use.
    m_custody.reset();
    m_mainList.reset();
    // Statements first, so that a held record lock is given back while its connection lives.
    const QObjectList owned = children();
    // `owned` is a copy, so deleting children does not disturb the walk. Only the data sets are
    // deleted here; the connections are left to QObject's own child deletion, which runs after
    // this body, so every statement is gone before its connection.
    for (QObject* child : owned) {
        if (qobject_cast<DataSet*>(child))
            delete child;
    }
}

// A config, when given, wins: every connection takes it and `strings` is ignored.
void EvidenceModule::createConnections(std::unique_ptr<WdCustomConfigInfo> config, const EvidenceConnectionStrings* strings)
{
    m_config = std::move(config);
    const auto connection = [&](const char* objectName, const char* program, const QString& connectionString) {
        auto* db = new WdSqlDatabase(this);
        db->setObjectName(QLatin1String(objectName));
        db->setProgramName(QLatin1String(program));
        db->setLoginPrompt(false);
        // Only the pointer is handed over; the module keeps the config alive in m_config.
        if (m_config)
            db->setWdConfigInfo(m_config.get());
        else
            db->setConnectionString(connectionString);
        return db;
    };
    // Empty strings stand in when no strings were passed (the config constructor), so `s` is
    // always valid.
    const EvidenceConnectionStrings none;
    const EvidenceConnectionStrings& s = strings ? *strings : none;
    m_dbEvidence = connection("dbEvidence", "EVIDENCE", s.evidence);
    m_dbOffense = connection("dbOffense", "OFFENSE", s.offense);
    m_dbCad = connection("dbCad", "CAD", s.cad);
    m_dbCfg = connection("dbCfg", "CFG", s.cfg);
    // A second, separate connection on the offense string, under the same program name as
    // dbOffense.
    m_dbOffenseEdit = connection("dbOffenseEdit", "OFFENSE", s.offense);
}

// Statements are children of the module, so the destructor's loop deletes them; withUniqueKey
// installs the key hook on insert.
WdMSQuery* EvidenceModule::query(WdSqlDatabase& db, const char* name, const QStringList& sql, bool withUniqueKey)
{
    auto* q = new WdMSQuery(&db, sql, this);
    q->setObjectName(QLatin1String(name));
    if (withUniqueKey)
        q->afterInsert = setUniqueKey;
    return q;
}

// Same as query, for a table read by name.
WdMSTable* EvidenceModule::table(WdSqlDatabase& db, const char* name, const QString& tableName, bool withUniqueKey)
{
    auto* t = new WdMSTable(this);
    t->setObjectName(QLatin1String(name));
    t->setConnection(&db);
    t->setTableName(tableName);
    if (withUniqueKey)
        t->afterInsert = setUniqueKey;
    return t;
}

// Needs the connections from createConnections; the engine is read from the evidence connection.
void EvidenceModule::createStatements()
{
    // Statement texts depend on the engine in a few expressions, which the connection string names.
    const Engine engine = m_dbEvidence->engine();

    // Created without text; the MainList built on it below supplies its statement.
    m_tblEvpPrp = query(*m_dbEvidence, "tblEvpPrp", {}, true);
    m_tblEvpPrp->addCalculatedField(QStringLiteral("RecordState"), QMetaType::QString, 2);
    m_tblEvpPrp->addCalculatedField(QStringLiteral("CUSTODYINT"), QMetaType::Int);
    // CUSTODYINT mirrors the CUSTODY flag as a number, e.g. true gives 1 and false gives 0.
    m_tblEvpPrp->onCalcFields = [](DataSet& d) {
        d.setValue(QStringLiteral("CUSTODYINT"), d.boolean(QStringLiteral("CUSTODY")) ? 1 : 0);
    };
    // Before a login the list shows nothing.
    m_mainList = std::make_unique<MainList>(*m_tblEvpPrp, engine);
    // Every move on the main list reopens the custody and person statements on the new current
    // item.
    m_tblEvpPrp->afterScroll = [this](DataSet&) { followCurrentItem(); };

    m_qryViewEvp = query(*m_dbEvidence, "qryViewEvp", evidencesql::viewItem(), false);
    m_qryEvpCoc = query(*m_dbEvidence, "qryEvpCoc", evidencesql::custodyEntries(), true);
    m_qryEvpPer = query(*m_dbEvidence, "qryEvpPer", evidencesql::persons(), true);
    m_qryEvpImage = query(*m_dbEvidence, "qryEvpImage", evidencesql::images(), true);
    m_qryAnalysis = query(*m_dbEvidence, "qryAnalysis", evidencesql::analysisTasks(), true);
    // The record view's statements are written often: their table is named rather than read from
    // their text at every write.
    m_qryViewEvp->setUpdatingTable(QStringLiteral("EVP_PRP"));
    m_qryEvpCoc->setUpdatingTable(QStringLiteral("EVP_COC"));
    m_qryEvpPer->setUpdatingTable(QStringLiteral("EVP_PER"));
    m_qryEvpImage->setUpdatingTable(QStringLiteral("Evp_Img"));
    m_qryAnalysis->setUpdatingTable(QStringLiteral("EvidenceAnalysis"));
    // This hook replaces the plain key hook: the row gets its key, the creation time and the user
    // values from setUserDetails, so those must be set before an insert. EvpNo is copied only when
    // the record view is open on a row.
    m_qryAnalysis->afterInsert = [this](DataSet& d) {
        setUniqueKey(d);
        d.setValue(QStringLiteral("Created"), QDateTime::currentDateTime());
        d.setValue(QStringLiteral("CreatedBy"), m_perNo);
        d.setValue(QStringLiteral("Performer"), m_perNo);
        d.setValue(QStringLiteral("PerformerName"), m_longName);
        d.setValue(QStringLiteral("PerformerUnit"), m_unit);
        if (m_qryViewEvp->isActive() && m_qryViewEvp->currentRow() >= 0)
            d.setValue(QStringLiteral("EvpNo"), m_qryViewEvp->value(QStringLiteral("EVPNO")));
    };
    // Stamped on every post, insert or edit alike.
    m_qryAnalysis->beforePost = [this](DataSet& d) {
        d.setValue(QStringLiteral("Modified"), QDateTime::currentDateTime());
        d.setValue(QStringLiteral("ModifiedBy"), m_perNo);
    };
    m_tblEvpLoc = table(*m_dbEvidence, "tblEvpLoc", QStringLiteral("EVP_LOC"), true);
    m_qryEvpLocLookup = query(*m_dbEvidence, "qryEvpLocLookup", evidencesql::locationLookup(), false);
    // After a location is written, the table and the lookup statement are both reread, the lookup
    // keeping its current row, so the pick lists show the new location.
    m_tblEvpLoc->afterPost = [this](DataSet&) {
        m_tblEvpLoc->refresh();
        sqlroutines::refreshKeepPosition(*m_qryEvpLocLookup);
    };
    m_tblEvpEvent = table(*m_dbEvidence, "tblEvpEvent", QStringLiteral("EVP_EVT"), true);
    m_qryEvpAnalysisStatus = query(*m_dbEvidence, "qryEvpAnalysisStatus", evidencesql::analysisChoices(QStringLiteral("CFG_AnalysisStatus")), true);
    m_qryEvpAnalysisType = query(*m_dbEvidence, "qryEvpAnalysisType", evidencesql::analysisChoices(QStringLiteral("CFG_AnalysisType")), true);
    m_qryPropertyTypes = query(*m_dbEvidence, "qryPropertyTypes", evidencesql::propertyTypes(), false);
    m_qryPropertyInUse = query(*m_dbEvidence, "qryPropertyInUse", evidencesql::propertyInUse(), false);
    m_qryScannedItem = query(*m_dbEvidence, "qryScannedItem", evidencesql::scannedItem(engine), false);
    m_qryExport = query(*m_dbEvidence, "qryExport", evidencesql::exportList(engine), true);
    m_qryExport->addCalculatedField(QStringLiteral("OWNERNAME"), QMetaType::QString, 100);
    m_qryExport->onCalcFields = [](DataSet& d) { d.setValue(QStringLiteral("OWNERNAME"), exportOwnerName(d)); };
    m_qryEvidenceListingRpt = query(*m_dbEvidence, "qryEvidenceListingRpt", {}, false);

    m_qryDrugType = query(*m_dbCfg, "qryDrugType", evidencesql::choices(34), false);
    m_qryDrugMeasurement = query(*m_dbCfg, "qryDrugMeasurement", evidencesql::choices(35), false);
    m_qryCfgOffenseReportPersonType = query(*m_dbCfg, "qryCfgOffenseReportPersonType", evidencesql::offenseReportPersonTypes(), false);
    // The two configuration choice lists are only read, never written.
    for (WdMSQuery* q : {m_qryDrugType, m_qryDrugMeasurement})
        q->setReadOnly(true);

    m_tblDISPCOD1 = table(*m_dbCad, "tblDISPCOD1", QStringLiteral("DISPCOD1"), false);
    // CodeTrim holds CODE without surrounding blanks, e.g. "AB  " gives "AB".
    m_tblDISPCOD1->addCalculatedField(QStringLiteral("CodeTrim"), QMetaType::QString, 4);
    m_tblDISPCOD1->onCalcFields = [](DataSet& d) {
        d.setValue(QStringLiteral("CodeTrim"), d.text(QStringLiteral("CODE")).trimmed());
    };

    m_qryOffense = query(*m_dbOffense, "qryOffense", {}, false);
    m_tblOffense = query(*m_dbOffense, "tblOffense", evidencesql::offenseNumbers(), false);
    m_qryOffPrp = query(*m_dbOffense, "qryOffPrp", evidencesql::offenseProperty(), false);
    m_qryOffPer = query(*m_dbOffense, "qryOffPer", evidencesql::offensePersons(), false);
    // The offense statements are read-only and take no record locks.
    for (WdMSQuery* q : {m_qryOffense, m_tblOffense, m_qryOffPrp, m_qryOffPer}) {
        q->setReadOnly(true);
        q->setRecordLocksMake(false);
    }
    m_qryOffPrp->addCalculatedField(QStringLiteral("Checked"), QMetaType::Bool);
    m_qryOffPer->addCalculatedField(QStringLiteral("Checked"), QMetaType::Bool);
    // Only the row whose key equals the selected property is checked; with no selection no row is
    // checked, even one with an empty key.
    m_qryOffPrp->onCalcFields = [this](DataSet& d) {
        d.setValue(QStringLiteral("Checked"),
                   !m_selectedProperty.isEmpty() && d.text(QStringLiteral("UniqueKey")) == m_selectedProperty);
    };
    // A person is checked when its key is among the chosen persons, locked or not.
    m_qryOffPer->onCalcFields = [this](DataSet& d) {
        d.setValue(QStringLiteral("Checked"), m_persons.contains(d.text(QStringLiteral("UniqueKey"))));
    };

    m_qryExport->setMacro(QStringLiteral("ExhibitNoPadded"), evidencesql::exhibitNoPadded());
    // The scanned-item statement starts with an empty WHERE macro.
    m_qryScannedItem->setMacro(QStringLiteral("WHERE"), QString());

    // Built last, once every statement it may use exists.
    m_custody = std::make_unique<Custody>(*this);
}

void EvidenceModule::openReferenceData()
{
    // Each list once; after a failure, the lists not yet open are tried again at the next call.
    const auto openOnce = [](DataSet& list, const std::function<void()>& order = {}) {
        // Lists already open are skipped, so repeated calls cost nothing; the sort order is set
        // just before each open.
        if (list.isActive())
            return;
        if (order)
            order();
        list.open();
    };
    openOnce(*m_tblDISPCOD1, [this] { sqlroutines::setTableOrder(*m_tblDISPCOD1, QStringLiteral("Code")); });
    openOnce(*m_tblEvpLoc,
             [this] { sqlroutines::setTableOrder(*m_tblEvpLoc, QStringLiteral("BUILDING, ROOM, SUBLOC1, SUBLOC2, SUBLOC3")); });
    openOnce(*m_qryPropertyTypes);
    openOnce(*m_qryEvpAnalysisStatus,
             [this] { sqlroutines::setOrderByIfChangedSingle(*m_qryEvpAnalysisStatus, QStringLiteral("Description")); });
    openOnce(*m_qryEvpAnalysisType,
             [this] { sqlroutines::setOrderByIfChangedSingle(*m_qryEvpAnalysisType, QStringLiteral("Description")); });
    openOnce(*m_tblEvpEvent, [this] { sqlroutines::setTableOrder(*m_tblEvpEvent, QStringLiteral("Event")); });
    openOnce(*m_qryEvpLocLookup);
    openOnce(*m_qryDrugType);
    openOnce(*m_qryDrugMeasurement);
}

void EvidenceModule::followCurrentItem()
{
    // With no current row the parameter is an empty string, so both statements reopen on no item.
    const QVariant evpNo = m_tblEvpPrp->currentRow() >= 0 ? m_tblEvpPrp->value(QStringLiteral("EVPNO")) : QVariant(QString());
    sqlroutines::reopenWithParams({m_qryEvpCoc, m_qryEvpPer}, evpNoParam, evpNo);
}

void EvidenceModule::releaseLockedPersons()
{
    // Every locked key leaves the chosen persons, even one the user had also picked by hand;
    // unlocked picks stay.
    for (const QString& key : std::as_const(m_personsLocked))
        m_persons.removeAll(key);
    m_personsLocked.clear();
}

void EvidenceModule::clearCurrentProperty()
{
    m_selectedProperty.clear();
    releaseLockedPersons();
}

// E.g. selecting property A with owner P1 and seized-from P2 locks and chooses P1 and P2.
// Selecting A again releases them and clears the selection. Selecting B next releases A's persons
// first, then locks B's. Does nothing without a current row.
void EvidenceModule::toggleCurrentProperty()
{
    if (!m_qryOffPrp->isActive() || m_qryOffPrp->currentRow() < 0)
        return;
    releaseLockedPersons();
    const QString key = m_qryOffPrp->text(QStringLiteral("UniqueKey"));
    if (key != m_selectedProperty) {
        m_selectedProperty = key;
        for (const char* field : {"PersonSeizedFromFKey", "PersonOwnerFKey", "PersonReleasedToFKey"}) {
            const QString person = m_qryOffPrp->text(QLatin1String(field));
            // Empty person fields are neither locked nor chosen.
            if (person.isEmpty())
                continue;
            if (!m_personsLocked.contains(person)) {
                m_personsLocked.append(person);
                m_personsLocked.sort();
            }
            if (!m_persons.contains(person))
                m_persons.append(person);
        }
    } else {
        m_selectedProperty.clear();
    }
    // Rereading recalculates the "Checked" flags from the new selection.
    sqlroutines::refreshKeepPosition(*m_qryOffPrp);
    // The persons' flags depend on the property's persons as well.
    if (m_qryOffPer->isActive())
        sqlroutines::refreshKeepPosition(*m_qryOffPer);
}

bool EvidenceModule::findCurrentProperty()
{
    if (!m_qryOffPrp->isActive())
        return false;
    // Returns false when the statement is closed; with no selection it looks for an empty key.
    return m_qryOffPrp->locate(QStringLiteral("UniqueKey"), m_selectedProperty);
}

void EvidenceModule::clearCurrentPerson()
{
    m_persons.clear();
}

void EvidenceModule::toggleCurrentPerson()
{
    if (!m_qryOffPer->isActive() || m_qryOffPer->currentRow() < 0)
        return;
    const QString key = m_qryOffPer->text(QStringLiteral("UniqueKey"));
    // Persons locked by the selected property cannot be unchosen one by one.
    if (m_personsLocked.contains(key))
        return;
    // Removes the key when present, otherwise adds it, so two toggles restore the first state.
    if (!m_persons.removeOne(key))
        m_persons.append(key);
    sqlroutines::refreshKeepPosition(*m_qryOffPer);
}

void EvidenceModule::applyLogin(const QString& userName, const QString& agencyAbbrev, bool allAgencies)
{
    // Property numbers carry their prefix in capitals.
    const QString agency = agencyAbbrev.trimmed().toUpper();
    // An invalid prefix throws before any login value changes; an empty one is allowed.
    if (!agency.isEmpty() && !evidencelib::isValidAgencyPrefix(agency))
        throw Error(QStringLiteral("The agency abbreviation '%1' is not valid.").arg(agency));
    m_userName = userName;
    m_agencyAbbrev = agency;
    // An empty abbreviation means every agency, as does allAgencies.
    const bool everyAgency = allAgencies || agency.isEmpty();
    m_everyAgency = everyAgency;
    const bool wasOpen = m_tblEvpPrp->isActive();
    m_mainList->setAgency(everyAgency, agency);
    // The list is rerun only if it was already open, so a first login sets the filter without
    // running it.
    if (wasOpen)
        m_mainList->run();
}

void EvidenceModule::setUserDetails(const QString& perNo, const QString& longName, const QString& unit)
{
    m_perNo = perNo;
    m_longName = longName;
    m_unit = unit;
}

QString EvidenceModule::addNewEvidenceRecord()
{
    // Uses the login's user name and agency and the server key from the constructor.
    return evidencelib::execAddNewEvidenceRecord(*m_dbEvidence, m_userName, m_agencyAbbrev, m_serverKey);
}

int EvidenceModule::getNextExhibitNo(const QString& offenseNo)
{
    return evidencelib::selectNextExhibitNo(*m_dbEvidence, offenseNo);
}

void EvidenceModule::updateEvpPrpPersonFKeys(const QString& evpNo, const QString& oldUniqueKey, const QString& newUniqueKey)
{
    // One UPDATE per column: on this item, each column that holds the old key gets the new one,
    // e.g. PersonOwnerFKey K1 becomes K2 while other columns holding K1 are updated by their own
    // pass.
    for (const char* name : {"PersonOwnerFKey", "PersonSeizedFromFKey", "PersonReleasedToFKey"}) {
        const QString column = QLatin1String(name);
        m_dbEvidence->executeNonQuery(QStringLiteral("UPDATE   Evp_Prp SET ") + column + QStringLiteral(" = :") + column
                                          + QStringLiteral(" ") + QStringLiteral("WHERE ") + QStringLiteral("  EvpNo = :EvpNo")
                                          + QStringLiteral("  AND ") + column + QStringLiteral(" = :Old") + column,
                                      {{column, newUniqueKey}, {evpNoParam, evpNo}, {QStringLiteral("Old") + column, oldUniqueKey}});
    }
}

void EvidenceModule::importOffenseProperty(const QString& evpNo, const QString& offPrpUniqueKey)
{
    evidencelib::execImportOffenseProperty(*m_dbEvidence, evpNo, offPrpUniqueKey);
}

BulkCocResult EvidenceModule::bulkAddCoc(DataSet& propertySet, const CocEntry& coc, const BulkProgress& progress)
{
    // The custody helper does the work; the module only passes the set, the entry and the progress
    // through.
    return m_custody->bulkAddCoc(propertySet, coc, progress);
}

} // namespace ek
