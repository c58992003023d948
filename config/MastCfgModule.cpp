/*
 * Builds the shared configuration module, which keeps one process-wide pointer to itself for
 * dtmMastCfg(). The constructor registers the suite's server routines and creates five connections
 * that all share the module's configuration component. It then builds the statements and the
 * next-number call, which hold raw pointers to those connections, so the connections must exist
 * first. Every query made here gets one after-insert hook that stamps a fresh UniqueKey on new
 * rows. The first module constructed claims the shared pointer, and only that module's destructor
 * clears it.
 */
#include "config/MastCfgModule.h"

#include "db/ServerRoutines.h"
#include "db/UniqueKey.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "db/WdMSStoredProc.h"
#include "db/WdSqlDatabase.h"

namespace ek {

namespace {

// The module that dtmMastCfg() returns: set by the first constructor to finish and cleared only by
// that same object's destructor.
MastCfgModule* instance = nullptr;

// Every row inserted through the module's statements gets its key here, before anything is posted.
void allDataSetsAfterInsert(DataSet& dataSet)
{
    // Data sets without the field are left alone, so this one hook can be installed on every
    // statement regardless of its columns.
    if (dataSet.hasField(QStringLiteral("UniqueKey")))
        dataSet.setValue(QStringLiteral("UniqueKey"), newUniqueKey());
}

} // namespace

// Both markers are compared by value: getNextNumber tests getAgencyInfo's result against
// unknownAgencyValue, and callers test getNextNumber's result against nextNumberFailure.
const QString MastCfgModule::unknownAgencyValue = QStringLiteral("XXXX");
const QString MastCfgModule::nextNumberFailure = QStringLiteral("ERRORERRORERROR");

// Null before the first module is built and after it is destroyed, even while a later module is
// still alive.
MastCfgModule* dtmMastCfg()
{
    return instance;
}

MastCfgModule::MastCfgModule(std::unique_ptr<WdConfigInfo> configInfo, QObject* parent)
    : QObject(parent), m_configInfo(std::move(configInfo))
{
    setObjectName(QStringLiteral("dtmMastCfg"));
    routines::registerSuiteServerRoutines();

    // Connections are only configured here, not opened. Each keeps a raw pointer to m_configInfo,
    // which is why that member is declared first and destroyed last. dbCAD and dbCADMain are
    // separate connection objects with the same program id.
    m_dbCFG = makeConnection(QStringLiteral("dbCFG"), QStringLiteral("CFG"));
    m_dbEmpMast = makeConnection(QStringLiteral("dbEmpMast"), QStringLiteral("EMPMAST"));
    m_dbCAD = makeConnection(QStringLiteral("dbCAD"), QStringLiteral("CAD"));
    m_dbCADMain = makeConnection(QStringLiteral("dbCADMain"), QStringLiteral("CAD"));
    m_dbOffense = makeConnection(QStringLiteral("dbOffense"), QStringLiteral("OFFENSE"));
    // Must follow the connections: every statement is bound to a connection pointer taken with
    // get(), and the next-number call needs m_dbCFG.
    createStatements();
    createNextNumberCall();

    // A second module does not replace the first as the shared instance.
    if (!instance)
        instance = this;
}

MastCfgModule::~MastCfgModule()
{
    // Only the registered module clears the pointer, so destroying a later module leaves
    // dtmMastCfg() pointing at the first.
    if (instance == this)
        instance = nullptr;
}

void MastCfgModule::setUserPrimaryAgencyProvider(UserPrimaryAgencyProvider provider)
{
    // Until this is called, workstationAgency yields an empty abbreviation (mobile settings
    // aside), and the agency lookup then falls back to the agency flagged primary.
    m_userPrimaryAgency = std::move(provider);
}

std::unique_ptr<WdSqlDatabase> MastCfgModule::makeConnection(const QString& name, const QString& programId)
{
    auto db = std::make_unique<WdSqlDatabase>();
    db->setObjectName(name);
    db->setProgramName(programId);
    db->setWdConfigInfo(m_configInfo.get());
    return db;
}

std::unique_ptr<WdMSQuery> MastCfgModule::makeQuery(const QString& name, WdSqlDatabase* connection,
                                                    const QStringList& sql)
{
    auto query = std::make_unique<WdMSQuery>(connection, sql);
    query->setObjectName(name);
    // Set on every statement built here, so inserts through any of them get a key without the
    // caller supplying one.
    query->afterInsert = allDataSetsAfterInsert;
    return query;
}

void MastCfgModule::createStatements()
{
    // PRIMARY is reserved on both engines; the dialect quotes the bracketed name as each one needs.
    m_tblCFGAGNCY = makeQuery(QStringLiteral("tblCFGAGNCY"), m_dbCFG.get(),
                              {QStringLiteral("SELECT *"), QStringLiteral("FROM CFGAGNCY"),
                               QStringLiteral("ORDER BY [PRIMARY], ORG_ABBREV")});
    m_qryCFGLOGOList = makeQuery(QStringLiteral("qryCFGLOGOList"), m_dbCFG.get(),
                                 {QStringLiteral("SELECT *"), QStringLiteral("FROM CFGLOGO"),
                                  QStringLiteral("WHERE AGENCY = :CurrentAgency")});
    // Makes the logo list a detail of tblCFGAGNCY: its :CurrentAgency parameter follows the
    // UNIQUEKEY of the master's current row, so tblCFGAGNCY has to be created first.
    m_qryCFGLOGOList->setMasterSource(m_tblCFGAGNCY.get(), {QStringLiteral("UNIQUEKEY")},
                                      {QStringLiteral("CurrentAgency")});
    // The WHERE on the joined agency keeps only logo rows whose agency exists and is flagged
    // primary; getLogoAsJpeg reads the first of them.
    m_tblCFGLOGO = makeQuery(QStringLiteral("tblCFGLOGO"), m_dbCFG.get(),
                             {QStringLiteral("SELECT L.*"), QStringLiteral("FROM CFGLOGO L"),
                              QStringLiteral("LEFT JOIN CFGAGNCY A"), QStringLiteral("  ON L.AGENCY = A.UNIQUEKEY"),
                              QStringLiteral("WHERE A.[PRIMARY] = 1")});

    // The agency lookup reads the agency through statements of its own, so that it neither moves nor
    // filters tblCFGAGNCY under a caller walking it; the abbreviation is a bound value.
    const QStringList agencyLines{QStringLiteral("SELECT *"), QStringLiteral("FROM CFGAGNCY"), QStringLiteral("WHERE")};
    // The two agency statements share this head and ordering and differ only in their condition;
    // readAgencyColumn picks one by whether the abbreviation is empty.
    const QString agencyOrder = QStringLiteral("ORDER BY ORG_ABBREV");
    m_qryAgencyByAbbrev = makeQuery(QStringLiteral("qryAgencyByAbbrev"), m_dbCFG.get(),
                                    agencyLines + QStringList{QStringLiteral("  ORG_ABBREV = :AgencyAbbrev"), agencyOrder});
    m_qryPrimaryAgency = makeQuery(QStringLiteral("qryPrimaryAgency"), m_dbCFG.get(),
                                   agencyLines + QStringList{QStringLiteral("  [PRIMARY] = 1"), agencyOrder});

    m_qryEmpMast = makeQuery(QStringLiteral("qryEmpMast"), m_dbEmpMast.get(),
                             {QStringLiteral("SELECT"), QStringLiteral("  UNIQUEKEY,"), QStringLiteral("  NAME,"),
                              QStringLiteral("  CALLNO,"), QStringLiteral("  UNIT,"), QStringLiteral("  PERNO,"),
                              QStringLiteral("  HIDE,"), QStringLiteral("  LNAME,"), QStringLiteral("  FNAME,"),
                              QStringLiteral("  MNAME,"), QStringLiteral("  AGENCY,"), QStringLiteral("  TITLE,"),
                              QStringLiteral("  ISAPPARATUS"), QStringLiteral("FROM EMPMAST")});
    // A five-character text field filled per row by onCalcFields, holding CALLNO without
    // surrounding blanks.
    m_qryEmpMast->addCalculatedField(QStringLiteral("CALLNOTRIM"), QMetaType::QString, 5);
    m_qryEmpMast->onCalcFields = [](DataSet& employees) {
        employees.setValue(QStringLiteral("CALLNOTRIM"), employees.text(QStringLiteral("CALLNO")).trimmed());
    };
    m_qryEmpMast->setOrderBy(QStringLiteral("CALLNO"));

    m_qrySharedIni = makeQuery(QStringLiteral("qrySharedIni"), m_dbCFG.get(),
                               {QStringLiteral("SELECT /* 000046-000000 */"),
                                QStringLiteral("/* TdtmMastCfg.qrySharedIni to be used only by TdtmMastCfg.SharedIni functions */"),
                                QStringLiteral("  VariableValue"), QStringLiteral("FROM"), QStringLiteral("  SHAREDINI"),
                                QStringLiteral("WHERE"), QStringLiteral("  VariableGroup = :VariableGroup AND"),
                                QStringLiteral("  VariableId = :VariableId")});
    // A shared setting is handed back exactly as stored, trailing blanks included.
    m_qrySharedIni->setTrimVarChar(false);
    // SET repeats the group and id it matches on, so in effect only VariableValue changes.
    m_qryUpdateSharedIni = makeQuery(
        QStringLiteral("qryUpdateSharedIni"), m_dbCFG.get(),
        {QStringLiteral("UPDATE SharedIni SET VariableGroup = :VariableGroup, VariableId = :VariableId, VariableValue = :VariableValue"),
         QStringLiteral("WHERE"), QStringLiteral(" VariableGroup = :VariableGroup "), QStringLiteral("AND VariableId = :VariableId")});
    // The key is made here rather than by a server function, with the same generator as every key.
    m_qryInsertSharedIni = makeQuery(
        QStringLiteral("qryInsertSharedIni"), m_dbCFG.get(),
        {QStringLiteral("INSERT INTO SharedIni (VariableGroup, VariableId, VariableValue,UniqueKey)"), QStringLiteral("VALUES "),
         QStringLiteral(" (:VariableGroup, :VariableId, :VariableValue, :UniqueKey)")});
}

void MastCfgModule::createNextNumberCall()
{
    // The parameter names and sizes declared below must match what getNextNumber sets and reads by
    // name.
    m_wdspGetNextNum = std::make_unique<WdMSStoredProc>(m_dbCFG.get(), QStringLiteral("wdsp_GetNextNumber"));
    m_wdspGetNextNum->setObjectName(QStringLiteral("wdsp_GetNextNum"));
    Params& p = m_wdspGetNextNum->params();
    p.add(QStringLiteral("RETURN_VALUE"), QMetaType::Int, ParamDirection::Result);
    // Input widths: number type 3, agency 4, server key 22. NextNumber is input/output with room
    // for 15 characters.
    p.add(QStringLiteral("NumberType"), QMetaType::QString, ParamDirection::Input, 3);
    p.add(QStringLiteral("Agency"), QMetaType::QString, ParamDirection::Input, 4);
    p.add(QStringLiteral("ServerKey"), QMetaType::QString, ParamDirection::Input, 22);
    p.add(QStringLiteral("NextNumber"), QMetaType::QString, ParamDirection::InputOutput, 15);
}

} // namespace ek
