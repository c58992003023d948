/*
 * Wraps one read-only query over an item's inventory scan rows, joined to the inventory itself,
 * the expected and found locations and the employee master for the scanner's and approver's names.
 * The constructor builds and configures the query once. open binds the property number and reads
 * again. Each row gets a calculated Status text from itemStatus.
 */
#include "inventory/InventoryHistory.h"

#include "db/Schema.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "inventory/ItemStatus.h"

namespace ek::inventory {

// The inner JOIN keeps only scan rows whose inventory exists; the LEFT JOINs keep a row even when
// a location or employee is missing, with a null description or name.
InventoryHistory::InventoryHistory(WdSqlDatabase& evidence, QObject* parent)
    : QObject(parent),
      m_rows(new WdMSQuery(&evidence,
                           {QStringLiteral("SELECT I.ScanDate, I.ExpectedLocno, I.FoundLocno, I.Evpno, I.Archive, I.Custody, "
                                           "I.UserID AS ScannedBy,"),
                            QStringLiteral("  V.Description, V.DateStart, V.DateEnd, V.IsPartial, V.ApprovedBy, V.DateApproved, "
                                           "I.EvidenceInvKey,"),
                            schema::locationDescription(QStringLiteral("E")) + QStringLiteral(" AS Expected,"),
                            schema::locationDescription(QStringLiteral("F")) + QStringLiteral(" AS Found,"),
                            QStringLiteral("  S.NAME AS ScannedByName, A.NAME AS ApprovedByName"),
                            QStringLiteral("FROM EvidenceInvItems I"),
                            QStringLiteral("JOIN EvidenceInv V ON V.UniqueKey = I.EvidenceInvKey"),
                            QStringLiteral("LEFT JOIN EVP_LOC E ON E.LOCNO = I.ExpectedLocno"),
                            QStringLiteral("LEFT JOIN EVP_LOC F ON F.LOCNO = I.FoundLocno"),
                            QStringLiteral("LEFT JOIN EmpMast..EMPMAST S (READUNCOMMITTED) ON S.PERNO = I.UserID"),
                            QStringLiteral("LEFT JOIN EmpMast..EMPMAST A (READUNCOMMITTED) ON A.PERNO = V.ApprovedBy"),
                            QStringLiteral("WHERE I.Evpno = :EvpNo"),
                            QStringLiteral("ORDER BY I.ScanDate DESC")},
                           this))
{
    m_rows->setObjectName(QStringLiteral("qryInventoryHist"));
    m_rows->setReadOnly(true);
    // Rows are only viewed here, so reading them takes no record locks.
    m_rows->setRecordLocksMake(false);
    m_rows->addCalculatedField(QStringLiteral("Status"), QMetaType::QString, 20);
    // Status is worked out from each row's own fields and turned into text by itemStatusText.
    m_rows->onCalcFields = [](DataSet& row) { row.setValue(QStringLiteral("Status"), itemStatusText(itemStatus(row))); };
}

void InventoryHistory::open(const QString& evpNo)
{
    sqlroutines::reopenWithParam(*m_rows, QStringLiteral("EvpNo"), evpNo);
}

} // namespace ek::inventory
